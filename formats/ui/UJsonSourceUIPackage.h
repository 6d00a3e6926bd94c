#pragma once
#include "formats/ui/UNodeSourceView.h"

class QComboBox;

namespace qm {

// The JSON page ("TOpenJsonDlg"): the node page's controls and "cbbArrayDataMode".
class TJsonSourceUIPackage : public TNodeSourceUIPackage {
    QM_CLASS(TJsonSourceUIPackage)
public:
    void BindControls(QWidget* form) override;

    QComboBox* ArrayDataModeCombo = nullptr;
};

}  // namespace qm
