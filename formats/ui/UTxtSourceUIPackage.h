#pragma once
#include <memory>

#include "session/ui/UPartUIPackage.h"
#include "session/ui/USourceUIPackage.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace qm {

class TFileNameEdit;
class TSpinEdit;

// The file of a single text file: "edtDataFile" and "lblFileSize".
class TTxtFileChoiceUIPackage : public TPartUIPackage {
    QM_CLASS(TTxtFileChoiceUIPackage)
public:
    void BindControls(QWidget* form) override;
    // Inside a set the file comes from the set: whatever of the three
    // controls the page has is found without failing, the edit disabled and
    // the size hidden.
    void BindOptional(QWidget* form);

    TFileNameEdit* DataFileEdit = nullptr;
    QLabel* FileSizeLabel = nullptr;
    QLabel* DataFileLabel = nullptr;  // only when bound optionally
};

// The parse settings and the top lines of the file.
class TTxtParseUIPackage : public TPartUIPackage {
    QM_CLASS(TTxtParseUIPackage)
public:
    void BindControls(QWidget* form) override;
    // Multi-line records and their column count are not offered.
    void HideMultiLineControls();

    QPlainTextEdit* FileDataEdit = nullptr;
    QComboBox* DelimiterCombo = nullptr;
    QComboBox* QuoteCombo = nullptr;
    QComboBox* EncodingCombo = nullptr;
    TSpinEdit* StartRowEdit = nullptr;
    QCheckBox* HeaderCheck = nullptr;
    QCheckBox* MultiLineCheck = nullptr;
    QLabel* FieldCountLabel = nullptr;
    TSpinEdit* FieldCountEdit = nullptr;
    QAbstractButton* DelimiterCustomButton = nullptr;
    QAbstractButton* QuoteCustomButton = nullptr;
};

// The text source page ("TOpenTxtDlg"), single file or first file of a set.
class TTxtSourceUIPackage : public TSourceUIPackage {
    QM_CLASS(TTxtSourceUIPackage)
public:
    TTxtSourceUIPackage();
    ~TTxtSourceUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TTxtFileChoiceUIPackage> FileChoicePackage;
    std::unique_ptr<TTxtParseUIPackage> ParsePackage;
};

}  // namespace qm
