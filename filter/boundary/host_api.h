/*
 * host_api.h: everything the host and the XWD filter exchange.
 *
 * The filter is a plug-in: the host loads it, calls one of its three
 * operations with a request record, and supplies eight kernel services
 * (files and palettes) that the filter calls back. Records are exchanged as
 * they lie in memory, so their byte offsets are part of the interface; the
 * layout assertions at the end of this header pin them for 32- and 64-bit
 * builds.
 *
 * The header is plain C so that any host can use it.
 */
#ifndef XWD_FILTER_HOST_API_H
#define XWD_FILTER_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes: 1 is success, negative values are failures. ---- */
#define FLT_OK 1
#define FLT_ERR_MEMORY (-1)    /* allocating a buffer failed */
#define FLT_ERR_WRITE (-5)     /* a write moved fewer bytes than asked */
#define FLT_ERR_READ (-7)      /* a read moved fewer bytes than asked */
#define FLT_ERR_NO_NAME (-8)   /* load request without file name */
#define FLT_ERR_FORMAT (-9)    /* not an acceptable XWD file, unsupported content, or no palette */
#define FLT_ERR_OPEN (-10)     /* opening the file for reading failed */
#define FLT_ERR_ARGUMENT (-13) /* a required buffer was missing */
#define FLT_ERR_CREATE (-14)   /* creating the file for writing failed */
#define FLT_ERR_DEPTH (-27)    /* bits per pixel not supported */

/* ---- Format identifiers as the host knows them. ---- */
#define FMT_XWD_X10 132
#define FMT_XWD_X11 133

/* ---- Row flags handed to the row callback. ---- */
#define ROW_FLAGS_BASE 0x23u
#define ROW_FIRST 0x04u
#define ROW_LAST 0x08u

/* ---- Bitmap row order and save flags. ---- */
#define ROW_ORDER_BOTTOM_UP 2
#define SAVE_FLAG_FILTER 0x1000u

/* ---- Kernel open modes and permissions the filter uses. ---- */
#define HOST_MODE_READ 0x8000      /* binary, read only */
#define HOST_MODE_CREATE 0x8302    /* binary, read and write, create, truncate */
#define HOST_PERMISSION_READ 0x100 /* readable */
#define HOST_PERMISSION_WRITE 0x80 /* writable */
#define HOST_SEEK_FROM_START 0

typedef int32_t FileHandle;     /* >= 0 valid, negative = failure */
typedef uint32_t PaletteHandle; /* 0 = none */

/* ---- Records. Byte offsets given for a 32-bit host, then a 64-bit one. ---- */

/* The host's description of a file, filled by fltInfo. */
typedef struct FileInfo {
    int32_t format;           /* 0: FMT_XWD_X11 or FMT_XWD_X10 */
    uint8_t hostBytes4[16];   /* 4..19: the host's */
    int32_t width;            /* 20 */
    int32_t height;           /* 24 */
    int32_t bitsPerPixel;     /* 28 */
    uint8_t hostBytes32[4];   /* 32..35: the host's */
    uint32_t imageSize;       /* 36: bytes of the decoded image */
    char compression[20];     /* 40: "None" */
    uint32_t firstFixedWord;  /* 60: 0 */
    uint32_t secondFixedWord; /* 64: 1 */
} FileInfo;

/* The argument of fltInfo. */
typedef struct FileInfoRequest {
    int32_t hostField; /* 0: not used by the filter */
    FileHandle file;   /* 4: open and readable; the filter neither opens nor closes it */
    FileInfo* info;    /* 8: the record to fill */
} FileInfoRequest;

/* The host's bitmap. The filter touches only the listed fields. */
typedef struct BitmapHandle {
    uint8_t hostBytes0[12];  /* 0..11 */
    int32_t height;          /* 12: rows; the save path's row count */
    int32_t bitsPerPixel;    /* 16: the save path accepts 1, 4, 8, 16, 24, 32 */
    uint8_t hostBytes20[20]; /* 20..39 */
    PaletteHandle palette;   /* 40: set by the load path before the first row */
    int32_t rowOrder;        /* 44: ROW_ORDER_BOTTOM_UP or top-down */
} BitmapHandle;

/* Produced by the host's prepare callback (read only for the filter). */
typedef struct ImageDescriptor {
    uint8_t hostBytes0[8];  /* 0..7 */
    int32_t width;          /* 8 */
    int32_t height;         /* 12 */
    uint8_t hostBytes16[4]; /* 16..19 */
    int32_t rowByteCount;   /* 20: bytes of one prepared row */
} ImageDescriptor;

