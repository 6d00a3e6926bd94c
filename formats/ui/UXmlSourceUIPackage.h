#pragma once
#include "formats/ui/UNodeSourceView.h"

class QLabel;

namespace qm {

// The XML page ("TOpenXmlDlg"): the node page's controls and "lblDataFile".
class TXmlSourceUIPackage : public TNodeSourceUIPackage {
    QM_CLASS(TXmlSourceUIPackage)
public:
    void BindControls(QWidget* form) override;

    QLabel* DataFileLabel = nullptr;
};

}  // namespace qm
