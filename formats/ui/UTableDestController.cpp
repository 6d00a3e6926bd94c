/*
 * Runs the page for a table target: one part picks the schema, the other the table, the load type,
 * the update key and whether the result goes to a SQL file. Both views take their lists from the
 * dictionary of the shared target database object, fetched when they are built; without a target
 * the lists stay empty. The page controller passes a schema change to the table part, and on a
 * source change it tries the source's item name as the table. Refilling a list drops its
 * selection, so the code restores choices after each refill and sets the controls in order of
 * dependence.
 */
#include "formats/ui/UTableDestController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "database/UDBDictionary.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "formats/ui/UTableDestUIPackage.h"
#include "formats/ui/UTxtSourceView.h"
#include "formats/ui/UViewDataForm.h"
#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"
#include "session/ui/UFileViewerForm.h"
#include "session/ui/UPartUIPackage.h"
#include "session/ui/USqlWindowHook.h"

namespace qm {

namespace {

// The item of that text, the letter case ignored; -1 when none.
int FindItem(const QComboBox* combo, const std::string& text) {
    return combo->findText(ToQ(text), Qt::MatchFixedString);
}

// The rows of a query of the target in "View Data", freed when closed.
void ShowRows(const std::string& sql) {
    // Without a target there is nothing to query, and no window opens.
    if (!TargetDBObject) return;
    TViewDataForm form;
    form.SetLogon(TargetDBObject);
    form.ShowQuery(sql);
}

void SetItems(QComboBox* combo, const TStringList& items) {
    combo->clear();
    for (std::size_t i = 0; i < items.Count(); ++i) combo->addItem(ToQ(items[i]));
    // QComboBox selects the first item added to an empty list by itself. Clearing that leaves the
    // choice open, so every caller has to select an item afterwards if it wants one.
    combo->setCurrentIndex(-1);
}

}  // namespace

// Points into the target object, so the result is good only as long as that object lives; null
// without a target.
TDBDictionary* TargetDictionary() { return TargetDBObject ? &TargetDBObject->GetDictionary() : nullptr; }

// --- schema

TDestSchemaView::TDestSchemaView(TDestSchemaUIPackage& package)
    : SchemaLabel(package.SchemaLabel),
      SchemaCombo(package.SchemaCombo),
      TableListGrid(package.TableListGrid),
      Dictionary(TargetDictionary()) {
    SetEvent(SchemaCombo, "OnChange", [this](QObject* sender) { SchemaChanged(sender); });
    AddControlEvent(SchemaCombo, "OnChange");
    // The grid is optional. The column is added only when the form defines none, so a page with
    // its own columns keeps them.
    if (TableListGrid) {
        // The first column names the tables, its button shows their rows.
        if (TableListGrid->columnCount() == 0)
            TableListGrid->addColumn(TGridColumnKind::Button, QStringLiteral("clmTable"),
                                     QStringLiteral("Table"), 160);
        QObject::connect(TableListGrid, &TColumnGrid::buttonClicked, TableListGrid,
                         Guarded([this](int col, int row) {
                             if (col == 0) ShowTableData(row);
                         }));
    }
    // The hidden combo stays in use: it is empty then, so GetSchema returns an empty name and the
    // table list is asked for with that.
    if (!Dictionary || !Dictionary->SupportsSchemas()) HideSchemaControls();
    LoadSchemas();
    RefreshTableList();
}

std::string TDestSchemaView::GetSchema() const { return FromQ(SchemaCombo->currentText()); }

void TDestSchemaView::SetSchema(const std::string& name) {
    int index = FindItem(SchemaCombo, name);
    // An unknown name falls back to the first schema, an empty one selects nothing. With "hr" and
    // "sales" listed, "SALES" gives index 1, "old" gives 0 and an empty name gives -1.
    if (index < 0 && !name.empty() && SchemaCombo->count() > 0) index = 0;
    SchemaCombo->setCurrentIndex(index);
    RefreshTableList();
}

void TDestSchemaView::LoadSchemas() {
    if (!Dictionary) return;
    // A database without schemas gets an empty list; SetSchema then finds no first entry to fall
    // back on and leaves nothing selected.
    SetItems(SchemaCombo, Dictionary->SupportsSchemas() ? Dictionary->GetSchemas() : TStringList());
    SetSchema(Dictionary->GetCurrentSchema());
}

void TDestSchemaView::RefreshTableList() {
    if (!TableListGrid || !Dictionary) return;
    const TStringList tables = Dictionary->GetTables(GetSchema());
    // Sets the exact number of rows, so a shorter list leaves no names of the former schema
    // behind.
    TableListGrid->setRowCount(static_cast<int>(tables.Count()));
    for (std::size_t i = 0; i < tables.Count(); ++i) TableListGrid->setCellText(0, static_cast<int>(i), ToQ(tables[i]));
}

void TDestSchemaView::SchemaChanged(QObject* sender) {
    {
        // The inner block ends the wait cursor before DoChange, so the handlers of the change run
        // with the normal one.
        UUIUtil::TWaitCursor wait;
        RefreshTableList();
    }
    DoChange(sender);
}

void TDestSchemaView::ShowTableData(int row) {
    // The row comes from a click, so it is checked against the grid's present size before the cell
    // is read.
    if (!TableListGrid || !TargetDBObject || row < 0 || row >= TableListGrid->rowCount()) return;
    const std::string table = FromQ(TableListGrid->cellText(0, row));
    if (table.empty()) return;
    ShowRows(TargetDBObject->GetDictionary().GetSelectAllSql(GetSchema(), table));
}

void TDestSchemaView::HideSchemaControls() {
    SchemaLabel->hide();
    SchemaCombo->hide();
}

// --- table

TDestTableView::TDestTableView(TDestTableUIPackage& package)
    : TableCombo(package.TableCombo),
      NewTableButton(package.NewTableButton),
      RefreshTablesButton(package.RefreshTablesButton),
      LoadTypeCombo(package.LoadTypeCombo),
      UpdateKeyLabel(package.UpdateKeyLabel),
      UpdateKeyCombo(package.UpdateKeyCombo),
      SaveToGroup(package.SaveToGroup),
      SqlFileLabel(package.SqlFileLabel),
      SqlFileEdit(package.SqlFileEdit),
      EncodingCombo(package.EncodingCombo),
      Dictionary(TargetDictionary()) {
    // Shared by the controls whose change needs no update of other controls; the others get a
    // handler that adjusts the page first and then calls DoChange.
    const auto change = [this](QObject* sender) { DoChange(sender); };
    const std::pair<QObject*, std::pair<const char*, TNotifyEvent>> events[] = {
        {NewTableButton, {"OnClick", [this](QObject* sender) { NewTableClick(sender); }}},
        {RefreshTablesButton, {"OnClick", [this](QObject* sender) { RefreshTablesClick(sender); }}},
        {TableCombo, {"OnChange", [this](QObject* sender) { TableChanged(sender); }}},
        {LoadTypeCombo, {"OnChange", [this](QObject* sender) { LoadTypeChanged(sender); }}},
        {UpdateKeyCombo, {"OnChange", change}},
        {SqlFileEdit, {"OnChange", change}},
        {EncodingCombo, {"OnChange", change}},
        {SaveToGroup, {"OnClick", [this](QObject* sender) { SaveToChanged(sender); }}},
    };
    for (const auto& [control, event] : events) {
        SetEvent(control, event.first, event.second);
        // Registered events are the ones switched off while options are loaded.
        AddControlEvent(control, event.first);
    }
    // Pages that have them; they change nothing, so loading a session leaves them on.
    if (package.ShowTableDataButton)
        SetEvent(package.ShowTableDataButton, "OnClick", [this](QObject* sender) { ShowTableData(sender); });
    if (package.ShowTableCountButton)
        SetEvent(package.ShowTableCountButton, "OnClick",
                 [this](QObject* sender) { ShowTableCount(sender); });
    // Must be set before the first fill, which reads it. SetSchema returns early for this same
    // name, so the list has to be filled here.
    if (Dictionary) Schema = Dictionary->GetCurrentSchema();
    RefreshTables();
}

TDestTableView::~TDestTableView() = default;

std::string TDestTableView::GetTable() const { return FromQ(TableCombo->currentText()); }

void TDestTableView::SetTable(const std::string& name) {
    // A name that is not listed clears the selection. The keys are refilled by a direct call,
    // because the combo's handler may be off while options are loaded.
    TableCombo->setCurrentIndex(FindItem(TableCombo, name));
    FillUpdateKeys();
}

void TDestTableView::SetTableAndNotify(const std::string& name) {
    SetTable(name);
    // Reports the change only when the name was found; there is no sender, as no control was used.
    if (TableCombo->currentIndex() >= 0) DoChange(nullptr);
}

std::string TDestTableView::GetLoadType() const { return FromQ(LoadTypeCombo->currentText()); }

void TDestTableView::SetLoadType(const std::string& type) {
    LoadTypeCombo->setCurrentIndex(FindItem(LoadTypeCombo, type));
    // Called directly for the same reason as in SetTable: the load type combo may have its event
    // off.
    UpdateKeyVisibility();
}

std::string TDestTableView::GetUpdateKey() const { return FromQ(UpdateKeyCombo->currentText()); }

void TDestTableView::SetUpdateKey(const std::string& key) {
    const int index = FindItem(UpdateKeyCombo, key);
    UpdateKeyCombo->setCurrentIndex(index);
    // GetUpdateKey reads the text, not the index, so the text has to be emptied too or an earlier
    // key would remain.
    if (index < 0) UpdateKeyCombo->setEditText({});
}

std::string TDestTableView::GetSaveTo() const { return FromQ(SaveToGroup->itemText()); }

void TDestTableView::SetSaveTo(const std::string& saveTo) {
    const int index = SaveToGroup->items().indexOf(ToQ(saveTo), 0);
    // A text that is not among the choices selects the first one, so the group is never left
    // without a choice by a load.
    SaveToGroup->setItemIndex(index < 0 ? 0 : index);
    UpdateSqlFileControls();
}

std::string TDestTableView::GetSqlFile() const { return FromQ(SqlFileEdit->fileName()); }
void TDestTableView::SetSqlFile(const std::string& file) { SqlFileEdit->setFileName(ToQ(file)); }
std::string TDestTableView::GetEncoding() const { return FromQ(EncodingCombo->currentText()); }
void TDestTableView::SetEncoding(const std::string& encoding) { EncodingCombo->setCurrentIndex(FindItem(EncodingCombo, encoding)); }

void TDestTableView::SetSchema(const std::string& name) {
    if (name == Schema) return;
    // Read before RefreshTables, which clears the selection. A table of the same name in the new
    // schema stays chosen, for example "orders" in both; otherwise none is selected. An unchanged
    // schema returns above without a query.
    const std::string table = GetTable();
    Schema = name;
    RefreshTables();
    SetTable(table);
}

void TDestTableView::RefreshTables() {
    SetItems(TableCombo, Dictionary ? Dictionary->GetTables(Schema) : TStringList());
}

void TDestTableView::FillUpdateKeys() {
    UpdateKeyCombo->clear();
    UpdateKeyCombo->setEditText({});
    // With no table chosen the key list just stays empty.
    if (TableCombo->currentIndex() < 0 || !Dictionary) return;
    const std::string table = GetTable();
    // Unique columns come first as the likely keys, then the remaining fields without repeats.
    // Unique "id" and fields "name", "id", "age" give "id", "name", "age".
    TStringList keys = Dictionary->GetUniqueColumns(Schema, table);
    const TStringList fields = Dictionary->GetFieldNames(Schema, table);
    for (std::size_t i = 0; i < fields.Count(); ++i)
        if (keys.IndexOf(fields[i]) < 0) keys.Add(fields[i]);
    SetItems(UpdateKeyCombo, keys);
    // No key is preselected; the user or SetUpdateKey has to choose one.
    UpdateKeyCombo->setEditText({});
}

void TDestTableView::UpdateKeyVisibility() {
    const std::string type = GetLoadType();
    // The update key matters for these two load types only, and Validate asks for it under the
    // same condition.
    const bool keyed = type == "Update" || type == "Upsert";
    UpdateKeyLabel->setVisible(keyed);
    UpdateKeyCombo->setVisible(keyed);
}

bool TDestTableView::IsSqlFileSelected() const { return GetSaveTo() == "SQL File"; }

void TDestTableView::UpdateSqlFileControls() {
    // The controls are disabled, not hidden or emptied, so a file name and encoding survive
    // switching the target and are still saved.
    const bool on = IsSqlFileSelected();
    SqlFileLabel->setEnabled(on);
    SqlFileEdit->setEnabled(on);
    EncodingCombo->setEnabled(on);
}

void TDestTableView::NewTableClick(QObject* sender) {
    if (!TargetDBObject) return;
    // Built on first use and kept for later clicks. The source and the schema are handed over on
    // every click, since both may have changed in between.
    if (!TableCreator) TableCreator = std::make_unique<TDestTableCreator>();
    TableCreator->SetSourceOptions(SourceOptions);
    TableCreator->Schema = Schema;
    if (!TableCreator->CreateTable()) return;
    // The new table must be in the list before SetTable can select it. When creation returns
    // false, the page stays as it was.
    RefreshTables();
    SetTable(TableCreator->GetTableName());
    DoChange(sender);
}

void TDestTableView::RefreshTablesClick(QObject*) {
    // Remembered first, because the refill leaves nothing selected.
    const std::string table = GetTable();
    RefreshTables();
    SetTable(table);
}

void TDestTableView::TableChanged(QObject* sender) {
    // The keys are rebuilt before the change is reported, so a handler that reads the view does
    // not get a key of the former table.
    FillUpdateKeys();
    DoChange(sender);
}

void TDestTableView::LoadTypeChanged(QObject* sender) {
    UpdateKeyVisibility();
    DoChange(sender);
}

void TDestTableView::SaveToChanged(QObject* sender) {
    UpdateSqlFileControls();
    DoChange(sender);
}

void TDestTableView::ShowTableData(QObject*) {
    if (TableCombo->currentIndex() < 0 || !Dictionary) return;
    const std::string sql = Dictionary->GetSelectAllSql(Schema, GetTable());
    // The hook gets the statement first; the "View Data" window opens only when it returns false.
    if (!OpenDestQuery(sql)) ShowRows(sql);
}

void TDestTableView::ShowTableCount(QObject*) {
    if (TableCombo->currentIndex() < 0 || !Dictionary) return;
    const std::string sql = Dictionary->GetCountSql(Schema, GetTable());
    if (!OpenDestQuery(sql)) ShowRows(sql);
}

// Checks from the top down and stops at the first gap, with the focus on the control concerned.
// The key counts only for "Update" and "Upsert", the file name only for a SQL file target.
bool TDestTableView::Validate() {
    const auto refuse = [](const char* message, QWidget* control) {
        Dialogs().ShowMessage(message);
        UUIUtil::FocusIfEnabled(control);
        return false;
    };
    if (UStringUtil::Trim(GetTable()).empty()) return refuse("select table name", TableCombo);
    const std::string type = UStringUtil::Trim(GetLoadType());
    if (type.empty()) return refuse("select load type", LoadTypeCombo);
    if ((type == "Update" || type == "Upsert") && GetUpdateKey().empty())
        return refuse("select update key", UpdateKeyCombo);
    if (IsSqlFileSelected() && GetSqlFile().empty()) return refuse("enter SQL file name", SqlFileEdit);
    return true;
}

// --- controllers

void TDestSchemaController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    SchemaOptions = TRttiUtil::CastTo<TDataConvertModel, TDestSchemaOptions>(model);
}

