/*
 * Builds the JSON source page in the wizard's work area, with a read-only text view of the file.
 */
#include "session/ui/UOpenJsonDlg.h"

#include "platform/ui/UCodeEdit.h"
#include "ui_UOpenJsonDlg.h"

namespace qm {

TOpenJsonDlg::TOpenJsonDlg() : TWizardDlg("OpenJsonDlg"), ui(std::make_unique<Ui::OpenJsonDlg>()) {
    ui->setupUi(WorkArea());
    setWindowTitle("Open a JSON file");
    // JSON is coloured by the JavaScript lexer, as its values are written like JavaScript
    // literals.
    ui->edtFileContent->setLexerName("JavaScript");
    ui->edtFileContent->setReadOnly(true);
}

TOpenJsonDlg::~TOpenJsonDlg() = default;

}  // namespace qm
