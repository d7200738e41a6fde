/*
 * Reports a batch's progress from fileDone(), which counts each finished file under the lock and
 * then writes a plain line or, on a terminal, redraws a bar in place. Redraws wait for the
 * interval to pass, except after a failure and for the last file. finish() draws the final state
 * and ends the bar's line.
 */
#include "progress.h"

#include <iomanip>
#include <ostream>
#include <sstream>

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

} // namespace

// lastDrawn_ starts one interval back so that the first finished file draws the bar at once.
Progress::Progress(std::ostream& out, size_t total, bool terminal)
    : out_(out), total_(total), terminal_(terminal), start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_ - kRedrawInterval) {}

double Progress::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Callers hold lock_, as this reads the counts and sets lastDrawn_.
void Progress::drawBar() {
    // Whole cells only: 7 of 20 files gives 7 * 30 / 20 = 10 filled and 20 dots. An empty batch
    // shows a full bar instead of dividing by zero.
    const size_t filled = total_ == 0 ? kBarWidth : done_ * kBarWidth / total_;
    const double elapsed = seconds();
    std::ostringstream line;
    // The carriage return overwrites the old bar, and the closing escape clears what a longer line
    // left behind.
    line << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, '.') << "] "
         << done_ << "/" << total_ << " done, " << failed_ << " failed, " << std::fixed
         << std::setprecision(1) << (elapsed > 0 ? static_cast<double>(done_) / elapsed : 0.0)
         << " files/s\x1b[K";
    out_ << line.str() << std::flush;
    lastDrawn_ = std::chrono::steady_clock::now();
}

void Progress::fileDone(const std::string& input, const std::string& output,
                        const std::string& error) {
    const std::lock_guard<std::mutex> guard(lock_);
    ++done_;
    if (!error.empty()) {
        ++failed_;
    }
    if (!terminal_) {
        out_ << "[" << done_ << "/" << total_ << "] "
             << (error.empty() ? "converted " + input + " -> " + output
                               : "FAILED " + input + ": " + error)
             << '\n';
        return;
    }
    if (!error.empty()) {
        // The failure goes above the bar, which is drawn again below it.
        out_ << "\r\x1b[Kfailed " << input << ": " << error << '\n';
    }
    if (!error.empty() || done_ == total_ ||
        std::chrono::steady_clock::now() - lastDrawn_ >= kRedrawInterval) {
        drawBar();
    }
}

void Progress::finish() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (terminal_) {
        drawBar();
        out_ << '\n';
    }
}
