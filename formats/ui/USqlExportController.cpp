/*
 * Moves the database kind, table, statement mode and update key of the SQL export page between its
 * widgets and the session options. One view serves pages with different sets of controls: where
 * the table edit, the mode combo or the key label is missing, the value is kept in a field of the
 * view, so a getter still returns what was set. The kind decides which modes are offered, and the
 * mode decides whether a key control shows. Validation follows the same chain, from kind to key.
 */
#include "formats/ui/USqlExportController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "foundation/URttiUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"

namespace qm {

namespace {
constexpr int kExportIncludeColumn = 0;
constexpr int kExportDestColumn = 2;
}  // namespace

void TSqlExportUIPackage::BindControls(QWidget* form) {
    DBTypeCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbDBType");
    // From here on a control may be missing and its pointer null, so the view tests each one
    // before using it.
    TableEdit = UUIUtil::FindControl<QLineEdit>(form, "edtTable");
    ModeCombo = UUIUtil::FindControl<QComboBox>(form, "cbbMode");
    UpdateKeyLabel = UUIUtil::FindControl<QLabel>(form, "lblUpdateKey");
    UpdateKeyEdit = UUIUtil::FindControl<QLineEdit>(form, "edtUpdateKey");
    UpdateKeyCombo = UUIUtil::FindControl<QComboBox>(form, "cbbUpdateKey");
    FieldGrid = UUIUtil::FindControl<TColumnGrid>(form, "grdFields");
}

TSqlExportView::TSqlExportView(TSqlExportUIPackage& package) : Package(package) {
    SetEvent(Package.DBTypeCombo, "OnChange", [this](QObject* sender) { DBTypeChange(sender); });
    AddControlEvent(Package.DBTypeCombo, "OnChange");
    if (Package.ModeCombo) {
        // Refreshes the key controls without reporting a change; the mode is read from the combo
        // when the options are saved.
        SetEvent(Package.ModeCombo, "OnChange", [this](QObject*) { UpdateKeyControls(); });
        AddControlEvent(Package.ModeCombo, "OnChange");
    }
    // Hidden until UpdateKeyControls finds a mode that needs a key.
    for (QWidget* key : {static_cast<QWidget*>(Package.UpdateKeyLabel), static_cast<QWidget*>(Package.UpdateKeyEdit),
                         static_cast<QWidget*>(Package.UpdateKeyCombo)})
        if (key) key->hide();
    // The count is tested before the column is touched: index 2 exists only from three columns on.
    // A page without a grid gets a typed key.
    KeyFromList = Package.FieldGrid && Package.FieldGrid->columnCount() > kExportDestColumn &&
                  Package.FieldGrid->column(kExportDestColumn)->readOnly();
}

// Stops at the first failed check and moves the focus to its control, so the user sees one message
// at a time.
bool TSqlExportView::Validate() {
    const auto refuse = [](const char* message, QWidget* control) {
        Dialogs().ShowWarning(message);
        if (control) UUIUtil::FocusIfEnabled(control);
        return false;
    };
    if (GetDBType().empty()) return refuse("Choice DB Type", Package.DBTypeCombo);
    if (Package.TableEdit && GetTableName().empty()) return refuse("Input Table Name", Package.TableEdit);
    if (!Package.ModeCombo) return true;
    // Compared in lower case, so "Update" from the combo and "update" from the stored field take
    // the same path.
    const std::string mode = SelectedMode();
    if (mode != "update" && mode != "upsert") return true;
    if (KeyFromList) {
        if (Package.UpdateKeyCombo && Package.UpdateKeyCombo->currentText().isEmpty())
            return refuse("Choice Update Key", Package.UpdateKeyCombo);
        return true;
    }
    const std::string key = GetUpdateKey();
    if (key.empty()) return refuse("Input Update Key", Package.UpdateKeyEdit);
    // The typed key must equal the destination name of a checked row, letter case included: "id"
    // is refused when the row says "ID", and also when the "id" row is unchecked.
    if (TColumnGrid* grid = Package.FieldGrid)
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->isChecked(kExportIncludeColumn, r) && FromQ(grid->cellText(kExportDestColumn, r)) == key) return true;
    return refuse("The update key Must in selected Destination Columns", Package.UpdateKeyEdit);
}

