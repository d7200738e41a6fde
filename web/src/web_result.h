// web_result.h: what each call of the web module hands back to JavaScript.
//
// JavaScript allocates one record with xwdWebNewResult, passes it to a call,
// reads the fields at the offsets below and frees it (and the bytes it holds)
// with xwdWebFreeResult. On failure `bytes` is NULL and `message` says why.
#ifndef XWD_WEB_RESULT_H
#define XWD_WEB_RESULT_H

#include <stddef.h>
#include <stdint.h>

#define WEB_MESSAGE_BYTES 320

typedef struct WebResult {
    int32_t status;                  // 0: FLT_OK, or the failure
    uint32_t width;                  // 4: decode: pixels per row
    uint32_t height;                 // 8: decode: rows
    uint8_t* bytes;                  // 12: RGBA pixels, file bytes or JSON text (malloc'd)
    uint32_t size;                   // 16: bytes at `bytes`
    char message[WEB_MESSAGE_BYTES]; // 20: why, when status is not FLT_OK
} WebResult;

// JavaScript reads the record at these offsets; a native build of the same
// sources (the fuzz target) has its own.
#ifdef __EMSCRIPTEN__
static_assert(sizeof(void*) == 4, "the offsets above are those of wasm32");
static_assert(offsetof(WebResult, bytes) == 12, "WebResult layout");
static_assert(offsetof(WebResult, message) == 20, "WebResult layout");
#endif

// Records a failure: `status` (below FLT_OK) and the message, formatted;
// bytes the result held are released.
void webFail(WebResult* result, int32_t status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Records the failure the filter reported, in words.
void webFailWithStatus(WebResult* result, int32_t status, const char* prefix);

#endif // XWD_WEB_RESULT_H
