#include "tool_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tooltest {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test process's scratch folder, removed when the process ends.
struct ScratchRoot {
    ScratchRoot() : path(fs::temp_directory_path() / ("xwdconv-test-" + std::to_string(getpid()))) {
        fs::create_directories(path);
    }
    ~ScratchRoot() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    fs::path path;
};

const fs::path& scratchRoot() {
    static const ScratchRoot root;
    return root.path;
}

[[noreturn]] void execTool(const std::vector<std::string>& arguments, const std::string& outPath,
                           const std::string& errPath) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string program = XWDCONV_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

} // namespace

ToolRun runTool(const std::vector<std::string>& arguments) {
    static int counter = 0;
    const std::string stem = (scratchRoot() / ("run" + std::to_string(++counter))).string();
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    const pid_t child = fork();
    if (child == 0) {
        execTool(arguments, outPath, errPath);
    }
    ToolRun run;
    int status = 0;
    struct rusage usage {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKiB = usage.ru_maxrss; // kilobytes on Linux
    }
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

std::string freshFolder(const std::string& name) {
    const fs::path folder = scratchRoot() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

bool fileExists(const std::string& path) {
    return fs::exists(path);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tooltest
