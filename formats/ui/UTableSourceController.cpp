/*
 * Lets the user choose the source schema and table from the connected database's dictionary and
 * keeps the choice in the session options. A change in the schema part goes through the combined
 * controller to the table part, which refills its list and saves the selection that remains. A
 * change in the table part sets the table name on the source options and is then reported to the
 * outside. While stored options are loaded into the views, their events are detached, so that
 * loading does not count as a user's change.
 */
#include "formats/ui/UTableSourceController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "database/UDBDictionary.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "foundation/Exception.h"
#include "foundation/URttiUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"

namespace qm {

namespace {

// The layout that holds the widget, searched from its parent's layout down.
QLayout* LayoutOf(QLayout* layout, QWidget* widget) {
    // A widget item has no layout of its own, so the recursion passes null here and ends. The
    // search has to descend because indexOf only finds a layout's direct items.
    if (!layout) return nullptr;
    if (layout->indexOf(widget) >= 0) return layout;
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* found = LayoutOf(layout->itemAt(i)->layout(), widget)) return found;
    return nullptr;
}

// Puts moved where place stands in their grid layout.
void TakePlace(QWidget* moved, QWidget* place) {
    auto* grid = qobject_cast<QGridLayout*>(LayoutOf(place->parentWidget()->layout(), place));
    // Nothing moves unless both widgets are in the same grid layout.
    if (!grid || grid->indexOf(moved) < 0) return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(place), &row, &column, &rows, &columns);
    grid->removeWidget(moved);
    // The spans read above are not carried over: the moved widget takes a single cell. The other
    // widget stays in the grid, so the caller has to hide it first or both would show in one cell.
    grid->addWidget(moved, row, column);
}

int FindItem(const QComboBox* combo, const std::string& text) {
    // MatchFixedString compares the whole text and ignores case, so "orders" finds "ORDERS" but
    // not "ORDERS_OLD". The result is -1 when no item matches.
    return combo->findText(ToQ(text), Qt::MatchFixedString);
}

}  // namespace

TDBDictionary& SourceDictionary() {
    // The views are built on a dictionary reference, so without a connection the page cannot be
    // created and the exception ends InitUI.
    if (!SourceDBObject) throw Exception("No source database is connected.");
    return SourceDBObject->GetDictionary();
}

// --- schema

TSourceSchemaView::TSourceSchemaView(TSourceSchemaUIPackage& package, TDBDictionary& dictionary)
    : Package(package), Dictionary(dictionary) {
    SetEvent(Package.SchemaCombo, "OnChange", [this](QObject* sender) { DoChange(sender); });
    AddControlEvent(Package.SchemaCombo, "OnChange");
    SetEvent(Package.ShowViewsCheck, "OnClick", [this](QObject* sender) { DoChange(sender); });
    AddControlEvent(Package.ShowViewsCheck, "OnClick");
    if (!Dictionary.SupportsSchemas()) {
        Package.SchemaLabel->hide();
        Package.SchemaCombo->hide();
        // The check box moves into the hidden combo's cell so that no gap is left.
        TakePlace(Package.ShowViewsCheck, Package.SchemaCombo);
    }
    FillSchemas();
}

bool TSourceSchemaView::Validate() {
    // An empty list passes, since there is then no schema to choose.
    if (Package.SchemaCombo->count() == 0 || !GetSchema().empty()) return true;
    Dialogs().ShowWarning("choice or input schema name");
    UUIUtil::FocusIfEnabled(Package.SchemaCombo);
    return false;
}

void TSourceSchemaView::FillSchemas() {
    QComboBox* combo = Package.SchemaCombo;
    combo->clear();
    const TStringList schemas = Dictionary.GetSchemas();
    for (std::size_t i = 0; i < schemas.Count(); ++i) combo->addItem(ToQ(schemas[i]));
    // Qt selects the first item when it is added to an empty combo box; this undoes that, so the
    // selection comes only from the lookup below.
    combo->setCurrentIndex(-1);
    if (schemas.Count() == 0) return;
    // A schema set on the dictionary wins over the connection's current one.
    SelectSchema(Dictionary.Schema.empty() ? Dictionary.GetCurrentSchema() : Dictionary.Schema);
}

