// save_choice.h: how a drawable is saved, as both GIMP plug-ins offer it:
// the depths their dialogs list (one table), and the choice remembered
// between runs as text of named fields ("depth=8 x10=1"), so that a script
// or a later release can read and write it without knowing a struct.
#ifndef XWD_GIMP_SAVE_CHOICE_H
#define XWD_GIMP_SAVE_CHOICE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace xwdgimp {

struct SaveChoice {
    int32_t depth = 0; // 1, 4, 8, 16, 24, 32; 0: the smallest that holds the image exactly
    bool x10 = false;  // the older X10 generation
};

// A depth a dialog offers: the nick scripts pass, the bits, the label.
struct DepthChoice {
    const char* nick;
    int32_t bits;
    const char* label;
};
constexpr std::array<DepthChoice, 7> kDepths = {{
    {"auto", 0, "Smallest that holds the image"},
    {"1", 1, "1 bit (two colours)"},
    {"4", 4, "4 bits (16 colours)"},
    {"8", 8, "8 bits (256 colours)"},
    {"16", 16, "16 bits (true colour, stored in 32-bit pixels)"},
    {"24", 24, "24 bits (true colour, stored in 32-bit pixels)"},
    {"32", 32, "32 bits (true colour)"},
}};

// The depth of `bits` in kDepths; nullptr when there is none.
const DepthChoice* depthOfBits(int32_t bits);
// The depth called `nick` in kDepths; nullptr when there is none.
const DepthChoice* depthOfNick(const std::string& nick);

bool isSaveDepth(int32_t bits);

// The choice as the text GIMP 2.10 keeps between runs: "depth=NICK x10=0|1".
std::string rememberedText(const SaveChoice& choice);

// The choice GIMP kept between runs, from its `size` bytes: the named
// fields of rememberedText (in any order, unknown ones passed over), or
// what earlier releases kept, the raw struct of two native 32-bit words
// (depth, x10). Anything else, or a depth not in kDepths, gives the
// defaults.
SaveChoice rememberedChoice(const void* bytes, size_t size);

} // namespace xwdgimp

#endif // XWD_GIMP_SAVE_CHOICE_H
