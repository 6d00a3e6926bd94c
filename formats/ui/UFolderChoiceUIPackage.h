#pragma once
#include "session/ui/UPartUIPackage.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;

namespace qm {

class TDirectoryEdit;

// The folder page ("TOpenFolderDlg"): the folder, the file filter, the
// preview of what it holds and where loaded files move to.
class TFolderChoiceUIPackage : public TPartUIPackage {
    QM_CLASS(TFolderChoiceUIPackage)
public:
    void BindControls(QWidget* form) override;

    TDirectoryEdit* DataFolderEdit = nullptr;
    QComboBox* FilterCombo = nullptr;
    QCheckBox* RecursiveCheck = nullptr;
    QLabel* FileCountLabel = nullptr;
    QAbstractButton* PreviewButton = nullptr;
    QCheckBox* MoveFilesCheck = nullptr;
    TDirectoryEdit* MoveToFolderEdit = nullptr;
    QLabel* MoveToFolderLabel = nullptr;
    QLabel* FirstFileLabel = nullptr;  // null when the page has none
    QCheckBox* FileNameAsColumnCheck = nullptr;
    QCheckBox* WithoutExtCheck = nullptr;
};

}  // namespace qm
