#include "database/ui/UTableCreateExecuteForm.h"

#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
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

// A statement that raises goes to the program's error display; the form stays.
void TTableCreateExecuteForm::BitBtn1Click() {
    if (model_->ExecuteSql(FromQ(ui->edtSql->text()))) {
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
