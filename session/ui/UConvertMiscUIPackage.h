#pragma once
#include "session/ui/UPartUIPackage.h"

namespace qm {

class TFileNameEdit;
class TSpinEdit;

// The error limit and the log file on the summary page.
class TConvertMiscUIPackage : public TPartUIPackage {
    QM_CLASS(TConvertMiscUIPackage)
public:
    void BindControls(QWidget* form) override;

    TSpinEdit* ErrorsToAllowEdit = nullptr;  // "edtErrorsToAllow"
    TFileNameEdit* LogFileEdit = nullptr;    // "edtLogFile"
};

}  // namespace qm
