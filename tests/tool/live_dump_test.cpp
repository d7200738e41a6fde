// A screen dump as people make one: `xwd -root -silent | xwdconv convert -
// shot.png` on a display of the test's own (an Xvfb it starts and stops),
// the PNG checked pixel by pixel against libX11's reading of the very dump
// that went through the pipe.
#include "png_fixtures.h"
#include "tool_runner.h"
#include "x11_oracle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

bool onPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process that is stopped, by its id, when this object goes. Its
// error output goes to `errorLog` when one is named.
class Child {
  public:
    explicit Child(std::vector<std::string> words, int keepOpen = -1,
                   const std::string& errorLog = "")
        : pid_(fork()) {
        if (pid_ == 0) {
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, 0);
            dup2(quiet, 1);
            const int errors = errorLog.empty()
                                   ? quiet
                                   : open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(errors >= 0 ? errors : quiet, 2);
            if (keepOpen >= 0) {
                fcntl(keepOpen, F_SETFD, 0);
            }
            std::vector<char*> argv;
            argv.reserve(words.size() + 1);
            for (std::string& word : words) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True once the process has ended (it is then waited for): `status` is
    // its exit status, or minus the signal that ended it.
    bool ended(int* status) {
        int raw = 0;
        if (pid_ > 0 && waitpid(pid_, &raw, WNOHANG) == pid_) {
            pid_ = -1;
            *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
            return true;
        }
        return pid_ <= 0;
    }

  private:
    pid_t pid_;
};

// Xvfb chooses a free display itself and says which (-displayfd), so no
// other server's display is ever touched.
class VirtualDisplay {
  public:
    VirtualDisplay() : ends_(makePipe()), server_(command(ends_[1]), ends_[1]) {
        close(ends_[1]);
        std::string number;
        char c = 0;
        while (read(ends_[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(ends_[0]);
        name_ = number.empty() ? "" : ":" + number;
    }
    const std::string& name() const { return name_; }

  private:
    static std::array<int, 2> makePipe() {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            ends = {-1, -1};
        }
        return ends;
    }
    static std::vector<std::string> command(int displayFd) {
        return {"Xvfb",      "-displayfd", std::to_string(displayFd),
                "-screen",   "0",          "320x240x24",
                "-nolisten", "tcp",        "-retro"};
    }

    std::array<int, 2> ends_;
    Child server_;
    std::string name_;
};

size_t distinctValues(const xwdoracle::PixelValues& pixels) {
    return std::set<uint32_t>(pixels.values.begin(), pixels.values.end()).size();
}

TEST(LiveDump, ThroughAPipeMatchesLibX11) {
    if (!onPath("Xvfb") || !onPath("xwd") || !onPath("xlogo")) {
        GTEST_SKIP() << "needs Xvfb, xwd and xlogo (packages xvfb and x11-apps)";
    }
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const std::string folder = tooltest::freshFolder("live_dump");
    // A coloured window on the stippled root, so the dump has colours.
    const std::vector<std::string> logoCommand{"xlogo",   "-display",  display.name(),
                                               "-fg",     "red",       "-bg",
                                               "#3080c0", "-geometry", "120x90+20+30"};
    const std::string logoLog = folder + "/xlogo.log";
    auto logo = std::make_unique<Child>(logoCommand, -1, logoLog);
    int logoStatus = 0;
    int logoStarts = 1;
    const std::string dump = folder + "/dump.xwd";
    const std::string shot = folder + "/shot.png";
    tooltest::ToolStreams pipeline;
    pipeline.program = "xwd -root -silent -display " + display.name() + " | tee " + dump + " | " +
                       XWDCONV_PATH + " convert --force - " + shot;

    xwdoracle::Dump parsed;
    xwdoracle::PixelValues oracle;
    // xlogo maps its window when it gets the processor: on a busy machine
    // (the suite runs in parallel) that can take seconds, so the wait is
    // bounded by time rather than by a count of dumps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const tooltest::ToolRun run = tooltest::runTool({}, pipeline);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string bytes = tooltest::readBytes(dump);
        ASSERT_EQ(xwdoracle::parseDump(xwdoracle::Bytes(bytes.begin(), bytes.end()), &parsed), "");
        ASSERT_EQ(xwdoracle::readPixels(parsed, &oracle), "");
        if (distinctValues(oracle) > 2) {
            break; // the logo is on the screen
        }
        // xlogo is the test's scenery, not what it tests: one that ended
        // (its log says why) is started again, a few times at most.
        if (logo->ended(&logoStatus) && logoStarts < 5) {
            logo = std::make_unique<Child>(logoCommand, -1, logoLog);
            ++logoStarts;
        }
        usleep(100 * 1000);
    }
    EXPECT_GT(distinctValues(oracle), 2u)
        << "the logo never appeared; xlogo started " << logoStarts << " time(s), last status "
        << logoStatus << ", its messages: " << tooltest::readBytes(logoLog);

    const tooltest::RgbImage image = tooltest::readPng(shot);
    ASSERT_EQ(image.width, oracle.width);
    ASSERT_EQ(image.height, oracle.height);
    size_t mismatches = 0;
    for (uint32_t y = 0; y < oracle.height; ++y) {
        for (uint32_t x = 0; x < oracle.width; ++x) {
            const std::array<uint8_t, 3> bgr = xwdoracle::hostColour(parsed, oracle.at(x, y));
            const uint8_t* rgb = &image.pixels[(uint64_t{y} * image.width + x) * 3];
            for (int channel = 0; channel < 3; ++channel) {
                mismatches += std::abs(int{rgb[channel]} - int{bgr[2 - channel]}) > 1 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