void TSourceSchemaView::SelectSchema(const std::string& schema) {
    // An empty or unknown name leaves the present selection alone; only the unknown one gives a
    // warning.
    if (schema.empty()) return;
    const int index = FindItem(Package.SchemaCombo, schema);
    if (index < 0) {
        Dialogs().ShowWarning("Source DB Schema: \"" + schema + "\" not exists.");
        return;
    }
    Package.SchemaCombo->setCurrentIndex(index);
}

std::string TSourceSchemaView::GetSchema() const { return FromQ(Package.SchemaCombo->currentText()); }

bool TSourceSchemaView::GetShowViews() const { return Package.ShowViewsCheck->isChecked(); }

void TSourceSchemaView::SetShowViews(bool on) { Package.ShowViewsCheck->setChecked(on); }

// --- table

TSourceTableView::TSourceTableView(TSourceTableUIPackage& package, TDBDictionary& dictionary)
    : Package(package), Dictionary(dictionary) {
    SetEvent(Package.TableCombo, "OnChange", [this](QObject* sender) { DoChange(sender); });
    AddControlEvent(Package.TableCombo, "OnChange");
    FillTables();
}

bool TSourceTableView::Validate() {
    if (!GetTable().empty()) return true;
    Dialogs().ShowWarning("choice or input table name");
    UUIUtil::FocusIfEnabled(Package.TableCombo);
    return false;
}

void TSourceTableView::FillTables() {
    QComboBox* combo = Package.TableCombo;
    // Read before the list is cleared, since clearing also loses the selected name.
    const std::string kept = GetTable();
    std::string schema = Schema;
    // The schema is taken from the view, then from the dictionary, then from the connection's
    // current schema, whichever is the first that is not empty.
    if (schema.empty()) schema = Dictionary.Schema.empty() ? Dictionary.GetCurrentSchema() : Dictionary.Schema;
    TStringList names = Dictionary.GetTables(schema);
    if (ShowViews) names.AddStrings(Dictionary.GetViews(schema));
    combo->clear();
    for (std::size_t i = 0; i < names.Count(); ++i) combo->addItem(ToQ(names[i]));
    // The earlier table is selected again if the new list has it; otherwise nothing is selected.
    // With ORDERS chosen, a change to a schema without ORDERS ends with no table.
    combo->setCurrentIndex(kept.empty() ? -1 : FindItem(combo, kept));
}

void TSourceTableView::SetSchema(const std::string& schema) {
    // An unchanged schema returns early, which saves asking the database for its tables again.
    if (schema == Schema) return;
    Schema = schema;
    FillTables();
}

void TSourceTableView::SetShowViews(bool on) {
    if (on == ShowViews) return;
    ShowViews = on;
    FillTables();
}

void TSourceTableView::SelectTable(const std::string& table) {
    // Unlike the schema lookup, a name that is not found also clears the selection. An empty name
    // clears it without a warning.
    const int index = table.empty() ? -1 : FindItem(Package.TableCombo, table);
    if (index < 0 && !table.empty()) Dialogs().ShowWarning("Source DB Table: \"" + table + "\" not exists.");
    Package.TableCombo->setCurrentIndex(index);
}

std::string TSourceTableView::GetTable() const { return FromQ(Package.TableCombo->currentText()); }

// --- controllers

void TSourceSchemaController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    SchemaOptions = TRttiUtil::CastTo<TDataConvertModel, TSourceSchemaOptions>(model);
}

void TSourceSchemaController::InitUI(TUIPackage* package) {
    View = std::make_unique<TSourceSchemaView>(*CastPartPackage<TSourceSchemaUIPackage>(package),
                                               SourceDictionary());
}

void TSourceSchemaController::LoadSessionOptions() {
    // Events are detached because selecting items and setting the check box would otherwise be
    // reported as changes while only part of the options is loaded.
    View->DetachEvents();
    SchemaView().SelectSchema(SchemaOptions->SourceSchema);
    SchemaView().SetShowViews(SchemaOptions->ShowViews);
    View->AttachEvents();
}

