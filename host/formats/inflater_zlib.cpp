#include "formats/inflater.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace xwdhost {

struct Inflater::State {
    z_stream stream{};
    bool open = false;
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
    reset();
}

Inflater::~Inflater() {
    if (state_->open) {
        inflateEnd(&state_->stream);
    }
}

void Inflater::reset() {
    z_stream& stream = state_->stream;
    if (state_->open) {
        if (inflateReset(&stream) != Z_OK) {
            throw std::runtime_error("inflate cannot start again");
        }
        // inflateReset keeps the last stream's input and output.
        setInput(nullptr, 0);
        setOutput(nullptr, 0);
        return;
    }
    stream = z_stream{};
    // A 32 KiB window whatever the header declares, as ISA-L keeps.
    const int status = inflateInit2(&stream, 15);
    if (status == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (status != Z_OK) {
        throw std::runtime_error("inflate cannot start");
    }
    state_->open = true;
}

void Inflater::setInput(const uint8_t* bytes, size_t size) {
    state_->stream.next_in = const_cast<Bytef*>(bytes);
    state_->stream.avail_in = static_cast<uInt>(size);
}

size_t Inflater::inputLeft() const {
    return state_->stream.avail_in;
}

void Inflater::setOutput(uint8_t* out, size_t size) {
    state_->stream.next_out = out;
    state_->stream.avail_out = static_cast<uInt>(size);
}

size_t Inflater::outputLeft() const {
    return state_->stream.avail_out;
}

Inflater::Step Inflater::step() {
    z_stream& stream = state_->stream;
    const int status = inflate(&stream, Z_NO_FLUSH);
    switch (status) {
    case Z_OK:
    case Z_BUF_ERROR: // no progress possible until more input or room comes
        return Step::Going;
    case Z_STREAM_END:
        return Step::Ended;
    case Z_MEM_ERROR:
        throw std::bad_alloc();
    case Z_DATA_ERROR:
        // zlib tells a wrong Adler-32 from invalid data by its message only.
        if (stream.msg != nullptr && std::strcmp(stream.msg, "incorrect data check") == 0) {
            return Step::BadChecksum;
        }
        return Step::InvalidData;
    default: // Z_NEED_DICT, Z_STREAM_ERROR
        return Step::Refused;
    }
}

const char* Inflater::library() {
    return "zlib";
}

} // namespace xwdhost
