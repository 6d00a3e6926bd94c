#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "session/UConvertOutputer.h"
#include "session/ui/UGUIProgressMonitor.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace qm {

// Drives the convert page: bar, labels and output memo through its monitor;
// every line also goes to the run's log file when one is set. Only on the GUI
// thread: a run on a worker reports to it through a TQueuedConvertOutputer.
class TProgressConvertOutputer : public TConvertOutputer {
    QM_CLASS(TProgressConvertOutputer)
public:
    TProgressConvertOutputer();
    ~TProgressConvertOutputer() override;

    void SetControls(QProgressBar* bar, QLabel* statusLabel, QLabel* titleLabel, QLabel* percentLabel,
                     QPlainTextEdit* memo);
    // 1 below 100 rows, 10 below 1000, 100 below 10000, else a hundredth
    // rounded up; at most MaxRedrawStep. -1 gives 1.
    void SetRedrawStep(std::int64_t total);

    // Clears the memo and the displays.
    void Reset() override;
    // A line of the memo (CR LF inside gives several), then the log file.
    void Output(const std::string& text) override;
    void HandleError(TConvertStatus* status) override;
    void HandleNotify(TConvertStatus*) override {}
    void HandleStart(TConvertStatus* status) override;
    // The bar ends at the rows the run went through, converted or rejected; the
    // title says "Error, please see log." only for a failure that was neither a
    // rejected row nor the user's Stop.
    void HandleEnd(TConvertStatus* status) override;
    void HandleProgress(TConvertStatus* status) override;

    std::unique_ptr<TGUIProgressMonitor> Monitor;
    QPlainTextEdit* OutputMemo = nullptr;  // the page's, may be absent
    // The user stopped the run: its end is no error, whatever the run kept.
    bool UserStopped = false;
};

}  // namespace qm
