#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/UProgressMonitor.h"

namespace qm {

// The monitor of work without a window, on a console: lines of text (errors and end lines),
// and, when the console is a terminal, one progress line rewritten in place at most every
// MinRedrawMs and erased before any other text. Writes go straight to the file descriptor;
// a console that is gone (a closed pipe) is not an error of the work.
class TConsoleProgressMonitor : public TProgressMonitor {
public:
    // fd: where to write (not owned); showProgress: draw the progress line.
    TConsoleProgressMonitor(int fd, bool showProgress);
    // On stderr, with the progress line when stderr is a terminal.
    static std::unique_ptr<TConsoleProgressMonitor> ForStderr();

    // -1 when the total is not known.
    void SetTotal(std::int64_t total) override;
    // Redraws the progress line, unless it was drawn less than MinRedrawMs ago.
    void Progress(std::int64_t position) override;
    // The end lines tell the outcome: the progress line is erased.
    void Done(std::int64_t position) override;
    void Reset() override;
    void SetTitle(const std::string&) override {}
    void SetStatus(const std::string&) override {}

    // Prefix, the text and a line end, after erasing the progress line; CR LF inside becomes LF.
    void WriteLine(std::string_view text);
    // "<pos> / <total> records  <p> %  <rate> records/s  elapsed hh:mm:ss  remaining hh:mm:ss";
    // "> <pos>" as the total, and neither percent nor remaining time, when the total is not known;
    // no remaining time before the first record either.
    std::string ProgressText(std::int64_t position, double elapsedMs) const;

    bool ShowsProgress() const { return showProgress_; }

    // Put before every line ("quillmoor: ").
    std::string Prefix;
    double MinRedrawMs = 100;
    // Where times are read from: StartTime's clock, unless a test fixes it.
    std::function<double()> Clock = &TProgressMonitor::TickCount;

private:
    void Erase();
    void Write(std::string_view data) const;
    // The terminal's width in columns; 0 when not known.
    int Width() const;

    int fd_;
    bool showProgress_;
    std::int64_t total_ = -1;
    bool shown_ = false;       // a progress line is on the screen
    double lastDrawn_ = 0;     // Clock() when it was drawn
    bool drawnOnce_ = false;   // since the last SetTotal
};

}  // namespace qm
