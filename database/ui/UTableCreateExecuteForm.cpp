#include "database/ui/UTableCreateExecuteForm.h"

#include "foundation/UFailure.h"
#include "foundation/ULog.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"
#include "ui_UTableCreateExecuteForm.h"

namespace qm {

TTableCreateExecuteForm::TTableCreateExecuteForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TableCreateExecuteForm>()) {
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn1Click(); }));
    connect(ui->BitBtn2, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn2Click(); }));
}

TTableCreateExecuteForm::~TTableCreateExecuteForm() = default;

void TTableCreateExecuteForm::ShowSql(TCreateTableDlgModel& model) {
    model_ = &model;
    Result.clear();
    ui->edtSql->setText(ToQ(model.BuildSqlText()));
    exec();
    model_ = nullptr;
}

// A statement the database refuses ("table ... already exists") is the user's to mend: its
// message is shown plainly and the form stays, the SQL ready to be edited.
void TTableCreateExecuteForm::BitBtn1Click() {
    bool created = false;
    try {
        created = model_->ExecuteSql(FromQ(ui->edtSql->text()));
    } catch (const std::exception& e) {
        if (IsProgramFault(e)) throw;
        TLog::Global().Warn(e.what());
        Dialogs().MessageDlg(e.what(), TMsgDlgType::Error, mbOK);
    }
    if (created) {
        Result = "created";
        accept();
    } else {
        Result = "failed";
    }
}

void TTableCreateExecuteForm::BitBtn2Click() {
    Result = "canceled";
    reject();
}

}  // namespace qm
