// test_pipe.h: a pipe whose write end a test hands to the kernel as an
// attached stream, and whose contents it reads back once every writer has
// gone. The ends are what the kernel takes as a stream on each platform: a
// file descriptor, or on Windows a HANDLE.
#ifndef XWD_TESTS_TEST_PIPE_H
#define XWD_TESTS_TEST_PIPE_H

#include <stdint.h>

#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace xwdtest {

class TestPipe {
  public:
#ifdef _WIN32
    TestPipe() {
        made_ = CreatePipe(&read_, &write_, nullptr, 0) != 0;
    }
    ~TestPipe() {
        closeWriteEnd();
        if (made_) {
            CloseHandle(read_);
        }
    }
    intptr_t writeEnd() const {
        return reinterpret_cast<intptr_t>(write_);
    }
#else
    TestPipe() {
        int ends[2];
        made_ = pipe2(ends, O_CLOEXEC) == 0;
        if (made_) {
            read_ = ends[0];
            write_ = ends[1];
        }
    }
    ~TestPipe() {
        closeWriteEnd();
        if (made_) {
            close(read_);
        }
    }
    intptr_t writeEnd() const {
        return write_;
    }
#endif
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    bool made() const {
        return made_;
    }

    // Everything written, once this end too is closed; the other writers
    // must have closed theirs.
    std::string drain() {
        closeWriteEnd();
        std::string bytes;
        char chunk[256];
        size_t moved = 0;
        while (made_ && (moved = readSome(chunk, sizeof chunk)) > 0) {
            bytes.append(chunk, moved);
        }
        return bytes;
    }

  private:
#ifdef _WIN32
    void closeWriteEnd() {
        if (made_ && open_) {
            CloseHandle(write_);
        }
        open_ = false;
    }
    // 0 at the end: ReadFile fails once no writer is left.
    size_t readSome(char* buffer, size_t size) {
        DWORD moved = 0;
        return ReadFile(read_, buffer, static_cast<DWORD>(size), &moved, nullptr) != 0 ? moved : 0;
    }
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
#else
    void closeWriteEnd() {
        if (made_ && open_) {
            close(write_);
        }
        open_ = false;
    }
    size_t readSome(char* buffer, size_t size) {
        const ssize_t moved = read(read_, buffer, size);
        return moved > 0 ? static_cast<size_t>(moved) : 0;
    }
    int read_ = -1;
    int write_ = -1;
#endif
    bool made_ = false;
    bool open_ = true;
};

} // namespace xwdtest

#endif // XWD_TESTS_TEST_PIPE_H
