#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "database/UUniSqlExecutor.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {

class TCreateTableDlgModel;
class TDBDictionary;
class TDBObjectFactory;

// The main window's schema pane: the schema box and a tree with the
// database, its "Tables" and "Views" and one node per table and view of the
// chosen schema, with a popup to refresh, create, drop and inspect tables
// and to show a table's rows. It works on controls the main window owns.
class TDBObjectView : public QObject {
    Q_OBJECT
public:
    TDBObjectView();
    ~TDBObjectView() override;

    void SetControls(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaBox, QMenu* popup);
    // After a logon: the schemas, the tree and its objects; the items enabled.
    void SetDBObject(TDBObjectFactory* dbObject);
    // At logoff: empty schema list and tree, items disabled.
    void Clear();
    // Reloads both groups for the current schema.
    void Refresh();
    std::string GetSchema() const;
    // A table node's text; empty for anything else.
    std::string GetSelectedTable() const;
    // A table or view node's text; empty for anything else.
    std::string GetSelectedTableOrView() const;

    void RefreshClick() { Refresh(); }
    void CreateTableClick();
    void DropTableClick();
    void ViewTableStructClick();
    void ViewTableDataClick();
    void SchemaChange();
    void TreeChange();
    void TreeDblClick();

    // "View Table Data" and a double-click in the tree; set by the main window.
    std::function<void()> OnViewTableData;
    QAction* RefreshItem = nullptr;
    QAction* CreateTableItem = nullptr;
    QAction* DropTableItem = nullptr;
    QAction* ViewTableStructItem = nullptr;
    QAction* ViewTableDataItem = nullptr;
    // Shows the structure dialog; tests replace it.
    std::function<void(TCreateTableDlgModel& model)> ShowStructure;

private:
    // False, and the user told, while work on another thread uses the connection.
    bool ConnectionFree() const;
    void FillSchemas();
    void BuildTree();
    void CreateMenuItems();
    void SetItemsEnabled(bool enabled);
    void LoadGroup(const char* group, bool tables);
    QTreeWidgetItem* FindGroupNode(const char* text) const;
    QTreeWidgetItem* SelectedLevel2() const;
    // The selected table, or empty after "Please select a table.".
    std::string RequireSelectedTable() const;

    QTreeWidget* tree_ = nullptr;
    QLabel* schemaLabel_ = nullptr;
    QComboBox* schemaBox_ = nullptr;
    QMenu* popup_ = nullptr;
    TDBObjectFactory* dbObject_ = nullptr;
    TDBDictionary* dictionary_ = nullptr;
    TUniSqlExecutor executor_;
    bool hooked_ = false;
};

}  // namespace qm
