// plugin_names.h: what both GIMP plug-ins (gimp3_plugin.cpp,
// gimp2_plugin.cpp) register under and what their procedures say, so that
// scripts, GIMP's choice of file procedure and a user reading the
// procedure browser find the same in either GIMP.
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

constexpr const char* kAuthor = "xwd-filter developers";
constexpr const char* kYear = "2026";

// What a procedure says of itself: a line, and help.
struct ProcedureText {
    const char* blurb;
    const char* help;
};
constexpr ProcedureText kLoadText = {
    "Loads X Window Dumps (X11 and X10) with xwd-filter",
    "Reads every layout of X Window Dump that libX11 reads: palette files open as indexed "
    "images with the file's colours, deeper ones as RGB."};
constexpr ProcedureText kThumbnailText = {
    "Loads a preview of an X Window Dump",
    "Keeps only the pixels a preview of the asked size shows."};
constexpr ProcedureText kSaveText = {
    "Exports X Window Dumps with xwd-filter",
    "Indexed images keep their palette (1, 4 or 8 bits), grey ones get a grey palette, RGB "
    "ones 24 bits; depth 'auto', the default, is the smallest that holds the image exactly."};

// The export's two choices in a dialog (their depths: save_choice.h): a
// label with its mnemonic, and help.
struct ChoiceText {
    const char* label;
    const char* help;
};
constexpr ChoiceText kDepthText = {"_Depth",
                                   "Bits per pixel; auto: the smallest that holds the image"};
constexpr ChoiceText kX10Text = {
    "Older _X10 file (8 bits at most)",
    "Write the older X10 generation, which stops at 8 bits: deeper depths are written with 8"};

} // namespace xwdgimp::names

#endif // XWD_GIMP_PLUGIN_NAMES_H
