// file_size_limit.h: lowers this process's file-size limit for one scope,
// so that tests can make a write fail part way through a file on any disk.
// A write that crosses the limit then fails and reports it (the signal the
// system would send is ignored meanwhile).
#ifndef XWD_TESTS_FILE_SIZE_LIMIT_H
#define XWD_TESTS_FILE_SIZE_LIMIT_H

#include <signal.h>
#include <sys/resource.h>

namespace xwdtest {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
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

} // namespace xwdtest

#endif // XWD_TESTS_FILE_SIZE_LIMIT_H
