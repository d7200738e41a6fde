#include "save_choice.h"

#include <cstring>
#include <sstream>

namespace xwdgimp {

namespace {

// What earlier releases kept: the bytes of {int32_t depth; int32_t x10;}.
constexpr size_t kRawChoiceSize = 2 * sizeof(int32_t);

bool rawChoice(const void* bytes, size_t size, SaveChoice& choice) {
    if (size != kRawChoiceSize) {
        return false;
    }
    std::array<int32_t, 2> words{};
    std::memcpy(words.data(), bytes, kRawChoiceSize);
    if (!isSaveDepth(words[0]) || (words[1] != 0 && words[1] != 1)) {
        return false;
    }
    choice.depth = words[0];
    choice.x10 = words[1] == 1;
    return true;
}

// Fields "NAME=VALUE" separated by blanks; false when a known one is
// malformed or neither is there.
bool namedChoice(const std::string& text, SaveChoice& choice) {
    std::istringstream fields(text);
    std::string field;
    bool named = false;
    SaveChoice read;
    while (fields >> field) {
        const size_t equals = field.find('=');
        const std::string name = field.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : field.substr(equals + 1);
        if (name == "depth") {
            const DepthChoice* depth = depthOfNick(value);
            if (depth == nullptr) {
                return false;
            }
            read.depth = depth->bits;
        } else if (name == "x10") {
            if (value != "0" && value != "1") {
                return false;
            }
            read.x10 = value == "1";
        } else {
            continue; // a field of a later release
        }
        named = true;
    }
    if (named) {
        choice = read;
    }
    return named;
}

} // namespace

const DepthChoice* depthOfBits(int32_t bits) {
    for (const DepthChoice& depth : kDepths) {
        if (depth.bits == bits) {
            return &depth;
        }
    }
    return nullptr;
}

const DepthChoice* depthOfNick(const std::string& nick) {
    for (const DepthChoice& depth : kDepths) {
        if (nick == depth.nick) {
            return &depth;
        }
    }
    return nullptr;
}

bool isSaveDepth(int32_t bits) {
    return depthOfBits(bits) != nullptr;
}

std::string rememberedText(const SaveChoice& choice) {
    const DepthChoice* depth = depthOfBits(choice.depth);
    return std::string("depth=") + (depth != nullptr ? depth->nick : kDepths[0].nick) +
           " x10=" + (choice.x10 ? "1" : "0");
}

SaveChoice rememberedChoice(const void* bytes, size_t size) {
    SaveChoice choice;
    if (bytes == nullptr || size == 0) {
        return choice;
    }
    const std::string text(static_cast<const char*>(bytes), size);
    if (!namedChoice(text.substr(0, text.find('\0')), choice)) {
        rawChoice(bytes, size, choice);
    }
    return choice;
}

} // namespace xwdgimp
