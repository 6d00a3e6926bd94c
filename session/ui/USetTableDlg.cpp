/*
 * Builds the page from its form, selects the first save target and lays out the grid that maps
 * file columns to table fields, with a format and a NULLIF text for each row.
 */
#include "session/ui/USetTableDlg.h"

#include "platform/ui/UColumnGrid.h"
#include "ui_USetTableDlg.h"

namespace qm {

TSetTableDlg::TSetTableDlg() : TWizardDlg("SetTableDlg"), ui(std::make_unique<Ui::SetTableDlg>()) {
    ui->setupUi(WorkArea());
    // The form's items arrive after its selection: select again.
    ui->rgSaveTo->setItemIndex(0);
    TColumnGrid* grid = ui->grdFields;
    grid->addColumn(TGridColumnKind::Check, "clmInclude", "Include", 50);
    grid->addColumn(TGridColumnKind::Text, "clmFileData", "File Column", 150);
    grid->addColumn(TGridColumnKind::List, "clmFieldName", "Table Field", 150);
    grid->addColumn(TGridColumnKind::Combo, "clmDataFormat", "Date/Number Format", 140);
    grid->addColumn(TGridColumnKind::Text, "clmNullIf", "NULLIF", 80);
    // The widths above add up to 570 before the grid is told to fit them.
    grid->setFitColumns(true);
}

TSetTableDlg::~TSetTableDlg() = default;

}  // namespace qm
