/*
 * Builds the map page by placing the designed form in the wizard's work area and adding the item
 * grid's six columns in code.
 */
#include "session/ui/UItemMapDlg.h"

#include "platform/ui/UColumnGrid.h"
#include "ui_UItemMapDlg.h"

namespace qm {

TItemMapDlg::TItemMapDlg() : TWizardDlg("ItemMapDlg"), ui(std::make_unique<Ui::ItemMapDlg>()) {
    ui->setupUi(WorkArea());
    TColumnGrid* grid = ui->grdTables;
    // The order of these calls gives the column indices and must match TItemMapColumn, from
    // Include at 0 to Rows at 5. Result and Rows start hidden.
    grid->addColumn(TGridColumnKind::Check, "clmInclude", "Include", 50);
    TGridColumn* source = grid->addColumn(TGridColumnKind::Button, "clmSourceTable", "Source Item", 170);
    source->setReadOnly(true);
    grid->addColumn(TGridColumnKind::List, "clmDestTable", "Destination Item", 170);
    grid->addColumn(TGridColumnKind::Image, "clmFields", "Fields", 50);
    grid->addColumn(TGridColumnKind::Text, "clmResult", "Result", 120)->setVisible(false);
    grid->addColumn(TGridColumnKind::Button, "clmRows", "Rows", 70)->setVisible(false);
}

TItemMapDlg::~TItemMapDlg() = default;

}  // namespace qm
