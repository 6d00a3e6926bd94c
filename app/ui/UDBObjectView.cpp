/*
 * Fills a schema box and an object tree from the DB object's dictionary and runs the table
 * commands of the tree's popup menu. SetControls comes first, then SetDBObject at each logon,
 * which fills the box, builds the tree skeleton and loads both groups. The text of the schema box
 * is the one source for the current schema, and the tree's current item decides which table a
 * command works on. Commands that reach the database first check that the connection is free, and
 * those that may change tables reload the tree afterwards.
 */
#include "app/ui/UDBObjectView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

#include "app/ui/UConnectionGuard.h"
#include "database/UCreateTableDlgModel.h"
#include "database/UDBDictionary.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UNewTableCreator.h"
#include "database/UTableCreator.h"
#include "database/ui/UCreateTableDlg.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"

namespace qm {

namespace {

// The cursor shows work until the scope ends, also by an error.
class TWaitCursor {
public:
    // The destructor drops the widget's own cursor and does not restore an earlier one, so a
    // nested guard on the same widget would end the wait cursor too soon.
    explicit TWaitCursor(QWidget* widget) : widget_(widget) { widget_->setCursor(Qt::WaitCursor); }
    ~TWaitCursor() { widget_->unsetCursor(); }
    // A copy would unset the cursor when it is destroyed, while the first guard is still active.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    QWidget* widget_;
};

QIcon Image(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

}  // namespace

// The default action blocks in exec, so the model passed by reference outlives the dialog that
// uses it.
TDBObjectView::TDBObjectView()
    : ShowStructure([](TCreateTableDlgModel& model) {
          TCreateTableDlg dialog(model);
          dialog.LoadFromModel();
          dialog.exec();
      }) {}

TDBObjectView::~TDBObjectView() = default;

// Must run before SetDBObject, which uses all four controls without a null check.
void TDBObjectView::SetControls(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaBox, QMenu* popup) {
    tree_ = tree;
    schemaLabel_ = schemaLabel;
    schemaBox_ = schemaBox;
    popup_ = popup;
    // Names are never cut: the column grows with them and the tree scrolls.
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A stretched last section ignores its resize mode, which would undo the setting above.
    tree_->header()->setStretchLastSection(false);
}

// Runs again at each logon. The factory must not be null, and it has to outlive its use here
// because only pointers into it are kept.
void TDBObjectView::SetDBObject(TDBObjectFactory* dbObject) {
    dbObject_ = dbObject;
    dictionary_ = &dbObject->GetDictionary();
    executor_.SetConnection(&dbObject->GetConnection());
    // The controls stay the same between logons, so they are connected once. Connecting again at a
    // second logon would make one double-click call OnViewTableData twice.
    if (!hooked_) {
        hooked_ = true;
        // Only the user's choice changes the schema; filling the list does not.
        connect(schemaBox_, &QComboBox::activated, this, Guarded([this](int) { SchemaChange(); }));
        connect(tree_, &QTreeWidget::currentItemChanged, this,
                Guarded([this](QTreeWidgetItem*, QTreeWidgetItem*) { TreeChange(); }));
        connect(tree_, &QTreeWidget::itemDoubleClicked, this,
                Guarded([this](QTreeWidgetItem*, int) { TreeDblClick(); }));
        tree_->setContextMenuPolicy(Qt::CustomContextMenu);
        // The tree reports the position in viewport coordinates, so the viewport and not the tree
        // has to map it to the screen.
        connect(tree_, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { popup_->exec(tree_->viewport()->mapToGlobal(pos)); });
    }
    // The order matters: LoadGroup, called by Refresh, reads the schema from the box and looks for
    // the group nodes that BuildTree adds. The menu items exist only after BuildTree, so they are
    // enabled last.
    FillSchemas();
    BuildTree();
    Refresh();
    SetItemsEnabled(true);
}

void TDBObjectView::FillSchemas() {
    schemaBox_->clear();
    const bool schemas = dictionary_->SupportsSchemas();
    schemaLabel_->setVisible(schemas);
    schemaBox_->setVisible(schemas);
    // The box is already empty here, so GetSchema gives an empty name to the dictionary calls.
    if (!schemas) return;
    const TStringList list = dictionary_->GetSchemas();
    for (std::size_t i = 0; i < list.Count(); ++i) schemaBox_->addItem(ToQ(list[i]));
    // When the current schema is not in the list, findText gives -1, which leaves nothing
    // selected.
    schemaBox_->setCurrentIndex(schemaBox_->findText(ToQ(dictionary_->GetCurrentSchema()), Qt::MatchExactly));
    schemaBox_->setEnabled(true);
    dictionary_->Schema = GetSchema();
}

void TDBObjectView::CreateMenuItems() {
    // RefreshItem marks the whole set as created; the actions belong to the popup and are reused
    // when the tree is rebuilt.
    if (RefreshItem) return;
    auto item = [this](const char* caption, const char* hint, void (TDBObjectView::*handler)()) {
        auto* action = new QAction(QString::fromLatin1(caption), popup_);
        action->setStatusTip(QString::fromLatin1(hint));
        action->setToolTip(QString::fromLatin1(hint));
        connect(action, &QAction::triggered, this, Guarded([this, handler](bool) { (this->*handler)(); }));
        return action;
    };
    RefreshItem = item("Refresh", "Refresh Object Tree", &TDBObjectView::RefreshClick);
    CreateTableItem = item("Create Table", "Create New Table", &TDBObjectView::CreateTableClick);
    DropTableItem = item("Drop Table", "Drop Table", &TDBObjectView::DropTableClick);
    ViewTableStructItem = item("View Table Struct", "View Table Struct", &TDBObjectView::ViewTableStructClick);
    ViewTableDataItem = item("View Table Data", "View Table Data", &TDBObjectView::ViewTableDataClick);
    // The five items go above whatever the popup already holds; a null position appends them to an
    // empty menu.
    QAction* first = popup_->actions().isEmpty() ? nullptr : popup_->actions().first();
    popup_->insertActions(first, {RefreshItem, CreateTableItem, DropTableItem, ViewTableStructItem, ViewTableDataItem});
}

void TDBObjectView::BuildTree() {
    CreateMenuItems();
    tree_->clear();
    auto* root = new QTreeWidgetItem(tree_, {ToQ(dictionary_->GetDatabaseName())});
    root->setIcon(0, Image(QStyle::SP_DriveHDIcon));
    auto* tables = new QTreeWidgetItem(root, {QStringLiteral("Tables")});
    tables->setIcon(0, Image(QStyle::SP_DirIcon));
    // Shows the expand arrow even while the group has no children.
    tables->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    auto* views = new QTreeWidgetItem(root, {QStringLiteral("Views")});
    views->setIcon(0, Image(QStyle::SP_DirLinkIcon));
    views->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

// Groups are found by their caption, so the texts here, in LoadGroup's callers and in
// GetSelectedTable must equal those BuildTree sets. Null when the tree is empty or has no such
// group.
QTreeWidgetItem* TDBObjectView::FindGroupNode(const char* text) const {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (!root) return nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QLatin1String(text)) return root->child(i);
    return nullptr;
}

void TDBObjectView::LoadGroup(const char* group, bool tables) {
    QTreeWidgetItem* node = FindGroupNode(group);
    if (!node) return;
    // takeChildren only detaches the nodes and hands over their ownership, so they have to be
    // deleted here.
    qDeleteAll(node->takeChildren());
    const std::string schema = GetSchema();
    const TStringList names = tables ? dictionary_->GetTables(schema) : dictionary_->GetViews(schema);
    const QIcon icon = Image(tables ? QStyle::SP_FileIcon : QStyle::SP_FileLinkIcon);
    // Each new item adds itself to node, which then owns it, so the pointer need not be kept.
    for (std::size_t i = 0; i < names.Count(); ++i) new QTreeWidgetItem(node, {ToQ(names[i])});
    for (int i = 0; i < node->childCount(); ++i) node->child(i)->setIcon(0, icon);
}

void TDBObjectView::Refresh() {
    // The connection is tested last, so the busy warning appears only when there is a tree to
    // load.
    if (!dictionary_ || !tree_->topLevelItem(0) || !ConnectionFree()) return;
    const TWaitCursor wait(tree_);
    LoadGroup("Tables", true);
    LoadGroup("Views", false);
    tree_->expandAll();
    tree_->scrollToTop();
}

// Can be called before SetControls. Without a root node Refresh returns at once, until SetDBObject
// builds the tree again.
void TDBObjectView::Clear() {
    if (schemaBox_) schemaBox_->clear();
    if (tree_) tree_->clear();
    SetItemsEnabled(false);
}

// The items are null until the first BuildTree, so a Clear before any logon skips them.
void TDBObjectView::SetItemsEnabled(bool enabled) {
    for (QAction* item : {RefreshItem, CreateTableItem, DropTableItem, ViewTableStructItem, ViewTableDataItem})
        if (item) item->setEnabled(enabled);
}

std::string TDBObjectView::GetSchema() const { return schemaBox_ ? FromQ(schemaBox_->currentText()) : ""; }

// Tables and views sit two levels below the root. For database, "Tables", orders, the node orders
// has a grandparent and is returned; "Tables" has only a parent and gives null, as does the
// database node.
QTreeWidgetItem* TDBObjectView::SelectedLevel2() const {
    QTreeWidgetItem* item = tree_ ? tree_->currentItem() : nullptr;
    if (!item || !item->parent() || !item->parent()->parent()) return nullptr;
    return item;
}

std::string TDBObjectView::GetSelectedTable() const {
    QTreeWidgetItem* item = SelectedLevel2();
    // A view is at the same depth as a table, so the group caption tells them apart.
    return item && item->parent()->text(0) == QLatin1String("Tables") ? FromQ(item->text(0)) : "";
}

std::string TDBObjectView::GetSelectedTableOrView() const {
    QTreeWidgetItem* item = SelectedLevel2();
    return item ? FromQ(item->text(0)) : "";
}

// Without a DB object there is no connection to wait for, so the answer is true and no warning is
// shown.
bool TDBObjectView::ConnectionFree() const {
    return !dbObject_ || CheckConnectionFree(&dbObject_->GetConnection());
}

void TDBObjectView::SchemaChange() {
    if (!ConnectionFree()) return;
    // The root starts with the database name and carries the chosen schema from here on.
    if (QTreeWidgetItem* root = tree_->topLevelItem(0)) root->setText(0, schemaBox_->currentText());
    // The logon switches before the reload. Refresh passes the schema from the box itself, so it
    // does not depend on the dictionary's Schema, which is set after it.
    dbObject_->GetLogon().SetDatabase(GetSchema());
    Refresh();
    dictionary_->Schema = GetSchema();
}

// Dropping and viewing the structure need a table, so a view or a group node disables them.
// Viewing data also suits a view and is left alone. The null checks matter because the signal is
// connected before the items are created.
void TDBObjectView::TreeChange() {
    const bool table = !GetSelectedTable().empty();
    if (DropTableItem) DropTableItem->setEnabled(table);
    if (ViewTableStructItem) ViewTableStructItem->setEnabled(table);
}

void TDBObjectView::TreeDblClick() {
    if (OnViewTableData) OnViewTableData();
}

void TDBObjectView::ViewTableDataClick() {
    if (OnViewTableData) OnViewTableData();
}

void TDBObjectView::CreateTableClick() {
    if (!ConnectionFree()) return;
    TNewTableCreator creator;
    creator.DBObject = dbObject_;
    creator.Execute();
    // Reloads whatever the outcome of Execute, a cancelled one included.
    Refresh();
}

std::string TDBObjectView::RequireSelectedTable() const {
    std::string name = GetSelectedTable();
    if (name.empty()) Dialogs().ShowMessage("Please select a table.");
    return name;
}

void TDBObjectView::DropTableClick() {
    if (!ConnectionFree()) return;
    // SetDBObject enables the drop item whatever is selected, so the selection is tested again
    // here.
    const std::string name = RequireSelectedTable();
    if (name.empty()) return;
    // Every answer other than OK, including closing the box, keeps the table.
    if (Dialogs().MessageDlg("Drop table " + name + "?", TMsgDlgType::Confirmation, mbOK | mbCancel) !=
        TModalResult::OK)
        return;
    executor_.Execute(dictionary_->GetDropTableSql(GetSchema(), name));
    Refresh();
}

void TDBObjectView::ViewTableStructClick() {
    if (!ConnectionFree()) return;
    const std::string name = RequireSelectedTable();
    if (name.empty()) return;
    const TTableInfo info = dictionary_->GetTableInfo(GetSchema(), name);
    // The model receives a raw pointer, so the creator is declared before it and is destroyed
    // after the model and the dialog are done.
    const std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator(dbObject_->GetDBType());
    TCreateTableDlgModel model;
    model.ViewOnly = true;
    model.SetTableCreator(creator.get());
    model.SetDictionary(dictionary_);
    model.LoadTableInfo(info);
    ShowStructure(model);
}

}  // namespace qm