void TSourceSchemaController::SaveSessionOptions() {
    SchemaOptions->SourceSchema = SchemaView().GetSchema();
    SchemaOptions->ShowViews = SchemaView().GetShowViews();
}

void TSourceTableController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    TableOptions = TRttiUtil::CastTo<TDataConvertModel, TSourceTableOptions>(model);
}

void TSourceTableController::InitUI(TUIPackage* package) {
    auto view = std::make_unique<TSourceTableView>(*CastPartPackage<TSourceTableUIPackage>(package),
                                                   SourceDictionary());
    View = std::move(view);
    // The view's constructor has already filled the list with its default schema; this refills it
    // when the options ask for another schema or for views.
    if (TableOptions) SchemaChangedTo(TableOptions->Schema, TableOptions->ShowViews);
}

void TSourceTableController::SchemaChangedTo(const std::string& schema, bool showViews) {
    // Each setter refills the list only if its own value differs, so a change of both loads the
    // tables twice.
    TableView().SetSchema(schema);
    TableView().SetShowViews(showViews);
}

void TSourceTableController::LoadSessionOptions() {
    View->DetachEvents();
    // The list has to be filled for the stored schema first, because the table is looked up in it
    // by the next call.
    SchemaChangedTo(TableOptions->Schema, TableOptions->ShowViews);
    TableView().SelectTable(TableOptions->SourceTable);
    View->AttachEvents();
}

void TSourceTableController::SaveSessionOptions() {
    TableOptions->SourceTable = TableView().GetTable();
    TableOptions->ShowViews = TableView().ShowViews;
}

void TSourceTableController::SchemaChanged(const TSourceSchemaOptions& schema) {
    TableOptions->Schema = schema.SourceSchema;
    SchemaChangedTo(schema.SourceSchema, schema.ShowViews);
    // Refilling may have dropped the selected table, so the options are saved again from the view
    // and do not keep a table that the new list lacks.
    SaveSessionOptions();
}

void TSourceTableController::SelectTable(const std::string& table) {
    View->DetachEvents();
    TableView().SelectTable(table);
    View->AttachEvents();
    // With the events detached no change is reported, so the selection has to be stored here.
    SaveSessionOptions();
}

TTableSourceController::TTableSourceController()
    : SchemaController(std::make_unique<TSourceSchemaController>()),
      TableController(std::make_unique<TSourceTableController>()) {
    AddSubController(SchemaController.get());
    AddSubController(TableController.get());
    // The schema part reports to this controller and not to the table part directly, so the two
    // parts stay independent of each other.
    SchemaController->OnChange = [this](QObject* sender) { SchemaPartChanged(sender); };
    TableController->OnChange = [this](QObject* sender) { TablePartChanged(sender); };
}

TTableSourceController::~TTableSourceController() = default;

void TTableSourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    TableSourceOptions = TRttiUtil::CastTo<TDataConvertModel, TTableSourceOptions>(model);
    // The parts work on the option objects held by the table source options, so what they save is
    // visible here without copying. The model has to be a TTableSourceOptions, as the cast result
    // is used at once.
    SchemaController->SetModel(TableSourceOptions->SchemaChoice.get());
    TableController->SetModel(TableSourceOptions->TableChoice.get());
}

void TTableSourceController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TTableSourceUIPackage>(UIPackage);
    SchemaController->SetUIPackage(package->SchemaPackage.get());
    TableController->SetUIPackage(package->TablePackage.get());
}

void TTableSourceController::SetSourceItem(const std::string& table) {
    TableSourceOptions->SetTableName(table);
    TableController->SelectTable(table);
}

void TTableSourceController::SchemaPartChanged(QObject*) {
    // The schema is read from the options and not from the controls, so the schema part must have
    // saved its choice before its OnChange runs.
    TableController->SchemaChanged(*TableSourceOptions->SchemaChoice);
}

void TTableSourceController::TablePartChanged(QObject* sender) {
    // The name is set before the change is reported, so that listeners already find the new table
    // in the options.
    TableSourceOptions->SetTableName(TableSourceOptions->TableChoice->SourceTable);
    DoChange(sender);
}

}  // namespace qm
