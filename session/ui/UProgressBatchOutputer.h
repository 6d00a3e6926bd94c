#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "session/UBatchOutputer.h"
#include "session/ui/UGUIProgressMonitor.h"

class QLabel;
class QProgressBar;

namespace qm {

// The per-item progress bar of a run of several items: it moves once per
// item that did not fail, when the item's destination is known.
class TProgressBatchOutputer : public TBatchOutputer {
    QM_CLASS(TProgressBatchOutputer)
public:
    TProgressBatchOutputer();
    ~TProgressBatchOutputer() override;

    // The monitor counts in unitWord ("tables", "files"), every item drawn.
    void SetControls(QProgressBar* bar, QLabel* statusLabel, QLabel* titleLabel, QLabel* percentLabel,
                     const std::string& unitWord);
    void SetItemSource(const std::string& name) override;
    void SetItemStatus(const std::string& rating) override;
    void SetItemRecords(std::int64_t count) override;
    void SetItemDest(const std::string& name) override;
    void Start() override;
    void SetItemCount(std::int64_t count) override;
    // "Total Records: <n>" after the status.
    void Finish(std::int64_t totalRecords) override;
    void Notify(const std::string& text) override { Monitor->SetTitle(text); }
    void Refresh();

    std::string Source;
    std::string Dest;
    std::int64_t Done = 0;
    std::int64_t Records = 0;
    std::int64_t ItemTotal = 0;
    std::unique_ptr<TGUIProgressMonitor> Monitor;
};

}  // namespace qm
