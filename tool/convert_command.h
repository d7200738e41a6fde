// convert_command.h: `xwdconv convert`, one file or many.
#ifndef XWD_TOOL_CONVERT_COMMAND_H
#define XWD_TOOL_CONVERT_COMMAND_H

#include "xwdhost.h"

#include <string>
#include <vector>

struct ConvertCommandOptions {
    std::vector<std::string> files; // IN OUT, or the inputs of a batch
    std::string to;                 // batch: output type
    std::string outDir;             // batch: where outputs go
    bool x10 = false;
    int depth = 0; // 0: the smallest that holds the image exactly
    bool force = false;
    unsigned jobs = 0; // 0: one per core
};

// Returns the exit status: 0, 1 when a conversion failed, 2 for a
// command line that cannot be carried out.
int runConvert(const xwdhost::FilterLibrary& filter, const ConvertCommandOptions& options);

#endif // XWD_TOOL_CONVERT_COMMAND_H
