/*
 * Builds the folder destination page from its generated form, asking for the column map with the
 * flag the single-file page leaves off.
 */
#include "excel/component/ui/USaveExcelSetDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveExcelSetDlg.h"

namespace qm {

TSaveExcelSetDlg::TSaveExcelSetDlg() : TWizardDlg("SaveExcelSetDlg"), ui(std::make_unique<Ui::SaveExcelSetDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, true);
}

TSaveExcelSetDlg::~TSaveExcelSetDlg() = default;

}  // namespace qm
