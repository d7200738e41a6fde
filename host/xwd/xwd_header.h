// xwd_header.h: an XWD file's header, field by field, for people and
// scripts that want to see what a file says about itself.
//
// The filter only reports what a host needs (size and depth); this reader
// gives the header as the format's typed record (xwd_layout.h owns where
// each field lies) and, for people, every field by its name with what it
// means and, for the enumerated ones, the name of its value. It checks no
// more than the two leading words that tell the generations apart.
#ifndef XWD_HOST_XWD_HEADER_H
#define XWD_HOST_XWD_HEADER_H

#include "xwd_format.h"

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
    XwdHeaderX11 x11{};              // in host order, when generation is X11
    XwdHeaderX10 x10{};              // in host order, when generation is X10
    std::vector<HeaderField> fields; // in file order, for showing
    std::string windowName;          // X11: the text after the fixed header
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
