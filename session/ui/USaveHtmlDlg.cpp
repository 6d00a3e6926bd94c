/*
 * Builds the page from its form and presets the encoding and the grid's columns.
 */
#include "session/ui/USaveHtmlDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveHtmlDlg.h"

namespace qm {

TSaveHtmlDlg::TSaveHtmlDlg() : TWizardDlg("SaveHtmlDlg"), ui(std::make_unique<Ui::SaveHtmlDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, false);
}

// Defined here, where the form class is complete, as unique_ptr needs.
TSaveHtmlDlg::~TSaveHtmlDlg() = default;

}  // namespace qm
