/*
 * Builds the page where tables are ticked: it hides the back button and gives the table list a
 * check column and a button column. No rows are added here.
 */
#include "session/ui/USelectSourceDBSchemaDlg.h"

#include "platform/ui/UColumnGrid.h"
#include "ui_USelectSourceDBSchemaDlg.h"

namespace qm {

TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg() : TWizardDlg("SelectSourceDBSchemaDlg"), ui(std::make_unique<Ui::SelectSourceDBSchemaDlg>()) {
    ui->setupUi(WorkArea());
    HideBackButton(this);
    ui->grdTableList->addColumn(TGridColumnKind::Check, "clmSourceInclude", "Include", 50);
    ui->grdTableList->addColumn(TGridColumnKind::Button, "clmSourceTable", "Table", 300);
}

TSelectSourceDBSchemaDlg::~TSelectSourceDBSchemaDlg() = default;

}  // namespace qm
