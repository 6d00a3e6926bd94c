/*
 * Turns position reports into a bar, a status line and a percentage, on controls that may each be
 * absent. SetControls comes first, then SetTotal, the Progress calls and Done; Progress drops
 * positions too close to the last one drawn. Positions and totals stay in 64 bits and are divided
 * by a shared scale only when handed to the bar, whose range is int.
 */
#include "session/ui/UGUIProgressMonitor.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "foundation/UTimeUtil.h"
#include "foundation/ui/UQtText.h"

namespace qm {

namespace {

void Show(QLabel* label, const std::string& text, bool hint) {
    if (!label) return;
    label->setText(ToQ(text));
    if (hint) label->setToolTip(ToQ(text));
}

}  // namespace

void TGUIProgressMonitor::SetControls(QProgressBar* bar, QLabel* statusLabel, QLabel* titleLabel,
                                      QLabel* percentLabel) {
    Bar = bar;
    StatusLabel = statusLabel;
    TitleLabel = titleLabel;
    PercentLabel = percentLabel;
    if (TitleLabel) {
        QPalette palette = TitleLabel->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        TitleLabel->setPalette(palette);
    }
    UnitWord = "records";
    Reset();
}

void TGUIProgressMonitor::AppendStatus(const std::string& text) {
    SetStatus((StatusLabel ? FromQ(StatusLabel->text()) : std::string()) + "    " + text);
}

void TGUIProgressMonitor::SetTotal(std::int64_t total) {
    TotalUnknown = total == -1;
    SetBarMaximum(TotalUnknown ? 0 : total);
    Total = total;
    // Forgets the last drawn position, so a run with a new total is throttled from its start.
    lastDrawn_ = -1;
}

void TGUIProgressMonitor::SetBarMaximum(std::int64_t maximum) {
    barMaximum_ = std::max<std::int64_t>(0, maximum);
    constexpr std::int64_t range = std::numeric_limits<int>::max();
    // Rounded up so that the result fits an int: a maximum of 5,000,000,000 gives scale 3 and a
    // bar maximum of 1,666,666,666, where scale 2 would give 2,500,000,000 and overflow.
    scale_ = barMaximum_ > range ? (barMaximum_ + range - 1) / range : 1;
    if (Bar) Bar->setMaximum(static_cast<int>(barMaximum_ / scale_));
}

void TGUIProgressMonitor::SetBarPosition(std::int64_t position) {
    // One above the position, so the bar does not fill while the total is unknown; it must come
    // before the clamp, which uses the new maximum.
    if (TotalUnknown) SetBarMaximum(position + 1);
    position = std::clamp<std::int64_t>(position, 0, barMaximum_);
    if (!Bar) return;
    Bar->setValue(static_cast<int>(position / scale_));
}

// Divides by Total, so callers first check that it is above zero.
void TGUIProgressMonitor::ShowPercent(std::int64_t position) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f %%",
                  static_cast<double>(position) * 100.0 / static_cast<double>(Total));
    Show(PercentLabel, text, false);
}

void TGUIProgressMonitor::Progress(std::int64_t position) {
    if (Step == 0) Step = 1;
    // With Step 10 and 12 drawn last, next is 20: 15 is skipped, while 20 or a jump to 23 is
    // drawn. Step is a divisor here, hence the change from 0 to 1 above.
    const std::int64_t next = (lastDrawn_ / Step + 1) * Step;
    if (position % Step != 0 && position < next) return;
    lastDrawn_ = position;
    SetBarPosition(position);
    std::string totalText;
    if (Total <= 0) {
        totalText = "> " + std::to_string(position);
    } else {
        ShowPercent(position);
        totalText = std::to_string(Total);
    }
    const double elapsed = Clock() - StartTime;
    const double remaining = Total > 0 ? UTimeUtil::EstimateRemaining(elapsed, position, Total) : 0;
    SetStatus(std::to_string(position) + " " + UnitWord + " / " + totalText + " " + UnitWord +
              "    Elapsed: " + UTimeUtil::FormatElapsed(static_cast<std::int64_t>(elapsed), false) +
              "    Remaining: " + UTimeUtil::FormatElapsed(static_cast<std::int64_t>(remaining), false));
}

void TGUIProgressMonitor::Done(std::int64_t position) {
    SetBarPosition(position);
    // SetBarPosition has just set the maximum to position + 1; taking it back to position lets the
    // bar end full.
    if (TotalUnknown) SetBarMaximum(position);
    if (TotalUnknown && Bar) Bar->setValue(Bar->maximum());
    if (Total > 0) ShowPercent(position);
}

void TGUIProgressMonitor::Reset() {
    lastDrawn_ = -1;
    if (Bar) Bar->setValue(0);
    Show(StatusLabel, "", true);
    Show(PercentLabel, "", false);
    Show(TitleLabel, "", true);
}

void TGUIProgressMonitor::SetTitle(const std::string& title) { Show(TitleLabel, title, true); }

void TGUIProgressMonitor::SetStatus(const std::string& status) { Show(StatusLabel, status, true); }

}  // namespace qm