/* Produced by prepare: 8 leading bytes, then one B, G, R, x entry per index. */
typedef struct PaletteBlock {
    uint8_t hostBytes0[8];
    uint8_t entries[256][4];
} PaletteBlock;

typedef int32_t (*RowCallback)(void* userData, BitmapHandle* bitmap, const uint8_t* row,
                               uint32_t flags, int32_t rowIndex, int32_t rowCount,
                               uint32_t callbackWord);
typedef int32_t (*PrepareCallback)(BitmapHandle* bitmap, ImageDescriptor** descriptor,
                                   int32_t bitsPerPixel, uint32_t* flags, uint8_t** rowBuffer,
                                   int32_t rowCount, uint32_t firstWord, uint32_t secondWord,
                                   PaletteBlock** paletteBlock);
typedef int32_t (*ReleaseCallback)(BitmapHandle* bitmap, ImageDescriptor** descriptor,
                                   uint32_t* flags, uint8_t** rowBuffer,
                                   PaletteBlock** paletteBlock);
typedef int32_t (*GetRowCallback)(BitmapHandle* bitmap, ImageDescriptor* descriptor,
                                  uint8_t* rowBuffer, int32_t rowIndex, int32_t rowCount,
                                  uint32_t flags, uint32_t firstWord, uint32_t secondWord,
                                  PaletteBlock* paletteBlock);

/* The argument of fltLoad (read only for the filter). */
typedef struct LoadRequest {
    const char* fileName;    /* 0 */
    BitmapHandle* bitmap;    /* 4 | 8 */
    RowCallback rowCallback; /* 8 | 16 */
    uint32_t callbackWord;   /* 12 | 24: the row callback's last argument */
    uint8_t hostBytes[76];   /* 16..91 | 28..103 */
    void* userData;          /* 92 | 104: the row callback's first argument */
} LoadRequest;

/* The argument of fltSave. The host packs this record byte by byte, so the
 * three callbacks lie at odd offsets without alignment gaps. */
#pragma pack(push, 1)
typedef struct SaveRequest {
    const char* fileName;          /* 0 */
    BitmapHandle* bitmap;          /* 4 | 8 */
    int32_t requestedBitsPerPixel; /* 8 | 16 */
    int32_t format;                /* 12 | 20 */
    uint32_t flags;                /* 16 | 24 */
    uint32_t firstWord;            /* 20 | 28 */
    uint32_t secondWord;           /* 24 | 32 */
    uint8_t hostBytes[1399];       /* 28..1426 | 36..1434 */
    PrepareCallback prepare;       /* 1427 | 1435 */
    ReleaseCallback release;       /* 1431 | 1443 */
    GetRowCallback getRow;         /* 1435 | 1451 */
} SaveRequest;
#pragma pack(pop)

/* ---- Kernel services: supplied by the host process that loads the filter. ---- */
FileHandle hostOpen(const char* name, int32_t mode, int32_t permission);
void hostClose(FileHandle file);
void hostSeek(FileHandle file, int64_t offset, int32_t origin);
int32_t hostRead(FileHandle file, void* buffer, int32_t count);        /* bytes moved */
int32_t hostWrite(FileHandle file, const void* buffer, int32_t count); /* bytes moved */
PaletteHandle hostGreyPalette(int32_t bitsPerPixel);
PaletteHandle hostColourPalette(int32_t bitsPerPixel);
PaletteHandle hostPaletteFromEntries(const uint8_t* entries, int32_t count); /* B, G, R, 0 each */

/* ---- The filter's exports. ---- */
#if defined(_WIN32)
#define FLT_EXPORT
#define FLT_ENTRY_CALL __stdcall
#else
#define FLT_EXPORT __attribute__((visibility("default")))
#define FLT_ENTRY_CALL
#endif

FLT_EXPORT int32_t fltInfo(FileInfoRequest* request);
FLT_EXPORT int32_t fltLoad(LoadRequest* request);
FLT_EXPORT int32_t fltSave(SaveRequest* request);
FLT_EXPORT int32_t FLT_ENTRY_CALL DllMain(void* instance, uint32_t reason, void* reserved);

/* Function types for hosts that resolve the exports at run time. */
typedef int32_t (*FltInfoFunction)(FileInfoRequest* request);
typedef int32_t (*FltLoadFunction)(LoadRequest* request);
typedef int32_t (*FltSaveFunction)(SaveRequest* request);

#ifdef __cplusplus
} /* extern "C" */

