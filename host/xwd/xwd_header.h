// xwd_header.h: an XWD file's header, field by field, for people and
// scripts that want to see what a file says about itself.
//
// The filter only reports what a host needs (size and depth); this reader
// gives every field of either generation by its name, with what it means
// and, for the enumerated ones, the name of its value. It checks no more
// than the two leading words that tell the generations apart.
#ifndef XWD_HOST_XWD_HEADER_H
#define XWD_HOST_XWD_HEADER_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace xwdhost {

enum class XwdGeneration { X11, X10 };

struct HeaderField {
    std::string name;      // the field's name in the format
    int64_t value = 0;     // signed fields keep their sign
    std::string meaning;   // what the field is for
    std::string valueName; // "ZPixmap", "MSBFirst", ...; empty for plain numbers
};

struct XwdHeader {
    XwdGeneration generation = XwdGeneration::X11;
    std::vector<HeaderField> fields; // in file order
    std::string windowName;          // X11: the text after the fixed header

    // The field called `name`; throws std::out_of_range when there is none.
    const HeaderField& field(const std::string& name) const;
};

class HeaderError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the header at the start of `bytes` (as many as the file has, at
// least the fixed header).
XwdHeader parseXwdHeader(const std::vector<uint8_t>& bytes);

// Reads and parses the header of the file at `path`.
XwdHeader readXwdHeader(const std::string& path);

const char* generationName(XwdGeneration generation);

} // namespace xwdhost

#endif // XWD_HOST_XWD_HEADER_H
