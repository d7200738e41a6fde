// plugin_names.h: what both GIMP plug-ins (gimp3_plugin.cpp,
// gimp2_plugin.cpp) register under, so that scripts and GIMP's choice of
// file procedure find the same names in either GIMP.
#ifndef XWD_GIMP_PLUGIN_NAMES_H
#define XWD_GIMP_PLUGIN_NAMES_H

namespace xwdgimp::names {

constexpr const char* kLoadProcedure = "file-xwd-filter-load";
constexpr const char* kThumbnailProcedure = "file-xwd-filter-load-thumb";
constexpr const char* kBinary = "file-xwd-filter";
constexpr const char* kMimeType = "image/x-xwindowdump";
constexpr const char* kMenuLabel = "X window dump (xwd-filter)";
// GIMP prefers the file procedure of the lowest priority; its own are at 0.
constexpr int kPriority = -10;
// X11 and X10 dumps: the file_version word after header_size.
constexpr const char* kMagics = "4,long,7,4,long,6";

} // namespace xwdgimp::names

#endif // XWD_GIMP_PLUGIN_NAMES_H
