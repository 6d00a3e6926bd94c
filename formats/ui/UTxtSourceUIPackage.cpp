/*
 * Finds the controls of a text source page by object name, for a single file or for the file of a
 * set. SetType must be set before BindControls, which by it picks strict or lenient lookup for the
 * file controls and hides the multi-line ones where they are not offered. The parse controls are
 * required whatever the set type.
 */
#include "formats/ui/UTxtSourceUIPackage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/USpinEdit.h"

namespace qm {

void TTxtFileChoiceUIPackage::BindControls(QWidget* form) {
    DataFileEdit = UUIUtil::FindControlOrRaise<TFileNameEdit>(form, "edtDataFile");
    FileSizeLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblFileSize");
}

// Controls the page lacks are left null, which the file view and SetSourceItem test for before
// they use the edit.
void TTxtFileChoiceUIPackage::BindOptional(QWidget* form) {
    DataFileEdit = UUIUtil::FindControl<TFileNameEdit>(form, "edtDataFile");
    FileSizeLabel = UUIUtil::FindControl<QLabel>(form, "lblFileSize");
    DataFileLabel = UUIUtil::FindControl<QLabel>(form, "lblDataFile");
    if (DataFileEdit) DataFileEdit->setEnabled(false);
    if (FileSizeLabel) FileSizeLabel->setVisible(false);
}

void TTxtParseUIPackage::BindControls(QWidget* form) {
    FileDataEdit = UUIUtil::FindControlOrRaise<QPlainTextEdit>(form, "edtFileData");
    DelimiterCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbDelimiter");
    QuoteCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbQuote");
    EncodingCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbEncoding");
    StartRowEdit = UUIUtil::FindControlOrRaise<TSpinEdit>(form, "edtStartRow");
    HeaderCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkHeader");
    MultiLineCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkMultiLine");
    FieldCountLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblFieldCount");
    FieldCountEdit = UUIUtil::FindControlOrRaise<TSpinEdit>(form, "edtFieldCount");
    DelimiterCustomButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnDelimiterCustom");
    QuoteCustomButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnQuoteCustom");
}

// Hidden, the controls stay bound, and the parse view goes on reading and setting them. Call it
// after BindControls, as the pointers are null until then.
void TTxtParseUIPackage::HideMultiLineControls() {
    MultiLineCheck->setVisible(false);
    FieldCountLabel->setVisible(false);
    FieldCountEdit->setVisible(false);
}

TTxtSourceUIPackage::TTxtSourceUIPackage()
    : FileChoicePackage(std::make_unique<TTxtFileChoiceUIPackage>()),
      ParsePackage(std::make_unique<TTxtParseUIPackage>()) {}

TTxtSourceUIPackage::~TTxtSourceUIPackage() = default;

void TTxtSourceUIPackage::BindControls(QWidget* form) {
    ParsePackage->BindControls(form);
    // A "SetTypeNToN" page takes both special paths, hidden multi-line controls and optional file
    // controls; other sets take only the second.
    if (SetType == "SetTypeNToN") ParsePackage->HideMultiLineControls();
    if (SetType == "SetType1To1")
        FileChoicePackage->BindControls(form);
    else
        FileChoicePackage->BindOptional(form);
}

}  // namespace qm