void TSqlExportView::DBTypeChange(QObject* sender) {
    UpdateModeItems();
    DoChange(sender);
}

void TSqlExportView::UpdateModeItems() {
    QComboBox* modes = Package.ModeCombo;
    if (!modes) return;
    const std::string type = UUtf8::AsciiLower(GetDBType());
    // The index is -1 when "Upsert" is not listed. That also keeps the item from being added twice
    // when the user goes from one kind with upsert to another.
    const int upsert = modes->findText(QStringLiteral("Upsert"), Qt::MatchFixedString);
    if (type == "access" || type == "dbf") {
        // Without an upsert statement the mode falls back to "Insert" rather than to none.
        const bool wasUpsert = upsert >= 0 && modes->currentIndex() == upsert;
        if (upsert >= 0) modes->removeItem(upsert);
        if (wasUpsert) modes->setCurrentIndex(modes->findText(QStringLiteral("Insert"), Qt::MatchFixedString));
        for (QWidget* key : {static_cast<QWidget*>(Package.UpdateKeyLabel),
                             static_cast<QWidget*>(Package.UpdateKeyEdit),
                             static_cast<QWidget*>(Package.UpdateKeyCombo)})
            if (key) key->hide();
        if (wasUpsert) UpdateKeyControls();
    } else if (upsert < 0) {
        modes->addItem(QStringLiteral("Upsert"));
    }
}

// For comparisons only. GetMode returns the text as the combo spells it, and that is what the
// options store.
std::string TSqlExportView::SelectedMode() const {
    return UUtf8::AsciiLower(Package.ModeCombo ? FromQ(Package.ModeCombo->currentText()) : Mode);
}

void TSqlExportView::UpdateKeyControls() {
    const std::string mode = SelectedMode();
    const bool keyed = mode == "update" || mode == "upsert";
    if (Package.UpdateKeyLabel) Package.UpdateKeyLabel->setVisible(keyed);
    // KeyFromList picks one of the two key controls, so the combo and the edit never show
    // together.
    if (Package.UpdateKeyCombo) Package.UpdateKeyCombo->setVisible(keyed && KeyFromList);
    if (Package.UpdateKeyEdit) Package.UpdateKeyEdit->setVisible(keyed && !KeyFromList);
    if (keyed && KeyFromList) FillKeyChoices();
}

void TSqlExportView::FillKeyChoices() {
    QComboBox* keys = Package.UpdateKeyCombo;
    // A filled list is left alone, so switching between modes keeps the chosen key. SetTableName
    // empties it to force a new reading of the grid.
    if (!keys || keys->count() > 0 || !Package.FieldGrid) return;
    for (int r = 0; r < Package.FieldGrid->rowCount(); ++r) keys->addItem(Package.FieldGrid->cellText(kExportDestColumn, r));
}

std::string TSqlExportView::GetDBType() const { return FromQ(Package.DBTypeCombo->currentText()); }

void TSqlExportView::SetDBType(const std::string& type) {
    const int index = Package.DBTypeCombo->findText(ToQ(type), Qt::MatchFixedString);
    if (index >= 0) Package.DBTypeCombo->setCurrentIndex(index);
}

std::string TSqlExportView::GetTableName() const {
    return Package.TableEdit ? FromQ(Package.TableEdit->text()) : TableName;
}

