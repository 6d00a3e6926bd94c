#pragma once
#include "session/ui/UPartUIPackage.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace qm {

// The progress display of the convert page.
class TOutputUIPackage : public TPartUIPackage {
    QM_CLASS(TOutputUIPackage)
public:
    void BindControls(QWidget* form) override;

    QProgressBar* ConvertBar = nullptr;   // "pbConvert"
    QLabel* MessageLabel = nullptr;       // "lblMessage"
    QLabel* NotifyLabel = nullptr;        // "lblNotify"
    QLabel* PercentLabel = nullptr;       // "lblPercent"
    QPlainTextEdit* OutputMemo = nullptr;  // "memOutput"
};

}  // namespace qm
