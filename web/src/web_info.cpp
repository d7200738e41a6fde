// Describing: what the filter's fltInfo says about a file, and every header
// field by name as the host reads it, as JSON text for JavaScript.
#include "web_result.h"

#include "host_api.h"
#include "xwd/xwd_header.h"
#include "xwd_kernel.h"

#include <emscripten/emscripten.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

// A JSON string: quotes, backslashes and control characters escaped, and
// bytes past ASCII taken as Latin-1, so that any window name gives valid
// text.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string fieldsJson(const xwdhost::XwdHeader& header) {
    std::string out = "[";
    for (const xwdhost::HeaderField& field : header.fields) {
        if (out.size() > 1) {
            out += ",";
        }
        out += "{\"name\":" + quoted(field.name) + ",\"value\":" + std::to_string(field.value) +
               ",\"meaning\":" + quoted(field.meaning) +
               ",\"valueName\":" + quoted(field.valueName) + "}";
    }
    return out + "]";
}

std::string infoJson(const FileInfo& info, const xwdhost::XwdHeader& header) {
    return "{\"generation\":" + quoted(xwdhost::generationName(header.generation)) +
           ",\"width\":" + std::to_string(info.width) + ",\"height\":" +
           std::to_string(info.height) + ",\"bitsPerPixel\":" + std::to_string(info.bitsPerPixel) +
           ",\"decodedSize\":" + std::to_string(info.imageSize) +
           ",\"windowName\":" + quoted(header.windowName) + ",\"fields\":" + fieldsJson(header) +
           "}";
}

int32_t filterInfo(const uint8_t* bytes, uint32_t size, FileInfo* info) {
    const FileHandle file = kernelOpenMemory(bytes, size);
    if (file < 0) {
        return FLT_ERR_MEMORY;
    }
    FileInfoRequest request{};
    request.file = file;
    request.info = info;
    const int32_t status = fltInfo(&request);
    hostClose(file);
    return status;
}

void describeInto(const uint8_t* bytes, uint32_t size, WebResult* result) {
    FileInfo info{};
    const int32_t status = filterInfo(bytes, size, &info);
    if (status != FLT_OK) {
        webFailWithStatus(result, status, "");
        return;
    }
    // The header reader needs the fixed header and the window name at most.
    const uint32_t headerBytes = std::min<uint32_t>(size, 100 + 4096);
    const xwdhost::XwdHeader header =
        xwdhost::parseXwdHeader(std::vector<uint8_t>(bytes, bytes + headerBytes));
    const std::string json = infoJson(info, header);
    result->bytes = static_cast<uint8_t*>(malloc(json.size()));
    if (result->bytes == nullptr) {
        webFailWithStatus(result, FLT_ERR_MEMORY, "");
        return;
    }
    memcpy(result->bytes, json.data(), json.size());
    result->size = static_cast<uint32_t>(json.size());
}

} // namespace

extern "C" {

// Describes the file of `size` bytes at `bytes`; on success `result` holds
// the JSON text. Returns the status also recorded in `result`.
EMSCRIPTEN_KEEPALIVE int32_t xwdWebInfo(const uint8_t* bytes, uint32_t size, WebResult* result) {
    try {
        describeInto(bytes, size, result);
    } catch (const std::bad_alloc&) {
        webFailWithStatus(result, FLT_ERR_MEMORY, "");
    } catch (const std::exception& error) {
        webFail(result, FLT_ERR_FORMAT, "%s", error.what());
    } catch (...) {
        webFail(result, FLT_ERR_FORMAT, "the header cannot be read");
    }
    if (result->status != FLT_OK) {
        free(result->bytes);
        result->bytes = nullptr;
        result->size = 0;
    }
    return result->status;
}

} // extern "C"
