/*
 * Inflates a zlib stream with ISA-L: the caller lends input and output buffers, and each step()
 * moves through both and turns the library's status into a Step.
 */
#include "formats/inflater.h"

#include <isa-l/igzip_lib.h>

namespace xwdhost {

struct Inflater::State {
    inflate_state stream;
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
    reset();
}

Inflater::~Inflater() = default;

void Inflater::reset() {
    isal_inflate_init(&state_->stream);
    // Set after the init call, which clears this flag; without it the zlib header would be decoded
    // as raw deflate.
    state_->stream.crc_flag = ISAL_ZLIB;
}

void Inflater::setInput(const uint8_t* bytes, size_t size) {
    state_->stream.next_in = const_cast<uint8_t*>(bytes);
    // ISA-L counts in 32 bits, so a piece must stay below 4 GiB.
    state_->stream.avail_in = static_cast<uint32_t>(size);
}

size_t Inflater::inputLeft() const {
    return state_->stream.avail_in;
}

void Inflater::setOutput(uint8_t* out, size_t size) {
    state_->stream.next_out = out;
    state_->stream.avail_out = static_cast<uint32_t>(size);
}

size_t Inflater::outputLeft() const {
    return state_->stream.avail_out;
}

Inflater::Step Inflater::step() {
    const int status = isal_inflate(&state_->stream);
    if (status == ISAL_INVALID_BLOCK || status == ISAL_INVALID_SYMBOL ||
        status == ISAL_INVALID_LOOKBACK) {
        return Step::InvalidData;
    }
    if (status == ISAL_INCORRECT_CHECKSUM) {
        return Step::BadChecksum;
    }
    // ISAL_NEED_DICT is positive, so the sign test alone would miss it.
    if (status < 0 || status == ISAL_NEED_DICT) {
        return Step::Refused;
    }
    return state_->stream.block_state == ISAL_BLOCK_FINISH ? Step::Ended : Step::Going;
}

const char* Inflater::library() {
    return "ISA-L";
}

} // namespace xwdhost
