/*
 * Builds the worksheet destination page from its generated form, starts at the first encoding and
 * sets up the column-map grid.
 */
#include "excel/component/ui/USaveExcelDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveExcelDlg.h"

namespace qm {

TSaveExcelDlg::TSaveExcelDlg() : TWizardDlg("SaveExcelDlg"), ui(std::make_unique<Ui::SaveExcelDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, false);
}

TSaveExcelDlg::~TSaveExcelDlg() = default;

}  // namespace qm
