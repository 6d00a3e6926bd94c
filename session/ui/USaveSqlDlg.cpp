/*
 * Builds the page from its form and sets its starting choices, among them a database kind left
 * open.
 */
#include "session/ui/USaveSqlDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveSqlDlg.h"

namespace qm {

TSaveSqlDlg::TSaveSqlDlg() : TWizardDlg("SaveSqlDlg"), ui(std::make_unique<Ui::SaveSqlDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, true);
    // No database kind until the user picks one.
    ui->cbbDBType->setCurrentIndex(-1);
    ui->cbbMode->setCurrentIndex(0);
    // The update-key controls start hidden, while the mode list stands at its first entry.
    ui->lblUpdateKey->hide();
    ui->edtUpdateKey->hide();
    ui->cbbUpdateKey->hide();
}

TSaveSqlDlg::~TSaveSqlDlg() = default;

}  // namespace qm
