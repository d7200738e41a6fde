// tool_runner.h: running the built xwdconv as a person would, and
// measuring what it cost.
#ifndef XWD_TESTS_TOOL_RUNNER_H
#define XWD_TESTS_TOOL_RUNNER_H

#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string out;
    std::string err;
    long peakKiB = 0; // the child's largest resident set
};

// Runs xwdconv with `arguments`, standard input closed, standard output
// and error captured.
ToolRun runTool(const std::vector<std::string>& arguments);

// A fresh, empty folder for one test, removed with the process.
std::string freshFolder(const std::string& name);

bool fileExists(const std::string& path);
std::vector<std::string> folderEntries(const std::string& folder);

} // namespace tooltest

#endif // XWD_TESTS_TOOL_RUNNER_H
