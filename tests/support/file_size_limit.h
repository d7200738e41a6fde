// file_size_limit.h: lowers this process's file-size limit for one scope,
// so that tests can make a write fail part way through a file on any disk.
// A write that crosses the limit then fails and reports it (the signal the
// system would send is ignored meanwhile).
//
// Windows has no file-size limit for a process. There the class sets
// nothing, kAvailable is false, and tests that need the limit skip; the
// fault walk (tests/hardening) fails and shortens each write there instead.
#ifndef XWD_TESTS_FILE_SIZE_LIMIT_H
#define XWD_TESTS_FILE_SIZE_LIMIT_H

#include <stdint.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace xwdtest {

#ifdef _WIN32

class FileSizeLimit {
  public:
    static constexpr bool kAvailable = false;
    static constexpr const char* kMissing =
        "Windows has no file-size limit for a process; the fault walk shortens writes instead";

    explicit FileSizeLimit(uint64_t bytes) { (void)bytes; }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return false; }
};

#else

class FileSizeLimit {
  public:
    static constexpr bool kAvailable = true;
    static constexpr const char* kMissing = "";

    explicit FileSizeLimit(uint64_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        signal(SIGXFSZ, SIG_IGN);
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, SIG_DFL);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

  private:
    rlimit saved_{};
    bool set_ = false;
};

#endif

} // namespace xwdtest

#endif // XWD_TESTS_FILE_SIZE_LIMIT_H
