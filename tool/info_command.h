// info_command.h: `xwdconv info`, what XWD files hold.
#ifndef XWD_TOOL_INFO_COMMAND_H
#define XWD_TOOL_INFO_COMMAND_H

#include "xwdhost.h"

#include <string>
#include <vector>

struct InfoOptions {
    std::vector<std::string> files;
    bool header = false; // every header field by name
    bool json = false;
};

// Prints the description of each file; returns the exit status: 0, or 1
// when any file could not be described (it is named with the reason).
int runInfo(const xwdhost::FilterLibrary& filter, const InfoOptions& options);

#endif // XWD_TOOL_INFO_COMMAND_H