void TDestSchemaController::InitUI(TUIPackage* package) {
    View = std::make_unique<TDestSchemaView>(*CastPartPackage<TDestSchemaUIPackage>(package));
}

void TDestSchemaController::LoadSessionOptions() {
    // Keeps the view's events off until the function ends, so setting the schema does not report a
    // change.
    TViewEventsOff off(*View);
    SchemaView().SetSchema(SchemaOptions->Schema);
}

void TDestSchemaController::SaveSessionOptions() { SchemaOptions->Schema = SchemaView().GetSchema(); }

void TDestTableController::SetModel(TDataConvertModel* model) {
    TDestController::SetModel(model);
    TableOptions = TRttiUtil::CastTo<TDataConvertModel, TDestTableOptions>(model);
}

void TDestTableController::InitUI(TUIPackage* package) {
    View = std::make_unique<TDestTableView>(*CastPartPackage<TDestTableUIPackage>(package));
}

void TDestTableController::LoadSessionOptions() {
    TDestTableView& view = TableView();
    TViewEventsOff off(view);
    // The schema refills the tables, and selecting a table refills the keys and clears the chosen
    // one. So schema, table and key must be set in this order; a key set before the table would be
    // lost.
    view.SetSchema(TableOptions->Schema);
    view.SetTable(TableOptions->Table);
    view.SetLoadType(TableOptions->LoadType);
    view.SetUpdateKey(TableOptions->UpdateKey);
    view.SetSaveTo(TableOptions->SaveTo);
    view.SetSqlFile(TableOptions->SqlFile);
    view.SetEncoding(TableOptions->SqlEncoding);
}

