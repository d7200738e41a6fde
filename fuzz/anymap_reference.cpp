#include "anymap_reference.h"

#include <netpbm/pam.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace xwdfuzz {

namespace {

// netpbm reports errors through pm_error, which would end the process;
// with a jump buffer set it longjmps there instead. Its messages go here.
char lastMessage[512];

void keepMessage(const char* message) {
    std::snprintf(lastMessage, sizeof lastMessage, "%s", message);
}

constexpr size_t kLongestTupleType = 128; // the host's bound

void dropMessage(const char* message) {
    (void)message;
}

void startNetpbm() {
    static const bool started = [] {
        pm_init("xwd-fuzz", 0);
        pm_setusererrormsgfn(keepMessage);
        pm_setusermessagefn(dropMessage);
        return true;
    }();
    (void)started;
}

// The only function here that setjmps: `call` is a netpbm call over plain
// values, and nothing with a destructor lies between here and it.
// NOLINTBEGIN(cert-err52-cpp)
template <typename Call> bool guarded(Call call) {
    jmp_buf jump;
    jmp_buf* saved = nullptr;
    pm_setjmpbufsave(&jump, &saved);
    if (setjmp(jump) != 0) {
        pm_setjmpbuf(saved);
        return false;
    }
    call();
    pm_setjmpbuf(saved);
    return true;
}
// NOLINTEND(cert-err52-cpp)

enum class Shape { BlackWhite, Grey, Rgb };

Shape shapeOf(const struct pam& pam) {
    if (pam.format == PBM_FORMAT || pam.format == RPBM_FORMAT) {
        return Shape::BlackWhite;
    }
    if (pam.format != PAM_FORMAT) {
        return pam.depth >= 3 ? Shape::Rgb : Shape::Grey;
    }
    const char* type = pam.tuple_type;
    if (std::strncmp(type, "BLACKANDWHITE", 13) == 0) {
        return Shape::BlackWhite;
    }
    if (std::strncmp(type, "RGB", 3) == 0 || (type[0] == '\0' && pam.depth >= 3)) {
        return Shape::Rgb;
    }
    return Shape::Grey;
}

uint8_t scaled(sample value, sample maxval) {
    return static_cast<uint8_t>(maxval == 255 ? value : (value * 255 + maxval / 2) / maxval);
}

void appendPixel(const struct pam& pam, Shape shape, const tuple pixel, std::vector<uint8_t>& rgb) {
    if (shape == Shape::Rgb) {
        for (int channel = 0; channel < 3; ++channel) {
            rgb.push_back(scaled(pixel[channel], pam.maxval));
        }
        return;
    }
    uint8_t grey = 0;
    if (pam.format == PBM_FORMAT || pam.format == RPBM_FORMAT) {
        grey = pixel[0] == PAM_PBM_WHITE ? 255 : 0;
    } else if (shape == Shape::BlackWhite) {
        grey = scaled(pixel[0], pam.maxval) >= 128 ? 255 : 0;
    } else {
        grey = scaled(pixel[0], pam.maxval);
    }
    rgb.insert(rgb.end(), 3, grey);
}

bool isWhite(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// netpbm ends a number at any character and takes that character for the
// separator; the format, and the host, want white space there (or a
// comment, but not after a raw header's last number, where exactly one
// white-space character comes before the raster). True when every number
// of a PBM, PGM or PPM header, and of a plain raster, ends so; PAM headers
// are lines and need no such check.
bool numbersEndInWhiteSpace(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6') {
        return true;
    }
    const char kind = static_cast<char>(data[1]);
    const size_t headerNumbers = kind == '1' || kind == '4' ? 2 : 3;
    const bool plainNumbers = kind == '2' || kind == '3';
    uint64_t header[3] = {0, 0, 0};
    uint64_t numbers = headerNumbers; // grows by the raster's once its size is known
    size_t at = 2;
    for (uint64_t number = 0; number < numbers; ++number) {
        while (at < size && (isWhite(data[at]) || data[at] == '#')) {
            if (data[at] == '#') {
                while (at < size && data[at] != '\n' && data[at] != '\r') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
        if (at == size || data[at] < '0' || data[at] > '9') {
            return true; // no number here: netpbm judges that itself
        }
        uint64_t value = 0;
        while (at < size && data[at] >= '0' && data[at] <= '9') {
            value = std::min<uint64_t>(value * 10 + (data[at] - '0'), uint64_t{1} << 32);
            ++at;
        }
        if (number < headerNumbers) {
            header[number] = value;
        }
        if (number + 1 == headerNumbers && plainNumbers) {
            numbers += std::min<uint64_t>(header[0] * header[1], size) * (kind == '3' ? 3 : 1);
        }
        // The last number may end anyhow: what follows the raster is not
        // the format's.
        const bool last = number + 1 == numbers;
        const bool rasterFollows = number + 1 == headerNumbers && !plainNumbers;
        if (at == size || (last && !rasterFollows)) {
            return true;
        }
        if (!isWhite(data[at]) && (rasterFollows || data[at] != '#')) {
            return false;
        }
        if (rasterFollows) {
            return true;
        }
    }
    return true;
}

// The end of a PAM header's ENDHDR line (its line feed, or the end of the
// input), or the end of the input when there is none. As on the host,
// white space before a key (spaces, tabs, carriage returns) is passed
// over, so " ENDHDR" ends the header too.
const uint8_t* pamHeaderEnd(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    static const char kKey[] = "ENDHDR";
    for (const uint8_t* feed = std::find(data, end, '\n'); feed != end;
         feed = std::find(feed + 1, end, '\n')) {
        const uint8_t* key = std::find_if(
            feed + 1, end, [](uint8_t c) { return c != ' ' && c != '\t' && c != '\r'; });
        const uint8_t* keyEnd = key + std::min<size_t>(sizeof kKey - 1, end - key);
        if (std::equal(key, keyEnd, kKey, kKey + sizeof kKey - 1) &&
            (keyEnd == end || *keyEnd == ' ' || *keyEnd == '\t' || *keyEnd == '\r' ||
             *keyEnd == '\n')) {
            return std::find(keyEnd, end, '\n');
        }
    }
    return end;
}

// True when the value of a numeric PAM header line, which starts after
// `keyEnd`, has a sign: netpbm reads "+3" as 3, the format wants digits.
bool signedPamNumber(const std::string& text, const std::string& key, size_t keyEnd) {
    static const char* const kNumericKeys[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
    if (std::none_of(std::begin(kNumericKeys), std::end(kNumericKeys),
                     [&](const char* numeric) { return key == numeric; })) {
        return false;
    }
    const size_t value = text.find_first_not_of(" \t\r", keyEnd);
    return value != std::string::npos && (text[value] == '+' || text[value] == '-');
}

// True when a PAM header line (before ENDHDR; comments are passed over)
// holds a control character other than a tab or a carriage return, or
// starts with a word that is no header key but begins with one, or gives
// a number with a sign, or the TUPLTYPE lines hold more than the host's
// 128 bytes: netpbm reads such lines its own way (a key by its first
// eight characters, a number by strtol, a type up to its own buffer), the
// host refuses them. So does a first line with more than P7 (a header
// line run into it, "P7WIDTH 1", which netpbm may read).
bool pamHeaderOutsideTheFormat(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'P' || data[1] != '7') {
        return false;
    }
    const uint8_t* end = data + size;
    // "P7" is a line of its own; netpbm passes over what follows it there.
    const uint8_t* firstLineEnd = std::find(data, end, '\n');
    if (!std::all_of(data + 2, firstLineEnd, [](uint8_t c) { return isWhite(c); })) {
        return true;
    }
    static const char* const kKeys[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL", "TUPLTYPE", "ENDHDR"};
    // Every line up to and with the ENDHDR line.
    const std::string text(data, pamHeaderEnd(data, size));
    size_t tupleType = 0; // the joined TUPLTYPE text, which the host bounds
    for (size_t line = text.find('\n'); line != std::string::npos; line = text.find('\n', line)) {
        ++line;
        const size_t lineEnd = std::min(text.find('\n', line), text.size());
        if (line < text.size() && text[line] != '#' &&
            std::any_of(text.begin() + static_cast<std::ptrdiff_t>(line),
                        text.begin() + static_cast<std::ptrdiff_t>(lineEnd), [](char c) {
                            const auto byte = static_cast<uint8_t>(c);
                            return (byte < ' ' && c != '\t' && c != '\r') || byte == 0x7F;
                        })) {
            return true; // comments are passed over whole, by both readers
        }
        const size_t wordStart = std::min(text.find_first_not_of(" \t\r", line), text.size());
        const size_t wordEnd = std::min(text.find_first_of(" \t\r\n", wordStart), text.size());
        const std::string word = text.substr(wordStart, wordEnd - wordStart);
        for (const char* key : kKeys) {
            if (word.size() > std::strlen(key) && word.compare(0, std::strlen(key), key) == 0) {
                return true;
            }
        }
        if (signedPamNumber(text, word, wordEnd)) {
            return true;
        }
        if (word == "TUPLTYPE") {
            const std::string rest = text.substr(wordEnd, text.find('\n', wordEnd) - wordEnd);
            const size_t first = rest.find_first_not_of(" \t\r");
            const size_t last = rest.find_last_not_of(" \t\r");
            if (first != std::string::npos && last != std::string::npos && last >= first) {
                tupleType += (tupleType == 0 ? 0 : 1) + last + 1 - first;
            }
        }
    }
    return tupleType > kLongestTupleType;
}

RgbPicture refusedWith(const char* why) {
    RgbPicture picture;
    picture.refusal = why[0] != '\0' ? why : "netpbm failed";
    return picture;
}

} // namespace

bool pamHeaderLineBeyondNetpbm(const uint8_t* data, size_t size) {
    // netpbm reads 255 characters at a time, the line feed among them: a
    // longer line leaves its rest, or its line feed alone, for the next read.
    constexpr size_t kLongestNetpbmLine = 254;
    if (size < 2 || data[0] != 'P' || data[1] != '7') {
        return false;
    }
    // Every line up to and with the ENDHDR line: after a long one netpbm
    // takes the rest of that line for the raster.
    const uint8_t* end = pamHeaderEnd(data, size);
    for (const uint8_t* line = data; line < end;) {
        const uint8_t* lineEnd = std::find(line, end, '\n');
        if (static_cast<size_t>(lineEnd - line) > kLongestNetpbmLine) {
            return true;
        }
        line = lineEnd + 1;
    }
    return false;
}

RgbPicture readWithNetpbm(const uint8_t* data, size_t size) {
    startNetpbm();
    if (size == 0) {
        return refusedWith("empty");
    }
    if (pamHeaderOutsideTheFormat(data, size)) {
        return refusedWith("a PAM header line outside the format");
    }
    if (!numbersEndInWhiteSpace(data, size)) {
        return refusedWith("a number ends in something other than white space");
    }
    // netpbm reads a character after every number (and a comment to its
    // line feed), so a plain raster whose last sample or comment ends the
    // file fails there; the format needs nothing after it. A plain file is
    // given a line feed to end on, which can add no sample or bit.
    std::vector<uint8_t> bytes(data, data + size);
    if (size > 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '3') {
        bytes.push_back('\n');
    }
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr) {
        return refusedWith("fmemopen failed");
    }
    lastMessage[0] = '\0';
    struct pam pam {};
    // PAM_STRUCT_SIZE(tuple_type), without its member access through null.
    const int pamSize = static_cast<int>(offsetof(struct pam, tuple_type) + sizeof pam.tuple_type);
    if (!guarded([&] { pnm_readpaminit(file, &pam, pamSize); })) {
        std::fclose(file);
        return refusedWith(lastMessage);
    }
    const uint64_t samples = uint64_t(pam.width) * pam.depth;
    if (pam.width <= 0 || pam.height <= 0 || pam.depth <= 0 || samples > 8 * uint64_t{size} + 8) {
        std::fclose(file);
        return refusedWith("a row has more samples than the file has bytes");
    }
    const Shape shape = shapeOf(pam);
    if (shape == Shape::Rgb && pam.depth < 3) {
        std::fclose(file);
        return refusedWith("colour with fewer than three samples");
    }
    // netpbm holds a black-and-white PAM to a maximum value of 1 only when
    // its type is exactly one of the standard names; the host does for
    // every type it reads as black and white (those that begin so).
    if (shape == Shape::BlackWhite && pam.format == PAM_FORMAT && pam.maxval != 1) {
        std::fclose(file);
        return refusedWith("a BLACKANDWHITE PAM has a maximum value of 1");
    }
    RgbPicture picture;
    picture.width = static_cast<uint32_t>(pam.width);
    picture.height = static_cast<uint32_t>(pam.height);
    tuple* row = pnm_allocpamrow(&pam);
    for (int y = 0; y < pam.height; ++y) {
        if (!guarded([&] { pnm_readpamrow(&pam, row); })) {
            pnm_freepamrow(row);
            std::fclose(file);
            return refusedWith(lastMessage);
        }
        for (int x = 0; x < pam.width; ++x) {
            appendPixel(pam, shape, row[x], picture.rgb);
        }
    }
    pnm_freepamrow(row);
    std::fclose(file);
    picture.read = true;
    return picture;
}

} // namespace xwdfuzz

// netpbm's header reader loses a string it duplicated when it fails (its
// error path longjmps past the free); the leak is the reference's, not the
// host's, and LeakSanitizer is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libnetpbm.so\n";
}
