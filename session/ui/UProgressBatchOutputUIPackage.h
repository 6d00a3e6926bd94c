#pragma once
#include "session/ui/UPartUIPackage.h"

class QLabel;
class QProgressBar;

namespace qm {

// The per-item progress bar of the convert page of sessions with several items.
class TProgressBatchOutputUIPackage : public TPartUIPackage {
    QM_CLASS(TProgressBatchOutputUIPackage)
public:
    void BindControls(QWidget* form) override;

    QProgressBar* BatchBar = nullptr;       // "pbBatch"
    QLabel* BatchMessageLabel = nullptr;    // "lblBatchMessage"
    QLabel* BatchNotifyLabel = nullptr;     // "lblBatchNotify"
    QLabel* BatchPercentLabel = nullptr;    // "lblBatchPercent"
};

}  // namespace qm
