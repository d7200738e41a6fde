#include "formats/pnm_reader.h"

#include "image/pixels.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace xwdhost {

namespace {

constexpr uint32_t kLargestSide = 1u << 24;
// Samples are one byte or two.
constexpr uint32_t kLargestMaxval = 65535;
// Four samples a pixel at the widest; a PAM may hold more, up to this.
constexpr uint64_t kMostRowSamples = uint64_t{1} << 28;
// Real tuple types are a word or two (RGB_ALPHA); a bound keeps a header
// of many TUPLTYPE lines from growing without end.
constexpr size_t kLongestTupleType = 128;

// The value of a PAM header line that holds a number: digits, then only
// white space.
uint32_t pamNumber(const std::string& key, const std::string& value) {
    const size_t start = std::min(value.find_first_not_of(" \t\r"), value.size());
    const size_t end = std::min(value.find_first_not_of("0123456789", start), value.size());
    const bool whiteAfter = value.find_first_not_of(" \t\r", end) == std::string::npos;
    if (end == start || !whiteAfter) {
        throw std::runtime_error("the PAM header's " + key + " is not a number");
    }
    // Leading zeros are part of a decimal number, not of its size. Any
    // 32-bit number is taken here (a later line may replace it); whether
    // the value can be used is judged once the header is read.
    constexpr size_t kMostDigits = 10;
    const size_t significant = std::min(value.find_first_not_of('0', start), end);
    const uint64_t number = end - significant > kMostDigits
                                ? std::numeric_limits<uint64_t>::max()
                                : std::stoull("0" + value.substr(significant, end - significant));
    if (number > std::numeric_limits<uint32_t>::max()) {
        throw std::runtime_error("the PAM header's " + key + " is too large");
    }
    return static_cast<uint32_t>(number);
}

// The samples a pixel of a tuple type needs: grey and colour with alpha
// promise a sample for it after the colour's. A BLACKANDWHITE_ALPHA file
// of one sample a pixel is read as black and white, as netpbm reads it.
uint32_t leastPamDepth(const std::string& tupleType, bool colour) {
    if (tupleType == "RGB_ALPHA") {
        return 4;
    }
    if (tupleType == "GRAYSCALE_ALPHA") {
        return 2;
    }
    return colour ? 3 : 1;
}

// What a TUPLTYPE line names: the rest of its line, trimmed, text without
// control characters but tabs and carriage returns, which header lines may
// hold (a NUL would end it for C readers).
std::string pamTupleType(const std::string& value) {
    const size_t start = std::min(value.find_first_not_of(" \t\r"), value.size());
    const size_t last = value.find_last_not_of(" \t\r");
    std::string type =
        last == std::string::npos || last < start ? "" : value.substr(start, last + 1 - start);
    const bool printable = std::all_of(type.begin(), type.end(), [](char c) {
        return c == '\t' || c == '\r' ||
               (static_cast<unsigned char>(c) >= ' ' && static_cast<unsigned char>(c) != 0x7F);
    });
    if (type.empty() || !printable) {
        throw std::runtime_error("the PAM header's TUPLTYPE names no type");
    }
    return type;
}

// A byte no header line holds: a control character other than a tab or a
// carriage return.
bool isControlInLine(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < ' ' && c != '\t' && c != '\r') || byte == 0x7F;
}

// The white space of the anymap formats: blanks, tabs, carriage returns
// and line feeds (not vertical tabs or form feeds, which netpbm refuses).
bool isAnymapSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isPlain(char kind) {
    return kind == '1' || kind == '2' || kind == '3';
}

} // namespace

PnmReader::PnmReader(const std::string& path) : path_(path), in_(path, std::ios::binary) {
    if (!in_) {
        fail("the file cannot be opened");
    }
    readHeader();
    setFormat();
    dataStart_ = in_.tellg();
}

void PnmReader::fail(const std::string& why) const {
    throw std::runtime_error(why);
}

// The next character that is neither white space nor in a comment ('#'
// to the next line feed or carriage return, which ends it).
int PnmReader::nextAfterSpaceAndComments() {
    int c = in_.get();
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c != '\r' && c != EOF) {
                c = in_.get();
            }
        }
        if (!isAnymapSpace(c)) {
            return c;
        }
        c = in_.get();
    }
}

// The next number of the header or of a plain raster.
unsigned PnmReader::nextToken() {
    int c = nextAfterSpaceAndComments();
    if (std::isdigit(c) == 0) {
        fail(c == EOF ? "the file ends before its header or rows do" : "a number was expected");
    }
    uint64_t value = 0;
    while (std::isdigit(c) != 0) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::numeric_limits<uint32_t>::max()) {
            fail("a number is too large");
        }
        c = in_.get();
    }
    if (c != EOF) {
        in_.unget();
    }
    return static_cast<unsigned>(value);
}

