/*
 * Builds the page from its form with a preset delimiter and quote, and lets a file type replace
 * the delimiter.
 */
#include "session/ui/USaveTxtSetDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveTxtSetDlg.h"

namespace qm {

TSaveTxtSetDlg::TSaveTxtSetDlg() : TWizardDlg("SaveTxtSetDlg"), ui(std::make_unique<Ui::SaveTxtSetDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, true);
    ui->cbbDelimiter->setCurrentText(QStringLiteral("|"));
    ui->cbbQuote->setCurrentText(QStringLiteral("'"));
}

TSaveTxtSetDlg::~TSaveTxtSetDlg() = default;

void TSaveTxtSetDlg::SetFileType(const std::string& type) {
    // The match is case-sensitive. After "Csv", a call with "Txt" leaves "," in place.
    if (type == "Csv") ui->cbbDelimiter->setCurrentText(QStringLiteral(","));
    // The box gets the word TAB, not a tab character.
    if (type == "Tsv") ui->cbbDelimiter->setCurrentText(QStringLiteral("TAB"));
}

}  // namespace qm