void TDestTableController::SaveSessionOptions() {
    const TDestTableView& view = TableView();
    // The schema is not written here: it belongs to the schema part, and this view follows it
    // through SchemaChanged.
    TableOptions->Table = view.GetTable();
    TableOptions->LoadType = view.GetLoadType();
    TableOptions->UpdateKey = view.GetUpdateKey();
    TableOptions->SaveTo = view.GetSaveTo();
    TableOptions->SqlFile = view.GetSqlFile();
    TableOptions->SqlEncoding = view.GetEncoding();
}

void TDestTableController::SetTableSourceOptions(TSourceOptions* options) {
    SetSourceOptions(options);
    // Before the view exists only the controller keeps the source; InitUIForSubControllers hands
    // it over again later.
    if (View) TableView().SetSourceOptions(options);
}

// Needs the view to exist, since TableView dereferences it.
void TDestTableController::SchemaChanged(const TDestSchemaOptions& schema) { TableView().SetSchema(schema.Schema); }

void TDestTableController::SelectTableFromSource() {
    if (SourceOptions) TableView().SetTableAndNotify(SourceOptions->ItemName);
}

TTableDestController::TTableDestController()
    : SchemaController(std::make_unique<TDestSchemaController>()),
      TableController(std::make_unique<TDestTableController>()) {
    // A schema change is handled inside this controller, while a change of the table part is
    // passed on through ViewChanged.
    SchemaController->OnChange = [this](QObject* sender) { SchemaPartChanged(sender); };
    TableController->OnChange = [this](QObject* sender) { TablePartChanged(sender); };
    AddSubController(SchemaController.get());
    AddSubController(TableController.get());
}