void PnmReader::readHeader() {
    char magic[2] = {};
    in_.read(magic, 2);
    if (!in_ || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7') {
        fail("not a PBM, PGM, PPM or PAM file");
    }
    kind_ = magic[1];
    if (kind_ == '7') {
        readPamHeader();
        return;
    }
    width_ = nextToken();
    height_ = nextToken();
    const bool bitmap = kind_ == '1' || kind_ == '4';
    maxval_ = bitmap ? 1 : nextToken();
    depth_ = kind_ == '3' || kind_ == '6' ? 3 : 1;
    tuple_ = bitmap ? Tuple::BlackWhite : depth_ == 3 ? Tuple::Rgb : Tuple::Grey;
    // Exactly one white-space character separates a raw header from its
    // raster (for a plain one it is just the first of many). A plain grey
    // or colour raster is read number by number, so a comment may follow
    // the maximum value as it may follow any other number; a plain bitmap's
    // digits need no separators and keep the rule of the raw rasters.
    const int delimiter = in_.get();
    if ((kind_ == '2' || kind_ == '3') && delimiter == '#') {
        in_.unget();
        return;
    }
    if (!isAnymapSpace(delimiter)) {
        fail("the header does not end in white space");
    }
}

void PnmReader::readPamHeader() {
    std::string line;
    // The magic number is a line of its own: a header line run into it
    // ("P7WIDTH 1") is a damaged or foreign header, not one to guess at.
    std::getline(in_, line);
    if (!std::all_of(line.begin(), line.end(),
                     [](char c) { return isAnymapSpace(static_cast<unsigned char>(c)); })) {
        fail("the PAM magic number P7 is not on a line of its own");
    }
    std::string tupleType;
    while (std::getline(in_, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // White space before a key is passed over, and a line of white
        // space alone says nothing.
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos) {
            continue;
        }
        line.erase(0, start);
        if (std::any_of(line.begin(), line.end(), isControlInLine)) {
            fail("the PAM header holds a control character");
        }
        const size_t space = line.find_first_of(" \t\r");
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "ENDHDR") {
            break;
        }
        if (key == "TUPLTYPE") {
            // Several TUPLTYPE lines make one type, joined by spaces.
            tupleType += (tupleType.empty() ? "" : " ") + pamTupleType(value);
            if (tupleType.size() > kLongestTupleType) {
                fail("the PAM header's TUPLTYPE is longer than " +
                     std::to_string(kLongestTupleType) + " bytes");
            }
            continue;
        }
        uint32_t* field = key == "WIDTH"    ? &width_
                          : key == "HEIGHT" ? &height_
                          : key == "DEPTH"  ? &depth_
                          : key == "MAXVAL" ? &maxval_
                                            : nullptr;
        if (field == nullptr) {
            // A line of another kind may change what the rows mean.
            fail("the PAM header has a line of unknown kind: " + key.substr(0, 32));
        }
        *field = pamNumber(key, value);
        // A later MAXVAL line does not mend one the format forbids.
        if (field == &maxval_ && maxval_ > kLargestMaxval) {
            fail("the maximum sample value is out of range");
        }
    }
    if (!in_) {
        fail("the PAM header has no ENDHDR");
    }
    if (tupleType.rfind("BLACKANDWHITE", 0) == 0) {
        tuple_ = Tuple::BlackWhite;
        if (maxval_ != 1) {
            fail("a BLACKANDWHITE PAM has a maximum value of 1");
        }
    } else if (tupleType.rfind("RGB", 0) == 0 || (tupleType.empty() && depth_ >= 3)) {
        tuple_ = Tuple::Rgb;
    } else {
        tuple_ = Tuple::Grey;
    }
    if (depth_ < leastPamDepth(tupleType, tuple_ == Tuple::Rgb)) {
        fail("the PAM depth is too small for its tuple type");
    }
}

