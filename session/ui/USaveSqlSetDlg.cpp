#include "session/ui/USaveSqlSetDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveSqlSetDlg.h"

namespace qm {

TSaveSqlSetDlg::TSaveSqlSetDlg() : TWizardDlg("SaveSqlSetDlg"), ui(std::make_unique<Ui::SaveSqlSetDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, true);
    // No database kind until the user picks one.
    ui->cbbDBType->setCurrentIndex(-1);
}

TSaveSqlSetDlg::~TSaveSqlSetDlg() = default;

}  // namespace qm
