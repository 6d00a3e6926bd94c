#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/UProgressMonitor.h"

class QLabel;
class QProgressBar;

namespace qm {

// The progress monitor of a page: a bar, a status label, a title label and
// a percent label. A position is drawn when it is a multiple of Step or has
// reached the next multiple since the last one drawn, so a monitor that is
// told positions at any rate redraws at most once per Step. Totals beyond
// the bar's range are scaled onto it. Only on the GUI thread: work on a
// worker reports to it through a TQueuedProgressMonitor.
class TGUIProgressMonitor : public TProgressMonitor {
public:
    // Also: a blue title, hints on the title and status, "records", Reset.
    void SetControls(QProgressBar* bar, QLabel* statusLabel, QLabel* titleLabel, QLabel* percentLabel);
    // The status text, four blanks and the text.
    void AppendStatus(const std::string& text);

    // -1: unknown; the bar then grows with the position.
    void SetTotal(std::int64_t total) override;
    // "<pos> records / <total> records    Elapsed: hh:mm:ss    Remaining: hh:mm:ss"
    // and the percent ("> <pos>" as the total when it is not known).
    void Progress(std::int64_t position) override;
    // The bar at the position (full when the total was unknown), and the percent.
    void Done(std::int64_t position) override;
    void Reset() override;
    void SetTitle(const std::string& title) override;
    void SetStatus(const std::string& status) override;
    void SetBarPosition(std::int64_t position);

    QProgressBar* Bar = nullptr;  // the page's; not owned
    QLabel* StatusLabel = nullptr;
    QLabel* TitleLabel = nullptr;
    QLabel* PercentLabel = nullptr;
    std::int64_t Total = 0;
    bool TotalUnknown = false;
    // Where elapsed time is read from: StartTime's clock, unless a test fixes it.
    std::function<double()> Clock = &TProgressMonitor::TickCount;

private:
    void SetBarMaximum(std::int64_t maximum);
    void ShowPercent(std::int64_t position);

    std::int64_t barMaximum_ = 0;  // unscaled
    std::int64_t scale_ = 1;       // bar units per displayed unit
    std::int64_t lastDrawn_ = -1;  // the position drawn last, -1 for none
};

}  // namespace qm
