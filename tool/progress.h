// progress.h: how a batch tells a person where it is.
//
// On a terminal, one line that redraws itself: a bar, the counts and the
// rate. Elsewhere (a log, a pipe), one plain line per file, so the record
// reads well afterwards.
#ifndef XWD_TOOL_PROGRESS_H
#define XWD_TOOL_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>

class Progress {
  public:
    Progress(std::ostream& out, size_t total, bool terminal);

    // A file is done; `error` is empty when it succeeded. Thread-safe.
    void fileDone(const std::string& input, const std::string& output, const std::string& error);
    // Ends the bar's line, if there is one.
    void finish();

    size_t succeeded() const { return done_ - failed_; }
    size_t failed() const { return failed_; }
    double seconds() const;

  private:
    void drawBar();

    std::ostream& out_;
    size_t total_;
    bool terminal_;
    size_t done_ = 0;
    size_t failed_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
    std::mutex lock_;
};

#endif // XWD_TOOL_PROGRESS_H
