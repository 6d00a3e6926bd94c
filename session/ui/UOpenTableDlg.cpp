/*
 * Builds the table page's controls inside the wizard's work area and nothing more.
 */
#include "session/ui/UOpenTableDlg.h"

#include "ui_UOpenTableDlg.h"

namespace qm {

TOpenTableDlg::TOpenTableDlg() : TWizardDlg("OpenTableDlg"), ui(std::make_unique<Ui::OpenTableDlg>()) {
    ui->setupUi(WorkArea());
}

TOpenTableDlg::~TOpenTableDlg() = default;

}  // namespace qm