/* ---- Layout checks: the offsets are the interface. ---- */
static_assert(offsetof(FileInfo, format) == 0, "FileInfo layout");
static_assert(offsetof(FileInfo, width) == 20, "FileInfo layout");
static_assert(offsetof(FileInfo, height) == 24, "FileInfo layout");
static_assert(offsetof(FileInfo, bitsPerPixel) == 28, "FileInfo layout");
static_assert(offsetof(FileInfo, imageSize) == 36, "FileInfo layout");
static_assert(offsetof(FileInfo, compression) == 40, "FileInfo layout");
static_assert(offsetof(FileInfo, firstFixedWord) == 60, "FileInfo layout");
static_assert(offsetof(FileInfo, secondFixedWord) == 64, "FileInfo layout");
static_assert(offsetof(BitmapHandle, height) == 12, "BitmapHandle layout");
static_assert(offsetof(BitmapHandle, bitsPerPixel) == 16, "BitmapHandle layout");
static_assert(offsetof(BitmapHandle, palette) == 40, "BitmapHandle layout");
static_assert(offsetof(BitmapHandle, rowOrder) == 44, "BitmapHandle layout");
static_assert(offsetof(ImageDescriptor, width) == 8, "ImageDescriptor layout");
static_assert(offsetof(ImageDescriptor, height) == 12, "ImageDescriptor layout");
static_assert(offsetof(ImageDescriptor, rowByteCount) == 20, "ImageDescriptor layout");
static_assert(offsetof(PaletteBlock, entries) == 8, "PaletteBlock layout");
static_assert(offsetof(FileInfoRequest, file) == 4, "FileInfoRequest layout");
static_assert(offsetof(FileInfoRequest, info) == 8, "FileInfoRequest layout");
static_assert(offsetof(LoadRequest, fileName) == 0, "LoadRequest layout");
static_assert(offsetof(SaveRequest, fileName) == 0, "SaveRequest layout");

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(void*) == 4, "32-bit layout");
static_assert(offsetof(LoadRequest, bitmap) == 4, "LoadRequest layout");
static_assert(offsetof(LoadRequest, rowCallback) == 8, "LoadRequest layout");
static_assert(offsetof(LoadRequest, callbackWord) == 12, "LoadRequest layout");
static_assert(offsetof(LoadRequest, userData) == 92, "LoadRequest layout");
static_assert(offsetof(SaveRequest, bitmap) == 4, "SaveRequest layout");
static_assert(offsetof(SaveRequest, requestedBitsPerPixel) == 8, "SaveRequest layout");
static_assert(offsetof(SaveRequest, format) == 12, "SaveRequest layout");
static_assert(offsetof(SaveRequest, flags) == 16, "SaveRequest layout");
static_assert(offsetof(SaveRequest, firstWord) == 20, "SaveRequest layout");
static_assert(offsetof(SaveRequest, secondWord) == 24, "SaveRequest layout");
static_assert(offsetof(SaveRequest, prepare) == 1427, "SaveRequest layout");
static_assert(offsetof(SaveRequest, release) == 1431, "SaveRequest layout");
static_assert(offsetof(SaveRequest, getRow) == 1435, "SaveRequest layout");
#else
static_assert(sizeof(void*) == 8, "64-bit layout");
static_assert(offsetof(LoadRequest, bitmap) == 8, "LoadRequest layout");
static_assert(offsetof(LoadRequest, rowCallback) == 16, "LoadRequest layout");
static_assert(offsetof(LoadRequest, callbackWord) == 24, "LoadRequest layout");
static_assert(offsetof(LoadRequest, userData) == 104, "LoadRequest layout");
static_assert(offsetof(SaveRequest, bitmap) == 8, "SaveRequest layout");
static_assert(offsetof(SaveRequest, requestedBitsPerPixel) == 16, "SaveRequest layout");
static_assert(offsetof(SaveRequest, format) == 20, "SaveRequest layout");
static_assert(offsetof(SaveRequest, flags) == 24, "SaveRequest layout");
static_assert(offsetof(SaveRequest, firstWord) == 28, "SaveRequest layout");
static_assert(offsetof(SaveRequest, secondWord) == 32, "SaveRequest layout");
static_assert(offsetof(SaveRequest, prepare) == 1435, "SaveRequest layout");
static_assert(offsetof(SaveRequest, release) == 1443, "SaveRequest layout");
static_assert(offsetof(SaveRequest, getRow) == 1451, "SaveRequest layout");
#endif
#endif /* __cplusplus */

#endif /* XWD_FILTER_HOST_API_H */
