/*
 * Runs a program in a forked child with its standard streams wired to files or pipes, and gathers
 * its output, exit code and peak memory. runTool opens the descriptors and forks; the child
 * becomes the program in execTool, while the parent feeds input on one thread, runs the caller's
 * callback on another and drains the output pipe itself before reaping the child. Captured streams
 * go to numbered files in one scratch folder per process, which freshFolder shares.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace tooltest {

namespace {

// A pipe whose ends close when the child execs the tool. Without one the
// run would feed or read a descriptor that is not there: the test stops.
void makePipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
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
        // The error_code form keeps a failed removal from throwing out of a destructor, which
        // would end the process.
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

// Where the child's standard streams come from and go to.
struct ChildStreams {
    int input = -1;
    int output = -1;
    int error = -1;
};

[[noreturn]] void execTool(const std::vector<std::string>& arguments, const ToolStreams& streams,
                           const ChildStreams& ends) {
    // The copies made by dup2 lack close-on-exec, so 0, 1 and 2 survive execv while the
    // descriptors they came from close.
    dup2(ends.input, 0);
    dup2(ends.output, 1);
    dup2(ends.error, 2);
    for (const std::string& setting : streams.environment) {
        // putenv keeps the pointer it is given, so each setting needs a copy of its own that stays
        // allocated until execv.
        putenv(strdup(setting.c_str()));
    }
    std::vector<std::string> words;
    std::string program = XWDCONV_PATH;
    if (!streams.program.empty()) {
        program = "/bin/sh";
        words = {"sh", "-c", streams.program};
    } else {
        words.push_back(program);
        words.insert(words.end(), arguments.begin(), arguments.end());
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        // These pointers reach into `words`, which must not change from here until execv.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips static destructors; a plain exit here could
    // delete the scratch folder the parent still uses.
    _exit(127);
}

// Feeds `path` into `pipeEnd` until the limit, the end of the file or the
// reader's leaving; returns the bytes the reader took.
size_t feedPipe(const std::string& path, int pipeEnd, const ToolStreams& streams, pid_t child) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(size_t{64} * 1024);
    size_t fed = 0;
    while (fed < streams.pipeLimit && in) {
        // With a limit of 100000 the first read asks for 65536 bytes and the second for 34464. A
        // short read at the end of the file still has its bytes written before the loop stops.
        in.read(chunk.data(),
                static_cast<std::streamsize>(std::min(chunk.size(), streams.pipeLimit - fed)));
        const size_t got = static_cast<size_t>(in.gcount());
        size_t written = 0;
        while (written < got) {
            const ssize_t moved = write(pipeEnd, chunk.data() + written, got - written);
            if (moved <= 0) {
                return fed + written; // the program closed its end
            }
            written += static_cast<size_t>(moved);
        }
        fed += got;
    }
    // The write end stays open through the wait, since runTool closes it only after this returns,
    // so the program meets the signal before any end of input. An early return above skips the
    // kill.
    if (streams.killAfterFeed) {
        usleep(300 * 1000); // let the program work through what it has
        kill(child, SIGKILL);
    }
    return fed;
}

// Reads the pipe until its end or the limit, then closes it.
std::string drainPipe(int pipeEnd, size_t limit) {
    std::string bytes;
    std::vector<char> chunk(size_t{64} * 1024);
    while (bytes.size() < limit) {
        const ssize_t moved =
            read(pipeEnd, chunk.data(), std::min(chunk.size(), limit - bytes.size()));
        if (moved <= 0) {
            break;
        }
        bytes.append(chunk.data(), static_cast<size_t>(moved));
    }
    // When the limit stopped the loop, a program still writing now gets EPIPE: the ignored SIGPIPE
    // set in runTool is inherited through exec.
    close(pipeEnd);
    return bytes;
}

} // namespace

std::string readBytes(const std::string& path) {
    return slurp(path);
}

ToolRun runTool(const std::vector<std::string>& arguments) {
    return runTool(arguments, ToolStreams{});
}

ToolRun runTool(const std::vector<std::string>& arguments, const ToolStreams& streams) {
    // A program that leaves early must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // Atomic, so that runs started from several threads get different file names.
    static std::atomic<int> counter{0};
    const std::string stem = (scratchRoot() / ("run" + std::to_string(++counter))).string();
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    ChildStreams ends;
    if (!streams.inputPipe.empty()) {
        makePipe(inputPipe);
        ends.input = inputPipe[0];
    } else {
        const std::string input = streams.inputFile.empty() ? "/dev/null" : streams.inputFile;
        ends.input = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (streams.outputPipe) {
        makePipe(outputPipe);
        ends.output = outputPipe[1];
    } else {
        ends.output = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ends.error = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = fork();
    if (child == 0) {
        execTool(arguments, streams, ends);
    }
    // The parent must drop its copies of the child's ends. An open write end would keep drainPipe
    // from ever seeing the end, and an open read end would leave feedPipe blocked on a full pipe
    // after the program has gone.
    close(ends.input);
    close(ends.output);
    close(ends.error);
    ToolRun run;
    std::thread feeder;
    if (inputPipe[1] >= 0) {
        // Feeding needs its own thread: with both pipes full, the program and a single-threaded
        // parent would wait for each other forever.
        feeder = std::thread([&] {
            run.fedBytes = feedPipe(streams.inputPipe, inputPipe[1], streams, child);
            close(inputPipe[1]);
        });
    }
    std::thread watcher;
    if (streams.whileRunning && child > 0) {
        // The callback has to return by itself once the program is gone, because the join below
        // waits for it.
        watcher = std::thread([&streams, child] { streams.whileRunning(child); });
    }
    // Drained before the wait, as a program blocked on a full output pipe would never exit.
    if (outputPipe[0] >= 0) {
        run.out = drainPipe(outputPipe[0], streams.outputLimit);
    }
    int status = 0;
    struct rusage usage {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKiB = usage.ru_maxrss; // kilobytes on Linux
    }
    // The feeder writes into `run`, so it must finish before `run` is returned.
    if (feeder.joinable()) {
        feeder.join();
    }
    if (watcher.joinable()) {
        watcher.join();
    }
    if (outputPipe[0] < 0) {
        run.out = slurp(outPath);
    }
    run.err = slurp(errPath);
    return run;
}

long long bytesReadBy(int pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string field;
    // pid, (name), state: a process that has ended is a zombie until reaped.
    if (!(stat >> field >> field >> field) || field == "Z") {
        return -1;
    }
    std::ifstream io(proc + "/io");
    std::string name;
    long long value = 0;
    // The file holds pairs such as "rchar: 4096", read as a name and a number.
    while (io >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    return -1;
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
    // Directory order is unspecified; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tooltest