TTableDestController::~TTableDestController() = default;

void TTableDestController::SetModel(TDataConvertModel* model) {
    TDestController::SetModel(model);
    TableDestOptions = TRttiUtil::CastTo<TDataConvertModel, TTableDestOptions>(model);
    // Each part works directly on its own half of the options, which stay owned by the model, so
    // the model must outlive its use here.
    SchemaController->SetModel(TableDestOptions->SchemaOptions.get());
    TableController->SetModel(TableDestOptions->TableOptions.get());
}

void TTableDestController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TTableDestUIPackage>(UIPackage);
    SchemaController->SetUIPackage(package->SchemaPackage.get());
    TableController->SetUIPackage(package->TablePackage.get());
    // Comes after the packages are set, so that the table view can receive the source too.
    TableController->SetTableSourceOptions(SourceOptions);
}

void TTableDestController::UpdateFromSource(QObject*) {
    // Hands over the source first, because the selection below reads the item name from it.
    // Without a source the table choice stays as it is.
    TableController->SetTableSourceOptions(SourceOptions);
    TableController->SelectTableFromSource();
}

void TTableDestController::SchemaPartChanged(QObject*) {
    // Takes the schema from the options, not from the view, so the schema part has to save it
    // before its OnChange runs.
    TableController->SchemaChanged(*TableDestOptions->SchemaOptions);
}

void TTableDestController::TablePartChanged(QObject* sender) { ViewChanged(sender); }

void TTableDestController::ViewResult(QObject*) {
    // A SQL file target is shown from the file and needs no database connection, so this test
    // comes first.
    if (TableDestOptions->IsSaveToSqlFile()) return TFileViewerForm::ShowFile(TableDestOptions->GetSqlFile());
    TDBObjectFactory* db = TableDestOptions->GetTargetDBObject();
    if (!db) return;
    const std::string sql =
        db->GetDictionary().GetSelectAllSql(TableDestOptions->GetSchema(), TableDestOptions->GetTable());
    // The hook may be unset, so it is tested before the call.
    if (ShowTableInSqlWindow) return ShowTableInSqlWindow(*db, sql);
    // Without the main window's SQL window the rows show in "View Data".
    TViewDataForm form;
    form.SetLogon(db);
    form.ShowQuery(sql);
}

}  // namespace qm
