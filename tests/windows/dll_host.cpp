// A small Windows host for xwdfilter.dll, run under wine by the Windows
// cross build: it loads the plug-in the way a host does, finds the
// operations by ordinal, and reads a file that it wrote through the kernel
// DLL, so that the DLL start-up, the ordinals and the kernel's Windows file
// calls are exercised on the platform they were built for.
//
// usage: xwd_dll_host PATH_OF_XWDFILTER_DLL
#include "file_io.h"
#include "xwd_builder.h"
#include "xwd_kernel.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

int failures = 0;

void check(bool holds, const char* what) {
    if (!holds) {
        printf("FAIL: %s\n", what);
        ++failures;
    }
}

FARPROC byOrdinal(HMODULE module, WORD ordinal) {
    return GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

// GetProcAddress hands every entry out under one type; the operation's own
// type is restored through the generic function type, which any function
// type may be converted to and from.
template <typename Function> Function operationAt(HMODULE module, WORD ordinal) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(byOrdinal(module, ordinal)));
}

void checkOrdinals(HMODULE module) {
    check(byOrdinal(module, 1) == GetProcAddress(module, "DllMain"), "DllMain at ordinal 1");
    check(byOrdinal(module, 100) == GetProcAddress(module, "fltInfo"), "fltInfo at ordinal 100");
    check(byOrdinal(module, 101) == GetProcAddress(module, "fltLoad"), "fltLoad at ordinal 101");
    check(byOrdinal(module, 102) == GetProcAddress(module, "fltSave"), "fltSave at ordinal 102");
    for (WORD ordinal = 2; ordinal < 100; ++ordinal) {
        if (byOrdinal(module, ordinal) != nullptr) {
            printf("FAIL: ordinal %u has an entry\n", static_cast<unsigned>(ordinal));
            ++failures;
        }
    }
}

// The test image: 3 pixels by kHeight rows, 8 bits each, rows of 4 bytes.
// Its pixel data spans several of the kernel's read blocks, and no two
// rows near each other are alike, so a read from the wrong offset shows.
constexpr uint32_t kHeight = 20000;
constexpr uint32_t kFileBytes = 100 + 2 * 12 + 4 * kHeight;

std::vector<uint8_t> imageRow(uint32_t index) {
    return {static_cast<uint8_t>(index % 3 == 0), static_cast<uint8_t>(index % 5 == 0),
            static_cast<uint8_t>(index % 7 == 0)};
}

// An X11 ZPixmap with a colour map of red (index 0) and blue (index 1).
xwdtest::Bytes testFile() {
    XwdHeaderX11 header = xwdtest::x11Header(3, kHeight);
    header.bitmap_pad = 32;
    header.bytes_per_line = 4;
    header.ncolors = 2;
    xwdtest::Bytes pixels;
    for (uint32_t index = 0; index < kHeight; ++index) {
        const std::vector<uint8_t> row = imageRow(index);
        pixels.insert(pixels.end(), row.begin(), row.end());
        pixels.push_back(0);
    }
    return xwdtest::x11File(header, {{0xFF00, 0, 0}, {0, 0, 0xFF00}}, pixels);
}

bool writeThroughKernel(const char* name, const xwdtest::Bytes& bytes) {
    const FileHandle file = hostOpen(name, HOST_MODE_CREATE, HOST_PERMISSION_WRITE);
    if (file < 0) {
        return false;
    }
    const int32_t count = static_cast<int32_t>(bytes.size());
    const bool written = hostWrite(file, bytes.data(), count) == count;
    hostClose(file);
    return written;
}

void checkInfo(FltInfoFunction infoOperation, const char* name) {
    FileInfo info;
    memset(&info, 0, sizeof info);
    FileInfoRequest request;
    memset(&request, 0, sizeof request);
    request.file = hostOpen(name, HOST_MODE_READ, HOST_PERMISSION_READ);
    request.info = &info;
    check(request.file >= 0, "the kernel reopens the file it wrote");
    check(infoOperation(&request) == FLT_OK, "fltInfo succeeds");
    hostClose(request.file);
    check(info.format == FMT_XWD_X11, "fltInfo reports X11");
    check(info.width == 3 && info.height == static_cast<int32_t>(kHeight) && info.bitsPerPixel == 8,
          "fltInfo reports the size and depth");
    check(info.imageSize == 4 * kHeight, "fltInfo reports the image bytes");
}

