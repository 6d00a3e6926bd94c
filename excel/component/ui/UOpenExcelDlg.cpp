/*
 * Builds the Open Excel page from its generated form, a complete type only in here.
 */
#include "excel/component/ui/UOpenExcelDlg.h"

#include "ui_UOpenExcelDlg.h"

namespace qm {

TOpenExcelDlg::TOpenExcelDlg() : TWizardDlg("OpenExcelDlg"), ui(std::make_unique<Ui::OpenExcelDlg>()) {
    ui->setupUi(WorkArea());
    setWindowTitle("Open an Excel file");
}

TOpenExcelDlg::~TOpenExcelDlg() = default;

}  // namespace qm
