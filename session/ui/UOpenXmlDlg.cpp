/*
 * Builds the XML source page in the wizard's work area, with a text view coloured as XML and
 * closed to editing.
 */
#include "session/ui/UOpenXmlDlg.h"

#include "platform/ui/UCodeEdit.h"
#include "ui_UOpenXmlDlg.h"

namespace qm {

TOpenXmlDlg::TOpenXmlDlg() : TWizardDlg("OpenXmlDlg"), ui(std::make_unique<Ui::OpenXmlDlg>()) {
    ui->setupUi(WorkArea());
    setWindowTitle("Open a XML file");
    ui->edtFileContent->setLexerName("XML");
    ui->edtFileContent->setReadOnly(true);
}

TOpenXmlDlg::~TOpenXmlDlg() = default;

}  // namespace qm
