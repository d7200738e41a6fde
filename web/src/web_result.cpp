// The result record and the words for the filter's status codes.
#include "web_result.h"

#include "host_api.h"
#include "memory_files.h"
#include "xwd/status_text.h"
#include "xwd_kernel.h"

#include <emscripten/emscripten.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

void webFail(WebResult* result, int32_t status, const char* format, ...) {
    result->status = status < FLT_OK ? status : FLT_ERR_FORMAT;
    free(result->bytes);
    result->bytes = nullptr;
    result->size = 0;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(result->message, sizeof result->message, format, arguments);
    va_end(arguments);
}

void webFailWithStatus(WebResult* result, int32_t status, const char* prefix) {
    try {
        const std::string words = xwdhost::statusMessage(status);
        webFail(result, status, "%s%s", prefix, words.c_str());
    } catch (...) {
        webFail(result, status, "%sstatus %d", prefix, static_cast<int>(status));
    }
}

extern "C" {

EMSCRIPTEN_KEEPALIVE WebResult* xwdWebNewResult(void) {
    WebResult* result = static_cast<WebResult*>(calloc(1, sizeof(WebResult)));
    if (result != nullptr) {
        result->status = FLT_OK;
    }
    return result;
}

EMSCRIPTEN_KEEPALIVE void xwdWebFreeResult(WebResult* result) {
    if (result != nullptr) {
        free(result->bytes);
        free(result);
    }
}

// What is still held between calls: open kernel files, palettes, named
// memory files and bytes of the heap in use. Tests compare it before and
// after a call to prove that a failure left nothing behind.
EMSCRIPTEN_KEEPALIVE void xwdWebHoldings(int32_t* counts) {
    counts[0] = kernelOpenFileCount();
    counts[1] = kernelPaletteCount();
    counts[2] = memoryFileCount();
    counts[3] = static_cast<int32_t>(mallinfo().uordblks);
}

} // extern "C"
