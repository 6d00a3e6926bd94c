#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "database/UCreateTableDlgModel.h"

namespace Ui {
class TableCreateExecuteForm;
}

namespace qm {

// Shows the SQL that creates a table, editable, and runs it. A statement that
// fails keeps the form open, so the SQL can be corrected and run again.
class TTableCreateExecuteForm : public QDialog {
    Q_OBJECT
public:
    explicit TTableCreateExecuteForm(QWidget* parent = nullptr);
    ~TTableCreateExecuteForm() override;

    // The model's SQL in the editor, then the form modally.
    void ShowSql(TCreateTableDlgModel& model);
    void BitBtn1Click();
    void BitBtn2Click();

    // "created", "failed" or "canceled".
    std::string Result;
    std::unique_ptr<Ui::TableCreateExecuteForm> ui;

private:
    TCreateTableDlgModel* model_ = nullptr;
};

}  // namespace qm