void PnmReader::setFormat() {
    if (width_ == 0 || height_ == 0 || width_ > kLargestSide || height_ > kLargestSide) {
        fail("the image size is missing or out of range");
    }
    if (maxval_ == 0 || maxval_ > kLargestMaxval) {
        fail("the maximum sample value is out of range");
    }
    format_.width = width_;
    format_.height = height_;
    if (tuple_ == Tuple::BlackWhite) {
        format_.bitsPerPixel = 1;
        // PBM says 1 for black; PAM's BLACKANDWHITE says 0.
        const Colour black{0, 0, 0};
        const Colour white{255, 255, 255};
        format_.palette = kind_ == '7' ? Palette{black, white} : Palette{white, black};
    } else if (tuple_ == Tuple::Grey) {
        format_.bitsPerPixel = 8;
        format_.palette = greyRamp(8);
    } else {
        format_.bitsPerPixel = 24;
    }
    const size_t sampleBytes = maxval_ > 255 ? 2 : 1;
    // A pipe's size is not known, so a row's buffers may be made before
    // any of its bytes arrive: a DEPTH of millions must not ask for
    // gigabytes (or, on a 32-bit machine, wrap around to a buffer too small).
    const uint64_t rowSamples = uint64_t{width_} * depth_;
    if (rowSamples > kMostRowSamples) {
        fail("a row of the image has more than " + std::to_string(kMostRowSamples) + " samples");
    }
    // A row takes a byte a sample at the least (a plain sample a digit, a
    // raw PBM byte eight pixels): a file too short for one row is refused
    // before a row's buffers are made.
    uint64_t leastRowBytes = rowSamples;
    if (kind_ == '4' || kind_ == '1') {
        leastRowBytes = (uint64_t{width_} + 7) / 8;
    }
    const std::streampos here = in_.tellg(); // -1 on a pipe, which cannot seek
    if (here >= 0 && in_.seekg(0, std::ios::end)) {
        const std::streampos end = in_.tellg();
        in_.seekg(here);
        if (end >= here && static_cast<uint64_t>(end - here) < leastRowBytes) {
            fail("the file ends before its rows do");
        }
    }
    in_.clear();
    raw_.resize(kind_ == '4' ? (width_ + 7) / 8
                             : static_cast<size_t>(width_) * depth_ * sampleBytes);
    samples_.resize(static_cast<size_t>(width_) * depth_);
}

void PnmReader::fill(size_t bytes) {
    in_.read(reinterpret_cast<char*>(raw_.data()), static_cast<std::streamsize>(bytes));
    if (static_cast<size_t>(in_.gcount()) != bytes) {
        fail("the file ends before its rows do");
    }
    rawPosition_ = 0;
}

// The next sample of a raw row (already in raw_), scaled to 0..255.
unsigned PnmReader::nextSample() {
    unsigned value = 0;
    if (isPlain(kind_)) {
        value = nextToken();
    } else if (maxval_ > 255) {
        value = (static_cast<unsigned>(raw_[rawPosition_]) << 8) | raw_[rawPosition_ + 1];
        rawPosition_ += 2;
    } else {
        value = raw_[rawPosition_++];
    }
    if (value > maxval_) {
        fail("a sample is larger than the maximum value");
    }
    return maxval_ == 255 ? value : (value * 255 + maxval_ / 2) / maxval_;
}

// Plain PBM digits need no white space between them.
unsigned PnmReader::nextPlainBit() {
    // Comments may stand between the digits, as between the numbers of
    // the other plain rasters.
    const int c = nextAfterSpaceAndComments();
    if (c != '0' && c != '1') {
        fail(c == EOF ? "the file ends before its rows do" : "a 0 or 1 was expected");
    }
    return static_cast<unsigned>(c - '0');
}

void PnmReader::readRow(uint8_t* row) {
    if (nextRow_ >= height_) {
        throw std::logic_error("read past the last PNM row");
    }
    ++nextRow_;
    if (kind_ == '4') {
        fill(raw_.size());
        std::memcpy(row, raw_.data(), raw_.size());
        return;
    }
    if (!isPlain(kind_)) {
        fill(raw_.size());
    }
    for (size_t x = 0; x < width_; ++x) {
        if (kind_ == '1') {
            samples_[x] = static_cast<uint8_t>(nextPlainBit());
            continue;
        }
        for (uint32_t s = 0; s < depth_; ++s) {
            samples_[static_cast<size_t>(x) * depth_ + s] = static_cast<uint8_t>(nextSample());
        }
    }
    if (tuple_ == Tuple::BlackWhite) {
        if (kind_ == '7') {
            // In place: sample x * depth lies at or after x.
            for (size_t x = 0; x < width_; ++x) {
                samples_[x] = samples_[static_cast<size_t>(x) * depth_] >= 128 ? 1 : 0;
            }
        }
        packValues(samples_.data(), width_, 1, row);
    } else if (tuple_ == Tuple::Grey) {
        for (size_t x = 0; x < width_; ++x) {
            row[x] = samples_[static_cast<size_t>(x) * depth_];
        }
    } else {
        for (size_t x = 0; x < width_; ++x) {
            const uint8_t* sample = samples_.data() + static_cast<size_t>(x) * depth_;
            row[3 * x] = sample[2];
            row[3 * x + 1] = sample[1];
            row[3 * x + 2] = sample[0];
        }
    }
}

void PnmReader::restart() {
    in_.clear();
    in_.seekg(dataStart_);
    nextRow_ = 0;
}

} // namespace xwdhost
