#include "session/ui/UOpenTxtDlg.h"

#include "ui_UOpenTxtDlg.h"

namespace qm {

TOpenTxtDlg::TOpenTxtDlg() : TWizardDlg("OpenTxtDlg"), ui(std::make_unique<Ui::OpenTxtDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
}

TOpenTxtDlg::~TOpenTxtDlg() = default;

void TOpenTxtDlg::SetFileType(const std::string& type) {
    struct TKind {
        const char* Type;
        const char* Delimiter;  // null: unchanged
        const char* Ext;
        const char* Filter;
    };
    static const TKind kinds[] = {
        {"Txt", nullptr, "txt", "Text file (*.txt)|*.txt|All files (*.*)|*.*"},
        {"Csv", ",", "csv", "CSV file (*.csv)|*.csv|All files (*.*)|*.*"},
        {"Tsv", "TAB", "tsv", "TSV file (*.tsv)|*.tsv|All files (*.*)|*.*"},
    };
    for (const TKind& kind : kinds) {
        if (type != kind.Type) continue;
        if (kind.Delimiter) ui->cbbDelimiter->setCurrentText(QString::fromLatin1(kind.Delimiter));
        ui->edtDataFile->setDefaultExt(QString::fromLatin1(kind.Ext));
        ui->edtDataFile->setFilter(QString::fromLatin1(kind.Filter));
    }
}

}  // namespace qm
