#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "database/UCreateTableDlgModel.h"

namespace Ui {
class CreateTableDlg;
}

namespace qm {

class TTableCreateExecuteForm;

// The "Create Table" window over the dialog's model: schema, name, the
// column and index grids, the field-type mode and the generated SQL. The
// model holds the rules; the window copies its controls to and from it.
class TCreateTableDlg : public QDialog {
    Q_OBJECT
public:
    // Grid columns, from 0.
    enum { colName, colDataType, colDefault, colNotNull, colPK, colAutoInc };
    enum { idxName, idxColumns, idxType };

    explicit TCreateTableDlg(TCreateTableDlgModel& model, QWidget* parent = nullptr);
    ~TCreateTableDlg() override;

    // The model into the controls: what the creator supports, the schemas,
    // the name, the rows and the view-only mode.
    void LoadFromModel();
    // The controls into the model.
    void SaveToModel();

    void OKBtnClick();
    void CancelBtnClick();
    void ShowSql();
    void ShowForm();
    void ApplyFieldTypeMode();
    void GridAfterEdit(int col, int row);
    void InsertRow(bool indexes);
    void DeleteRow(bool indexes);
    // Checks the input; the first problem selects its place and is shown.
    bool Validate();
    void ExecuteCreate();

    TCreateTableDlgModel& Model;
    std::unique_ptr<Ui::CreateTableDlg> ui;
    TTableCreateExecuteForm* ExecuteForm;  // a child of the dialog
};

// The create-table window for TCreateTableCommand.
void ShowCreateTableDialog(TCreateTableDlgModel& model);

}  // namespace qm
