/*
 * Keeps one progress line up to date on a file descriptor and mixes it with ordinary lines of
 * text. Progress draws the line and sets shown_. Erase, which WriteLine, Done and Reset run first,
 * writes only when that flag is set, so output that never had a progress line gets no escape
 * codes. Everything printed passes through Write.
 */
#include "foundation/UConsoleProgressMonitor.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

#include "foundation/UTimeUtil.h"

namespace qm {

namespace {

// Back to the line's start, and clear to its end.
constexpr std::string_view kEraseLine = "\r\x1b[K";

}  // namespace

TConsoleProgressMonitor::TConsoleProgressMonitor(int fd, bool showProgress)
    : fd_(fd), showProgress_(showProgress) {
    UnitWord = "records";
}

std::unique_ptr<TConsoleProgressMonitor> TConsoleProgressMonitor::ForStderr() {
    return std::make_unique<TConsoleProgressMonitor>(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
}

void TConsoleProgressMonitor::SetTotal(std::int64_t total) {
    total_ = total;
    // Lets the next Progress draw at once, however recent the last drawing was, so a new total
    // shows without delay.
    drawnOnce_ = false;
}

void TConsoleProgressMonitor::Progress(std::int64_t position) {
    if (!showProgress_) return;
    const double now = Clock();
    if (drawnOnce_ && now - lastDrawn_ < MinRedrawMs) return;
    drawnOnce_ = true;
    lastDrawn_ = now;
    std::string text = ProgressText(position, now - StartTime);
    // The last column stays free: at width 80, a text of 80 bytes or more is cut to 79. A width of
    // 0, meaning unknown, leaves the text whole.
    if (const int width = Width(); width > 1 && text.size() >= static_cast<std::size_t>(width))
        text.resize(static_cast<std::size_t>(width - 1));  // a wrapped line could not be rewritten
    std::string line(kEraseLine);
    line += text;
    Write(line);
    shown_ = true;
}

void TConsoleProgressMonitor::Done(std::int64_t) {
    Erase();
}

void TConsoleProgressMonitor::Reset() {
    Erase();
    drawnOnce_ = false;
}

void TConsoleProgressMonitor::WriteLine(std::string_view text) {
    Erase();
    std::string line = Prefix;
    line.reserve(Prefix.size() + text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays in the line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += text[i];
    }
    line += '\n';
    Write(line);
}

std::string TConsoleProgressMonitor::ProgressText(std::int64_t position, double elapsedMs) const {
    const std::string& unit = UnitWord;
    const bool known = total_ >= 0;
    std::string text = std::to_string(position) + " / " + (known ? "" : "> ") +
                       std::to_string(known ? total_ : position) + " " + unit;
    if (known && total_ > 0) {
        // Rounds down, so 199 of 200 gives 99, and a position beyond the total stays at 100. A
        // total of 0 does not get here, which rules out a division by zero.
        const std::int64_t percent = position >= total_ ? 100 : position * 100 / total_;
        text += "  " + std::to_string(percent) + " %";
    }
    // Under one millisecond the rate is 0 instead of a division by almost nothing; 50 records in
    // 2000 ms give 25.
    const auto rate = elapsedMs >= 1 ? static_cast<std::int64_t>(static_cast<double>(position) * 1000 / elapsedMs) : 0;
    text += "  " + std::to_string(rate) + " " + unit + "/s";
    text += "  elapsed " + UTimeUtil::FormatElapsed(static_cast<std::int64_t>(elapsedMs), false);
    if (known && total_ > 0 && position > 0)
        text += "  remaining " +
                UTimeUtil::FormatElapsed(
                    static_cast<std::int64_t>(UTimeUtil::EstimateRemaining(elapsedMs, position, total_)), false);
    return text;
}

void TConsoleProgressMonitor::Erase() {
    if (!shown_) return;
    shown_ = false;
    Write(kEraseLine);
}

void TConsoleProgressMonitor::Write(std::string_view data) const {
    while (!data.empty()) {
        // A write may take only part of the data, so the loop goes on with the rest; one
        // interrupted by a signal is repeated with the same bytes.
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // EPIPE and the like: nobody reads the console any more
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

int TConsoleProgressMonitor::Width() const {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace qm
