/*
 * Builds the page from its form, with the encoding list at its first entry and the file-map
 * columns in the field grid.
 */
#include "session/ui/USaveFileSetDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveFileSetDlg.h"

namespace qm {

TSaveFileSetDlg::TSaveFileSetDlg() : TWizardDlg("SaveFileSetDlg"), ui(std::make_unique<Ui::SaveFileSetDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, true);
}

TSaveFileSetDlg::~TSaveFileSetDlg() = default;

}  // namespace qm