void TSqlExportView::SetTableName(const std::string& name) {
    if (!Package.TableEdit) {
        TableName = name;
        return;
    }
    Package.TableEdit->setText(ToQ(name));
    // Keys of the former table must go, because FillKeyChoices skips a list that has entries.
    if (KeyFromList && Package.UpdateKeyCombo) Package.UpdateKeyCombo->clear();
    SetMode("Insert");
}

std::string TSqlExportView::GetMode() const {
    return Package.ModeCombo ? FromQ(Package.ModeCombo->currentText()) : Mode;
}

void TSqlExportView::SetMode(const std::string& mode) {
    if (!Package.ModeCombo) {
        Mode = mode;
        return;
    }
    // A mode that is not listed leaves the selection as it is. The key controls are refreshed here
    // directly, since the combo's own handler may be detached during loading.
    const int index = Package.ModeCombo->findText(ToQ(mode), Qt::MatchFixedString);
    if (index >= 0) Package.ModeCombo->setCurrentIndex(index);
    UpdateKeyControls();
}

std::string TSqlExportView::GetUpdateKey() const {
    // The label decides whether the page has a key at all; the edit and the combo are looked at
    // only after that.
    if (!Package.UpdateKeyLabel) return UpdateKey;
    if (KeyFromList) return Package.UpdateKeyCombo ? FromQ(Package.UpdateKeyCombo->currentText()) : std::string();
    return Package.UpdateKeyEdit ? FromQ(Package.UpdateKeyEdit->text()) : std::string();
}

void TSqlExportView::SetUpdateKey(const std::string& key) {
    if (!Package.UpdateKeyLabel) {
        UpdateKey = key;
    } else if (KeyFromList) {
        if (!Package.UpdateKeyCombo) return;
        // Finds the key only if the list is already filled, which SetMode does for a keyed mode.
        // The match respects letter case, and an unknown key leaves the selection unchanged.
        const int index = Package.UpdateKeyCombo->findText(ToQ(key), Qt::MatchExactly);
        if (index >= 0) Package.UpdateKeyCombo->setCurrentIndex(index);
    } else if (Package.UpdateKeyEdit) {
        Package.UpdateKeyEdit->setText(ToQ(key));
    }
}

void TSqlExportController::SetModel(TDataConvertModel* model) {
    TFileExportController::SetModel(model);
    SqlOptions = TRttiUtil::CastTo<TDataConvertModel, TSqlExportOptions>(model);
}

void TSqlExportController::InitUI(TUIPackage* package) {
    View = std::make_unique<TSqlExportView>(*CastPartPackage<TSqlExportUIPackage>(package));
}

void TSqlExportController::SaveSessionOptions() {
    TSqlExportView& view = SqlView();
    // No kind is chosen yet on a new page; the page's check asks for one.
    if (const std::string type = view.GetDBType(); type.empty())
        SqlOptions->DBType.clear();
    else
        SqlOptions->SetDBType(type);
    SqlOptions->Table = view.GetTableName();
    SqlOptions->Mode = view.GetMode();
    SqlOptions->UpdateKey = view.GetUpdateKey();
}

void TSqlExportController::LoadSessionOptions() {
    TSqlExportView& view = SqlView();
    view.DetachEvents();
    view.SetDBType(SqlOptions->DBType);
    view.SetTableName(SqlOptions->Table);
    // Comes before the key, because selecting a keyed mode fills the key list. With "Upsert" and
    // "id" saved, the table sets "Insert", this call selects "Upsert" and lists the columns, and
    // then "id" can be found.
    view.SetMode(SqlOptions->Mode);
    view.SetUpdateKey(SqlOptions->UpdateKey);
    view.AttachEvents();
}

void TSqlExportController::SourceChanged(TSourceOptions* source) {
    if (!source) return;
    // SetTableName also touches the mode combo, so events are off here. The options therefore get
    // the table name by hand below.
    View->DetachEvents();
    SqlView().SetTableName(source->ItemName);
    View->AttachEvents();
    SqlOptions->Table = source->ItemName;
}

}  // namespace qm
