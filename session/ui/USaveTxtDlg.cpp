#include "session/ui/USaveTxtDlg.h"

#include "session/ui/UFileMapColumns.h"
#include "ui_USaveTxtDlg.h"

namespace qm {

TSaveTxtDlg::TSaveTxtDlg() : TWizardDlg("SaveTxtDlg"), ui(std::make_unique<Ui::SaveTxtDlg>()) {
    ui->setupUi(WorkArea());
    ui->cbbEncoding->setCurrentIndex(0);
    AddFileMapColumns(ui->grdFields, false);
    ui->cbbDelimiter->setCurrentText(QStringLiteral("|"));
    ui->cbbQuote->setCurrentText(QStringLiteral("'"));
}

TSaveTxtDlg::~TSaveTxtDlg() = default;

void TSaveTxtDlg::SetFileType(const std::string& type) {
    struct TKind {
        const char* Type;
        const char* Delimiter;  // null: unchanged
        const char* Ext;
        const char* Filter;
    };
    static const TKind kinds[] = {
        {"Txt", nullptr, "txt", "Text file (*.txt)|*.txt"},
        {"Csv", ",", "csv", "CSV file (*.csv)|*.csv"},
        {"Tsv", "TAB", "tsv", "TSV file (*.tsv)|*.tsv"},
    };
    for (const TKind& kind : kinds) {
        if (type != kind.Type) continue;
        if (kind.Delimiter) ui->cbbDelimiter->setCurrentText(QString::fromLatin1(kind.Delimiter));
        ui->edtDataFile->setDefaultExt(QString::fromLatin1(kind.Ext));
        ui->edtDataFile->setFilter(QString::fromLatin1(kind.Filter));
    }
}

}  // namespace qm
