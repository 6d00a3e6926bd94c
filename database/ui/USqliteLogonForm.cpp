/*
 * Moves the database file name between the dialog's file edit and the logon option: loading fills
 * the edit, validating refuses a blank name, and saving stores it trimmed. The option passed in
 * must be a TSqliteDBLogonOption, since SqliteOption dereferences the cast's result.
 */
#include "database/ui/USqliteLogonForm.h"

#include "database/USqliteDBLogonOption.h"
#include "foundation/UStringUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "ui_USqliteLogonForm.h"

namespace qm {

namespace {

TSqliteDBLogonOption& SqliteOption(TDBLogonOption& option) {
    return *TRttiUtil::CastTo<TDBLogonOption, TSqliteDBLogonOption>(&option);
}

}  // namespace

TSqliteLogonForm::TSqliteLogonForm(QWidget* parent)
    : TDBLogonForm(parent), ui(std::make_unique<Ui::SqliteLogonForm>()) {
    ui->setupUi(this);
}

TSqliteLogonForm::~TSqliteLogonForm() = default;

void TSqliteLogonForm::ConnectionChanged() {
    InitRecentDatabases();
    update();
}

bool TSqliteLogonForm::Validate() {
    if (UStringUtil::Trim(FromQ(ui->edtDatabase->fileName())).empty())
        return Refuse("Please select or input Database", ui->edtDatabase);
    return true;
}

QWidget* TSqliteLogonForm::DatabaseControl() const {
    return ui->edtDatabase;
}

void TSqliteLogonForm::LoadFromOption(TDBLogonOption& option) {
    ui->edtDatabase->setFileName(ToQ(SqliteOption(option).Database));
}

void TSqliteLogonForm::SaveToOption(TDBLogonOption& option) {
    TSqliteDBLogonOption& sqlite = SqliteOption(option);
    sqlite.Database = UStringUtil::Trim(FromQ(ui->edtDatabase->fileName()));
    // SQLite opens a file directly, with no server to tunnel to, so a tunnel setting left in the
    // option is cleared.
    sqlite.UseSSH = false;
}

}  // namespace qm
