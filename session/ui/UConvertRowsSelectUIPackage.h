#pragma once
#include "session/ui/UPartUIPackage.h"

class QComboBox;
class QLabel;

namespace qm {

class TSpinEdit;

// The rows to convert on the summary page.
class TConvertRowsSelectUIPackage : public TPartUIPackage {
    QM_CLASS(TConvertRowsSelectUIPackage)
public:
    void BindControls(QWidget* form) override;

    QComboBox* ConvertRowsCombo = nullptr;  // "cbbConvertRows": "All", "Part"
    TSpinEdit* ConvertRowsEdit = nullptr;   // "edtConvertRows"
    TSpinEdit* SkipRowsEdit = nullptr;      // "edtSkipRows"
    QLabel* SkipRowsLabel = nullptr;        // "lblSkipRows"
};

}  // namespace qm