struct Delivered {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint32_t> flags;
};

int32_t recordRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t flags,
                  int32_t rowIndex, int32_t rowCount, uint32_t callbackWord) {
    (void)bitmap;
    (void)rowIndex;
    (void)rowCount;
    (void)callbackWord;
    Delivered* delivered = static_cast<Delivered*>(userData);
    delivered->rows.emplace_back(row, row + 3);
    delivered->flags.push_back(flags);
    return FLT_OK;
}

void checkLoad(FltLoadFunction loadOperation, const char* name) {
    BitmapHandle bitmap;
    memset(&bitmap, 0, sizeof bitmap);
    Delivered delivered;
    LoadRequest request;
    memset(&request, 0, sizeof request);
    request.fileName = name;
    request.bitmap = &bitmap;
    request.rowCallback = recordRow;
    request.userData = &delivered;
    check(loadOperation(&request) == FLT_OK, "fltLoad succeeds");

    uint8_t entries[KERNEL_MAX_PALETTE_ENTRIES * 4];
    int32_t count = 0;
    check(kernelPaletteEntries(bitmap.palette, entries, &count) == 1, "fltLoad sets a palette");
    const uint8_t redThenBlue[8] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    check(count >= 2 && memcmp(entries, redThenBlue, sizeof redThenBlue) == 0,
          "the palette holds the colour map");
    kernelReleasePalette(bitmap.palette);

    bool rowsAsStored = delivered.rows.size() == kHeight;
    for (uint32_t index = 0; rowsAsStored && index < kHeight; ++index) {
        rowsAsStored = delivered.rows[index] == imageRow(index);
    }
    check(rowsAsStored, "fltLoad delivers the stored rows");
    check(delivered.flags.size() == kHeight &&
              delivered.flags.front() == (ROW_FLAGS_BASE | ROW_FIRST) &&
              delivered.flags.back() == (ROW_FLAGS_BASE | ROW_LAST),
          "rows carry first and last flags");
}

// Append mode sends a write to the end of the file whatever the position.
void checkAppend(const char* name, const wchar_t* wideName) {
    const FileHandle file =
        hostOpen(name, KERNEL_MODE_READ_WRITE | KERNEL_MODE_APPEND, HOST_PERMISSION_WRITE);
    check(file >= 0, "the kernel opens a file for appending");
    check(hostWrite(file, "XY", 2) == 2, "an appending write moves its bytes");
    hostClose(file);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    check(GetFileAttributesExW(wideName, GetFileExInfoStandard, &attributes) != 0 &&
              attributes.nFileSizeLow == kFileBytes + 2,
          "an appending write lands at the end");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        printf("usage: xwd_dll_host PATH_OF_XWDFILTER_DLL\n");
        return 2;
    }
    // Loading runs DllMain; a start-up entry that failed would fail this.
    HMODULE filter = LoadLibraryA(argv[1]);
    if (filter == nullptr) {
        printf("FAIL: LoadLibrary(%s): error %lu\n", argv[1], GetLastError());
        return 1;
    }
    checkOrdinals(filter);
    const FltInfoFunction infoOperation = operationAt<FltInfoFunction>(filter, 100);
    const FltLoadFunction loadOperation = operationAt<FltLoadFunction>(filter, 101);
    if (infoOperation == nullptr || loadOperation == nullptr) {
        printf("FAIL: the operations are missing\n");
        return 1;
    }

    // A name outside ASCII, in UTF-8 as the kernel takes names everywhere.
    const char* name = "xwd-host-\xC3\xA9t\xC3\xA9.xwd";
    const wchar_t* wideName = L"xwd-host-\u00E9t\u00E9.xwd";
    check(writeThroughKernel(name, testFile()), "the kernel writes a new file");
    check(GetFileAttributesW(wideName) != INVALID_FILE_ATTRIBUTES,
          "the UTF-8 name became the Unicode name");
    checkInfo(infoOperation, name);
    checkLoad(loadOperation, name);
    checkAppend(name, wideName);
    check(kernelOpenFileCount() == 0, "no file is left open");
    check(kernelPaletteCount() == 0, "no palette is left alive");
    DeleteFileW(wideName);

    FreeLibrary(filter);
    printf("%s\n", failures == 0 ? "xwdfilter.dll works in a Windows host" : "FAILED");
    return failures == 0 ? 0 : 1;
}
