/*
 * Builds the page from its form and presets its lists and grid columns.
 */
#include "session/ui/USaveJsonSetDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveJsonSetDlg.h"

namespace qm {

TSaveJsonSetDlg::TSaveJsonSetDlg() : TWizardDlg("SaveJsonSetDlg"), ui(std::make_unique<Ui::SaveJsonSetDlg>()) {
    // Creates the form's widgets; the ui pointers used below are not set before this call.
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, true);
    ui->cbbJsonFormat->setCurrentIndex(0);
}

TSaveJsonSetDlg::~TSaveJsonSetDlg() = default;

}  // namespace qm
