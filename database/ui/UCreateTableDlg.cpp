/*
 * Fills a table designer's controls from a model, copies the edits back and runs the resulting
 * SQL. LoadFromModel and SaveToModel are the two directions of that copy, and between them the
 * controls hold the newer state, so a step that reads the model relies on a save before it.
 * Insertion goes through the model and reloads, while deletion touches the grid alone until the
 * next save. OK passes through Validate and ExecuteCreate, and ExecuteForm's Result decides
 * whether the dialog closes.
 */
#include "database/ui/UCreateTableDlg.h"

#include <QMenu>

#include "database/ui/UTableCreateExecuteForm.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"
#include "ui_UCreateTableDlg.h"

namespace qm {

namespace {

QStringList ToQList(const TStringList& list) {
    QStringList items;
    for (std::size_t i = 0; i < list.Count(); ++i) items << ToQ(list[i]);
    return items;
}

}  // namespace

// The addColumn calls must follow the order of the colName and idxName enums, because the rest of
// the class addresses cells by those positions: clmNotNull is added fourth, and colNotNull is 3.
TCreateTableDlg::TCreateTableDlg(TCreateTableDlgModel& model, QWidget* parent)
    : QDialog(parent), Model(model), ui(std::make_unique<Ui::CreateTableDlg>()) {
    ui->setupUi(this);
    TColumnGrid* columns = ui->grdColumns;
    columns->addColumn(TGridColumnKind::Text, "clmFieldName", "Field Name", 160);
    columns->addColumn(TGridColumnKind::Combo, "clmDataType", "Data Type", 130);
    columns->addColumn(TGridColumnKind::Text, "clmDefaultValue", "Default ", 90);
    columns->addColumn(TGridColumnKind::Check, "clmNotNull", "Not Null", 60);
    columns->addColumn(TGridColumnKind::Check, "clmPK", "Primary Key", 75);
    columns->addColumn(TGridColumnKind::Check, "clmAutoInc", "Auto Increament", 95);
    TColumnGrid* indexes = ui->grdIndexes;
    indexes->addColumn(TGridColumnKind::Text, "clmIndexName", "Index Name", 160);
    indexes->addColumn(TGridColumnKind::Text, "clmColumns", "Columns", 240);
    // The position in this list is the value of the cell: 0 is UNIQUE and 1 is NON_UNIQUE.
    // LoadFromModel writes and SaveToModel reads these numbers, so reordering the items would swap
    // their meaning.
    indexes->addColumn(TGridColumnKind::List, "clmIndexType", "Index Type", 100)
        ->setItems({QStringLiteral("UNIQUE"), QStringLiteral("NON_UNIQUE")});

    auto* menu = new QMenu(ui->btnChangeView);
    menu->setObjectName(QStringLiteral("pmChangeView"));
    QAction* viewSql = menu->addAction(QStringLiteral("View SQL"));
    viewSql->setObjectName(QStringLiteral("pmiViewSQL"));
    QAction* viewForm = menu->addAction(QStringLiteral("View Form"));
    viewForm->setObjectName(QStringLiteral("pmiViewForm"));
    ui->btnChangeView->setMenu(menu);
    connect(viewSql, &QAction::triggered, this, Guarded([this](bool) { ShowSql(); }));
    connect(viewForm, &QAction::triggered, this, Guarded([this](bool) { ShowForm(); }));

    connect(ui->OKBtn, &QPushButton::clicked, this, Guarded([this](bool) { OKBtnClick(); }));
    connect(ui->CancelBtn, &QPushButton::clicked, this, Guarded([this](bool) { CancelBtnClick(); }));
    connect(ui->btnInsertColumn, &QToolButton::clicked, this, Guarded([this](bool) { InsertRow(false); }));
    connect(ui->btnDeleteColumn, &QToolButton::clicked, this, Guarded([this](bool) { DeleteRow(false); }));
    connect(ui->btnInsertIndex, &QToolButton::clicked, this, Guarded([this](bool) { InsertRow(true); }));
    connect(ui->btnDeleteIndex, &QToolButton::clicked, this, Guarded([this](bool) { DeleteRow(true); }));
    connect(columns, &TColumnGrid::cellEdited, this, Guarded([this](int col, int row) { GridAfterEdit(col, row); }));
    connect(ui->cbbFieldTypeMode, &QComboBox::activated, this, Guarded([this](int) { ApplyFieldTypeMode(); }));

    // One form serves repeated OK clicks; as a child it is deleted with the dialog.
    ExecuteForm = new TTableCreateExecuteForm(this);
    ui->pcTable->setCurrentWidget(ui->tsIndexes);
    ui->pcTable->setCurrentWidget(ui->tsColumns);
}

TCreateTableDlg::~TCreateTableDlg() = default;

// Rebuilds the controls from the model and so discards edits that were not saved; InsertRow saves
// before it calls this.
void TCreateTableDlg::LoadFromModel() {
    // Without a creator the type choices, the optional columns, the Indexes page and the mode list
    // stay as they are. The rows below are filled in either case.
    if (TTableCreator* creator = Model.GetTableCreator()) {
        TColumnGrid* grid = ui->grdColumns;
        grid->column(colDataType)->setItems(ToQList(creator->GetTypeChoices()));
        grid->column(colAutoInc)->setVisible(creator->SupportsAutoIncrement());
        grid->column(colDefault)->setVisible(creator->SupportsDefault());
        grid->column(colNotNull)->setVisible(creator->SupportsNotNull());
        ui->pcTable->setTabVisible(ui->pcTable->indexOf(ui->tsIndexes), creator->SupportsIndexes());
        ui->cbbFieldTypeMode->clear();
        ui->cbbFieldTypeMode->addItems(ToQList(Model.GetFieldTypeModes()));
        // findText gives -1 for a mode that is not in the list, which leaves the box without a
        // selection. The schema box below works the same way.
        ui->cbbFieldTypeMode->setCurrentIndex(ui->cbbFieldTypeMode->findText(ToQ(Model.FieldTypeMode)));
    }
    ui->lblSchema->setVisible(Model.ShowSchemas);
    ui->cbbSchema->setVisible(Model.ShowSchemas);
    ui->cbbSchema->clear();
    ui->cbbSchema->addItems(ToQList(Model.Schemas));
    ui->cbbSchema->setCurrentIndex(ui->cbbSchema->findText(ToQ(Model.Schema)));
    ui->edtTableName->setText(ToQ(Model.TableName));

    TColumnGrid* grid = ui->grdColumns;
    // Row r of the grid is element r of Model.Columns, and SaveToModel relies on the same match.
    grid->setRowCount(static_cast<int>(Model.Columns.size()));
    for (int r = 0; r < grid->rowCount(); ++r) {
        const TCreateTableColumn& column = Model.Columns[static_cast<std::size_t>(r)];
        grid->setCellText(colName, r, ToQ(column.Name));
        grid->setCellText(colDataType, r, ToQ(column.DataType));
        grid->setCellText(colDefault, r, ToQ(column.DefaultValue));
        grid->setChecked(colNotNull, r, column.NotNull);
        grid->setChecked(colPK, r, column.PrimaryKey);
        grid->setChecked(colAutoInc, r, column.AutoIncrement);
    }
    TColumnGrid* indexes = ui->grdIndexes;
    indexes->setRowCount(static_cast<int>(Model.Indexes.size()));
    for (int r = 0; r < indexes->rowCount(); ++r) {
        const TCreateTableIndex& index = Model.Indexes[static_cast<std::size_t>(r)];
        indexes->setCellText(idxName, r, ToQ(index.Name));
        indexes->setCellText(idxColumns, r, ToQ(index.Columns));
        indexes->setCellNumber(idxType, r, index.Unique ? 0 : 1);
    }
    for (QWidget* button : {ui->btnInsertColumn, ui->btnDeleteColumn, ui->btnInsertIndex, ui->btnDeleteIndex})
        button->setVisible(!Model.ViewOnly);
    // A later load does not undo the read-only settings below, so ViewOnly has to be settled
    // before the first one.
    if (!Model.ViewOnly) return;
    // A table's structure, shown: nothing in it can be changed.
    setWindowTitle(QStringLiteral("View Table Struct"));
    ui->edtTableName->setReadOnly(true);
    ui->cbbSchema->setEnabled(false);
    for (TColumnGrid* grid : {ui->grdColumns, ui->grdIndexes})
        for (int c = 0; c < grid->columnCount(); ++c) grid->column(c)->setReadOnly(true);
}

// Copies the controls without checking them; the model judges the result in Validate.
void TCreateTableDlg::SaveToModel() {
    // With the schema box hidden, Model.Schema keeps its value instead of taking the box's text.
    if (Model.ShowSchemas) Model.Schema = FromQ(ui->cbbSchema->currentText());
    Model.TableName = FromQ(ui->edtTableName->text());
    TColumnGrid* grid = ui->grdColumns;
    // Replaces the old elements with default ones, one for each grid row, so a row deleted from
    // the grid disappears from the model here.
    Model.Columns.assign(static_cast<std::size_t>(grid->rowCount()), {});
    for (int r = 0; r < grid->rowCount(); ++r) {
        TCreateTableColumn& column = Model.Columns[static_cast<std::size_t>(r)];
        column.Name = FromQ(grid->cellText(colName, r));
        column.DataType = FromQ(grid->cellText(colDataType, r));
        column.DefaultValue = FromQ(grid->cellText(colDefault, r));
        column.NotNull = grid->isChecked(colNotNull, r);
        column.PrimaryKey = grid->isChecked(colPK, r);
        column.AutoIncrement = grid->isChecked(colAutoInc, r);
    }
    TColumnGrid* indexes = ui->grdIndexes;
    Model.Indexes.assign(static_cast<std::size_t>(indexes->rowCount()), {});
    for (int r = 0; r < indexes->rowCount(); ++r) {
        TCreateTableIndex& index = Model.Indexes[static_cast<std::size_t>(r)];
        index.Name = FromQ(indexes->cellText(idxName, r));
        index.Columns = FromQ(indexes->cellText(idxColumns, r));
        // A number other than 0 makes the index non-unique, the reverse of what LoadFromModel
        // writes.
        index.Unique = indexes->cellNumber(idxType, r) == 0;
    }
}

// Saves first so that the model judges what is on screen. After true the model is current, which
// ExecuteCreate builds on; after false the dialog stays open.
bool TCreateTableDlg::Validate() {
    SaveToModel();
    const std::optional<TCreateTableProblem> problem = Model.Validate();
    if (!problem) return true;
    QWidget* focus = ui->edtTableName;
    // A table-name problem keeps the default focus and the current page. The others bring their
    // grid's page forward, so the marked row can be seen.
    if (problem->Place != TCreateTableProblem::plTableName) {
        const bool onIndexes = problem->Place == TCreateTableProblem::plIndexes;
        TColumnGrid* grid = onIndexes ? ui->grdIndexes : ui->grdColumns;
        ui->pcTable->setCurrentWidget(onIndexes ? ui->tsIndexes : ui->tsColumns);
        // A negative row belongs to no single row, so the selection stays.
        if (problem->Row >= 0) grid->setSelectedRow(static_cast<int>(problem->Row));
        focus = grid;
    }
    // The focus is set after the warning, so the message cannot take it away again.
    Dialogs().ShowWarning(problem->Message);
    UUIUtil::FocusIfEnabled(focus);
    return false;
}

// Clearing Not Null on row 2 also clears the primary key and auto-increment marks of row 2, since
// a primary key cannot hold nulls. Ticking Not Null changes nothing else.
void TCreateTableDlg::GridAfterEdit(int col, int row) {
    if (col != colNotNull || ui->grdColumns->isChecked(colNotNull, row)) return;
    ui->grdColumns->setChecked(colPK, row, false);
    ui->grdColumns->setChecked(colAutoInc, row, false);
}

// The save puts the current rows into the model, which then adapts them to the chosen mode. Just
// the data types are written back, so the model has to keep one element for each grid row.
void TCreateTableDlg::ApplyFieldTypeMode() {
    SaveToModel();
    Model.ApplyFieldTypeMode(FromQ(ui->cbbFieldTypeMode->currentText()));
    for (int r = 0; r < ui->grdColumns->rowCount(); ++r)
        ui->grdColumns->setCellText(colDataType, r, ToQ(Model.Columns[static_cast<std::size_t>(r)].DataType));
}

// The new row goes below the selected one: with 3 rows and row 1 selected, at is 2. No selection
// or an empty grid gives 0, the top. A selection of 5 in 3 rows is cut to 2, so the row is
// appended at 3.
void TCreateTableDlg::InsertRow(bool indexes) {
    TColumnGrid* grid = indexes ? ui->grdIndexes : ui->grdColumns;
    int selected = grid->selectedRow();
    if (selected >= grid->rowCount()) selected = grid->rowCount() - 1;
    const int at = grid->rowCount() == 0 || selected < 0 ? 0 : selected + 1;
    // Keeps typed cells, because the reload below rewrites both grids from the model. It also
    // gives the vector one element for each grid row, so at is a valid position in it.
    SaveToModel();
    if (indexes)
        Model.Indexes.insert(Model.Indexes.begin() + at, TCreateTableIndex{"", "", true});
    else
        Model.Columns.insert(Model.Columns.begin() + at, TCreateTableColumn{});
    LoadFromModel();
    // Selected after the reload has refilled the rows; the next insertion then lands below this
    // one.
    grid->setSelectedRow(at);
}

// Removes the row from the grid alone; the model follows at the next SaveToModel. An empty grid is
// ignored silently, while a filled one without a selection asks for it.
void TCreateTableDlg::DeleteRow(bool indexes) {
    TColumnGrid* grid = indexes ? ui->grdIndexes : ui->grdColumns;
    if (grid->rowCount() == 0) return;
    int selected = grid->selectedRow();
    if (selected >= grid->rowCount()) selected = grid->rowCount() - 1;
    if (selected < 0) {
        Dialogs().ShowWarning(indexes ? "Please select the INDEX you want to delete."
                                      : "Please select the COLUMN you want to delete.");
        return;
    }
    grid->deleteRow(selected);
}

// The text is built anew from the saved controls, so edits made in the form view appear in it.
// Nothing reads it back: ShowForm just swaps the panels.
void TCreateTableDlg::ShowSql() {
    ui->btnChangeView->setText(QStringLiteral("View SQL"));
    SaveToModel();
    ui->synSql->setText(ToQ(Model.BuildSqlText()));
    ui->pnlDesign->hide();
    ui->pnlSql->show();
}

void TCreateTableDlg::ShowForm() {
    ui->btnChangeView->setText(QStringLiteral("View Form"));
    ui->pnlSql->hide();
    ui->pnlDesign->show();
}

// Works on the model as Validate left it. A Result other than "created" or "failed" gives no
// message. OKBtnClick reads the same Result afterwards.
void TCreateTableDlg::ExecuteCreate() {
    ExecuteForm->ShowSql(Model);
    const std::string name = UStringUtil::Trim(Model.TableName);
    if (ExecuteForm->Result == "created") Dialogs().ShowMessage("Table " + name + " created.");
    if (ExecuteForm->Result == "failed") Dialogs().ShowMessage("Table " + name + " create failed.");
}

// In view-only mode OK just closes. Otherwise Created turns true on one path, valid input followed
// by a Result of "created"; a refusal or a failed attempt leaves the dialog open for corrections.
void TCreateTableDlg::OKBtnClick() {
    if (Model.ViewOnly) {
        accept();
        return;
    }
    Model.Created = false;
    if (!Validate()) return;
    ExecuteCreate();
    if (ExecuteForm->Result != "created") return;
    Model.Created = true;
    accept();
}

void TCreateTableDlg::CancelBtnClick() {
    Model.Created = false;
    reject();
}

// The controls are copied back however the dialog was closed, so after Cancel the model carries
// the edits too, and Created tells whether the table was made. Its value is taken before that copy
// and put back after it.
void ShowCreateTableDialog(TCreateTableDlgModel& model) {
    TCreateTableDlg dialog(model);
    dialog.LoadFromModel();
    dialog.exec();
    const bool created = model.Created;
    dialog.SaveToModel();
    model.Created = created;
}

}  // namespace qm
