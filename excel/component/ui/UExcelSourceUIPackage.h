#pragma once
#include "session/ui/USourceUIPackage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;

namespace qm {

class TFileNameEdit;
class TStringGrid;

// The Excel source page ("TOpenExcelDlg"). Inside a set of files the file comes from the set:
// its label is bound too and its edit disabled.
class TExcelSourceUIPackage : public TSourceUIPackage {
    QM_CLASS(TExcelSourceUIPackage)
public:
    void BindControls(QWidget* form) override;

    QLabel* DataFileLabel = nullptr;  // only inside a set
    TFileNameEdit* DataFileEdit = nullptr;
    QComboBox* SheetCombo = nullptr;
    QLabel* RowsLabel = nullptr;
    QCheckBox* HeaderCheck = nullptr;
    TStringGrid* SheetGrid = nullptr;
    // Shown while a workbook is read.
    QLabel* ReadLabel = nullptr;
    QProgressBar* ReadProgress = nullptr;
};

}  // namespace qm
