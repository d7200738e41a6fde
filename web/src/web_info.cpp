// Describing: what the filter's fltInfo says about a file, and every header
// field by name as the host reads it, as JSON text for JavaScript.
#include "web_result.h"

#include "host_api.h"
#include "memory_files.h"
#include "xwd/xwd_header.h"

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
           ",\"width\":" + std::to_string(info.width) +
           ",\"height\":" + std::to_string(info.height) +
           ",\"bitsPerPixel\":" + std::to_string(info.bitsPerPixel) +
           ",\"decodedSize\":" + std::to_string(info.imageSize) +
           ",\"windowName\":" + quoted(header.windowName) + ",\"fields\":" + fieldsJson(header) +
           "}";
}

constexpr const char* kInputName = "info-input.xwd";
// The header reader needs the fixed header and the window name at most.
constexpr auto kHeaderBytes = static_cast<int32_t>(xwdhost::kHeaderReadBytes);

// Closes the kernel file it holds, however the description ends.
class OpenInput {
  public:
    OpenInput() : file_(hostOpen(kInputName, HOST_MODE_READ, HOST_PERMISSION_READ)) {}
    ~OpenInput() { hostClose(file_); }
    OpenInput(const OpenInput&) = delete;
    OpenInput& operator=(const OpenInput&) = delete;
    FileHandle handle() const { return file_; }

  private:
    FileHandle file_;
};

void describeInto(uint32_t size, WebResult* result) {
    const OpenInput input;
    if (input.handle() < 0) {
        webFailWithStatus(result, FLT_ERR_OPEN, "");
        return;
    }
    FileInfo info{};
    FileInfoRequest request{};
    request.file = input.handle();
    request.info = &info;
    const int32_t status = fltInfo(&request);
    if (status != FLT_OK) {
        webFailWithStatus(result, status, "");
        return;
    }
    std::vector<uint8_t> bytes(std::min<uint32_t>(size, kHeaderBytes));
    hostSeek(input.handle(), 0, HOST_SEEK_FROM_START);
    const int32_t read = hostRead(input.handle(), bytes.data(), static_cast<int32_t>(bytes.size()));
    bytes.resize(static_cast<size_t>(read > 0 ? read : 0));
    const xwdhost::XwdHeader header = xwdhost::parseXwdHeader(bytes);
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

// Describes the file of `size` bytes that Module.xwdReadSource reads
// (memory_files.h); on success `result` holds the JSON text. Returns the
// status also recorded in `result`.
EMSCRIPTEN_KEEPALIVE int32_t xwdWebInfo(uint32_t size, WebResult* result) {
    if (memoryFileAddSource(kInputName, size) != 0) {
        webFailWithStatus(result, FLT_ERR_MEMORY, "");
        return result->status;
    }
    try {
        describeInto(size, result);
    } catch (const std::bad_alloc&) {
        webFailWithStatus(result, FLT_ERR_MEMORY, "");
    } catch (const std::exception& error) {
        webFail(result, FLT_ERR_FORMAT, "%s", error.what());
    } catch (...) {
        webFail(result, FLT_ERR_FORMAT, "the header cannot be read");
    }
    memoryFileRemove(kInputName);
    return result->status;
}

} // extern "C"
