// tool_runner.h: running the built xwdconv as a person would, and
// measuring what it cost.
#ifndef XWD_TESTS_TOOL_RUNNER_H
#define XWD_TESTS_TOOL_RUNNER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string out;
    std::string err;
    long peakKiB = 0;    // the child's largest resident set
    size_t fedBytes = 0; // bytes the program took of a piped standard input
};

// How the program's standard streams are connected. By default standard
// input reads /dev/null and standard output goes to a file.
struct ToolStreams {
    std::string inputFile; // standard input redirected from this file
    std::string inputPipe; // or fed through a pipe from this file (/dev/zero too)
    size_t pipeLimit = static_cast<size_t>(-1);   // feed no more than this, then
    bool killAfterFeed = false;                   // ... SIGKILL the program a moment later
    bool outputPipe = false;                      // standard output is a pipe the test reads
    size_t outputLimit = static_cast<size_t>(-1); // read no more, then close it
    std::string program;                          // instead of xwdconv (run with /bin/sh -c)
    std::vector<std::string> environment;         // NAME=value added for the program
    // Run on a thread of the test while the program runs, given its id.
    std::function<void(int pid)> whileRunning;
};

// The bytes a running process has read so far (read, pread and the like);
// -1 once it has ended.
long long bytesReadBy(int pid);

// Runs xwdconv with `arguments`, standard input closed, standard output
// and error captured.
ToolRun runTool(const std::vector<std::string>& arguments);
// The same with the streams connected as `streams` says.
ToolRun runTool(const std::vector<std::string>& arguments, const ToolStreams& streams);

// The file's bytes.
std::string readBytes(const std::string& path);

// A fresh, empty folder for one test, removed with the process.
std::string freshFolder(const std::string& name);

bool fileExists(const std::string& path);
std::vector<std::string> folderEntries(const std::string& folder);

} // namespace tooltest

#endif // XWD_TESTS_TOOL_RUNNER_H
