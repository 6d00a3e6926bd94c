/*
 * Shows the stored program settings in a form and writes them back when the user accepts. The
 * constructor reads them into the controls once, so the dialog shows the values as they were when
 * it was made. Nothing is stored before btnOKBtnClick, which sets and saves each group in turn and
 * then closes the dialog.
 */
#include "app/ui/UQuillmoorOptionDlg.h"


#include "app/UDBTransferApp.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBReadSettings.h"
#include "database/UOracleSettings.h"
#include "database/UTableCreator.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "session/UDBExportSettings.h"
#include "ui_UQuillmoorOptionDlg.h"

namespace qm {

TQuillmoorOptionDlg::TQuillmoorOptionDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::QuillmoorOptionDlg>()) {
    ui->setupUi(this);
    connect(ui->btnOKBtn, &QPushButton::clicked, this, Guarded([this](bool) { btnOKBtnClick(); }));
    connect(ui->btnCancelBtn, &QPushButton::clicked, this, Guarded([this](bool) { btnCancelBtnClick(); }));
    // FormCreate.
    ui->edtReadBuffer->setValue(TDBReadSettings::ReadBuffer());
    const QString language = ToQ(TOracleSettings::NLS_DATE_LANGUAGE());
    // MatchFixedString ignores case here, so "american" finds "AMERICAN". A language the list
    // lacks gives -1, and the selection made by the form stays.
    const int index = ui->cbbNLS_DATE_LANGUAGE->findText(language, Qt::MatchFixedString);
    if (!language.isEmpty() && index >= 0) ui->cbbNLS_DATE_LANGUAGE->setCurrentIndex(index);
    FillFieldTypes();
    ui->chkNotCreateEmptyFile->setChecked(TDBExportSettings::NotCreateEmptyExportFile());
}

TQuillmoorOptionDlg::~TQuillmoorOptionDlg() = default;

void TQuillmoorOptionDlg::FillFieldTypes() {
    TDBObjectFactory* target = TDBTransferApp::GetInstance().TargetDB;
    // Without a target database there is no table creator to ask, so the type list keeps the
    // entries the form gave it.
    if (target) {
        const std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator(target->GetDBType());
        ui->cbbDefaultFieldType->clear();
        const TStringList& types = creator->GetTypeChoices();
        for (std::size_t i = 0; i < types.Count(); ++i) ui->cbbDefaultFieldType->addItem(ToQ(types[i]));
        // Unlike the language, the default type must match an entry exactly, case included.
        const int index = ui->cbbDefaultFieldType->findText(ToQ(creator->GetDefaultType()));
        if (index >= 0) ui->cbbDefaultFieldType->setCurrentIndex(index);
    }
    ui->cbbDecimalSeparator->setEditText(QString(QLatin1Char(TDBImportSettings::DecimalSeparator())));
}

void TQuillmoorOptionDlg::btnOKBtnClick() {
    TDBReadSettings::SetReadBuffer(ui->edtReadBuffer->value());
    TDBReadSettings::Save();
    TOracleSettings::SetNLS_DATE_LANGUAGE(FromQ(ui->cbbNLS_DATE_LANGUAGE->currentText()));
    TOracleSettings::Save();
    TDBImportSettings::SetDefaultFieldType(FromQ(ui->cbbDefaultFieldType->currentText()));
    const std::string separator = FromQ(ui->cbbDecimalSeparator->currentText());
    // The setting is a single char, so only the first one of the text counts: ",x" stores ','.
    if (!separator.empty()) TDBImportSettings::SetDecimalSeparator(separator[0]);
    TDBImportSettings::Save();
    TDBExportSettings::SetNotCreateEmptyExportFile(ui->chkNotCreateEmptyFile->isChecked());
    TDBExportSettings::Save();
    accept();
}

}  // namespace qm
