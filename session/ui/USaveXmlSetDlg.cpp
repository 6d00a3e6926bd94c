/*
 * Builds the page from its form and presets its lists and grid.
 */
#include "session/ui/USaveXmlSetDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveXmlSetDlg.h"

namespace qm {

TSaveXmlSetDlg::TSaveXmlSetDlg() : TWizardDlg("SaveXmlSetDlg"), ui(std::make_unique<Ui::SaveXmlSetDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, true);
    ui->cbbFieldNodeType->setCurrentIndex(0);
}

// The form class is only declared in the header, so its deletion has to be compiled here.
TSaveXmlSetDlg::~TSaveXmlSetDlg() = default;

}  // namespace qm
