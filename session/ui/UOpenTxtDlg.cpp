/*
 * Builds the text file page with its first encoding selected, and passes a change of file type on
 * to SetTextFileType.
 */
#include "session/ui/UOpenTxtDlg.h"

#include "session/ui/UTextFileType.h"
#include "ui_UOpenTxtDlg.h"

namespace qm {

TOpenTxtDlg::TOpenTxtDlg() : TWizardDlg("OpenTxtDlg"), ui(std::make_unique<Ui::OpenTxtDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
}

TOpenTxtDlg::~TOpenTxtDlg() = default;

void TOpenTxtDlg::SetFileType(const std::string& type) {
    SetTextFileType(type, ui->cbbDelimiter, ui->edtDataFile, true);
}

}  // namespace qm
