/*
 * Builds the page from its form, starts the encoding and JSON format lists at their first entries
 * and adds the grid's columns.
 */
#include "session/ui/USaveJsonDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveJsonDlg.h"

namespace qm {

TSaveJsonDlg::TSaveJsonDlg() : TWizardDlg("SaveJsonDlg"), ui(std::make_unique<Ui::SaveJsonDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, true);
    ui->cbbJsonFormat->setCurrentIndex(0);
}

TSaveJsonDlg::~TSaveJsonDlg() = default;

}  // namespace qm
