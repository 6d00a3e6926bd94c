/*
 * Shows one conversion on the convert page and passes its text lines on to the base class.
 * HandleStart sets up the monitor, HandleProgress moves the bar by converted rows, and HandleEnd
 * settles the bar, the closing line and the title. Errors and the closing line both go through
 * Output, which works with or without a memo.
 */
#include "session/ui/UProgressConvertOutputer.h"

#include <QPlainTextEdit>
#include <algorithm>

#include "foundation/UDataApp.h"
#include "foundation/UTimeUtil.h"
#include "foundation/ui/UQtText.h"

namespace qm {

TProgressConvertOutputer::TProgressConvertOutputer() : Monitor(std::make_unique<TGUIProgressMonitor>()) {}

TProgressConvertOutputer::~TProgressConvertOutputer() = default;

void TProgressConvertOutputer::SetControls(QProgressBar* bar, QLabel* statusLabel, QLabel* titleLabel,
                                           QLabel* percentLabel, QPlainTextEdit* memo) {
    Monitor->SetControls(bar, statusLabel, titleLabel, percentLabel);
    OutputMemo = memo;
}

void TProgressConvertOutputer::SetRedrawStep(std::int64_t total) {
    std::int64_t step;
    // For example, 500 rows give 10 and 25050 give (25050 + 99) / 100 = 251, before the cap below.
    if (total < 100)
        step = 1;
    else if (total < 1000)
        step = 10;
    else if (total < 10000)
        step = 100;
    else
        step = (total + 99) / 100;
    // The inner max keeps the step at 1 or more even if MaxRedrawStep is zero or negative. Capping
    // before the cast also keeps a huge total within 32 bits.
    step = std::min<std::int64_t>(step, std::max<std::int32_t>(1, MaxRedrawStep));
    Monitor->SetStep(static_cast<std::int32_t>(step));
}

void TProgressConvertOutputer::Reset() {
    if (OutputMemo) OutputMemo->clear();
    Monitor->Reset();
}

void TProgressConvertOutputer::Output(const std::string& text) {
    if (OutputMemo) {
        QString lines = ToQ(text);
        // Changes the memo's copy only; the base class gets the text as it came.
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        OutputMemo->appendPlainText(lines);
    }
    TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::HandleError(TConvertStatus* status) { Output(status->ErrorMessage); }

void TProgressConvertOutputer::HandleStart(TConvertStatus* status) {
    Monitor->StartTime = Monitor->Clock();
    Monitor->SetTotal(status->Total);
    SetRedrawStep(status->Total);
    // Comes last, so the first draw uses this run's start time, total and step.
    Monitor->Progress(0);
}

void TProgressConvertOutputer::HandleProgress(TConvertStatus* status) { Monitor->Progress(status->Converted); }

void TProgressConvertOutputer::HandleEnd(TConvertStatus* status) {
    // Set again, since the total may differ from the one HandleStart saw.
    Monitor->SetTotal(status->Total);
    // Rejected rows were gone through too: a run that read every row ends the bar.
    std::int64_t done = status->Converted + status->Errors;
    // A negative total sets no limit. With a total of 100, 97 converted and 3 rejected rows end
    // the bar at 100.
    if (status->Total >= 0) done = std::min(done, status->Total);
    Monitor->Done(done);
    std::string line = std::to_string(status->Converted) + " " + Monitor->UnitWord +
                       ",    Elapsed: " + UTimeUtil::FormatElapsed(static_cast<std::int64_t>(status->Elapsed()), true);
    if (!status->SourceDescription.empty() && !status->DestDescription.empty())
        line += ".    " + status->SourceDescription + ",    " + status->DestDescription;
    line += ".    ";
    if (status->Errors > 0) line += std::to_string(status->Errors) + " rows can not convert.";
    Monitor->SetStatus(line);
    Output(line);
    // Rejected rows are already counted in the closing line, and a stop by the user is no failure,
    // so neither gets the error title even when an error message is set.
    const bool failed = !status->ErrorMessage.empty() && status->Errors == 0 && !UserStopped;
    std::string title = failed ? "Error, please see log.    " : "";
    title += status->Message;
    // With no failure and no message, the title already shown stays.
    if (!title.empty()) Monitor->SetTitle(title);
}

}  // namespace qm
