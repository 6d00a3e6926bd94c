/*
 * Builds the page from its form, with the encoding and node type lists at their first entries and
 * the columns in the field grid.
 */
#include "session/ui/USaveXmlDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveXmlDlg.h"

namespace qm {

TSaveXmlDlg::TSaveXmlDlg() : TWizardDlg("SaveXmlDlg"), ui(std::make_unique<Ui::SaveXmlDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, false);
    ui->cbbFieldNodeType->setCurrentIndex(0);
}

TSaveXmlDlg::~TSaveXmlDlg() = default;

}  // namespace qm
