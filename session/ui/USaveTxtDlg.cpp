/*
 * Builds the page from its form with "|" and "'" as starting delimiter and quote; a file type set
 * later may replace the delimiter.
 */
#include "session/ui/USaveTxtDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "session/ui/UTextFileType.h"
#include "ui_USaveTxtDlg.h"

namespace qm {

TSaveTxtDlg::TSaveTxtDlg() : TWizardDlg("SaveTxtDlg"), ui(std::make_unique<Ui::SaveTxtDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, false);
    ui->cbbDelimiter->setCurrentText(QStringLiteral("|"));
    ui->cbbQuote->setCurrentText(QStringLiteral("'"));
}

TSaveTxtDlg::~TSaveTxtDlg() = default;

void TSaveTxtDlg::SetFileType(const std::string& type) {
    // The shared helper gets the file edit too, as the type also governs its file dialog.
    SetTextFileType(type, ui->cbbDelimiter, ui->edtDataFile, false);
}

}  // namespace qm
