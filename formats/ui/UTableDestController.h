#pragma once
#include <functional>
#include <memory>
#include <string>

#include "formats/UDestSchemaOptions.h"
#include "formats/UDestTableCreator.h"
#include "formats/UDestTableOptions.h"
#include "formats/UTableDestOptions.h"
#include "session/ui/UDataConvertController.h"
#include "session/ui/UDestController.h"

class QAbstractButton;
class QComboBox;
class QLabel;

namespace qm {

class TColumnGrid;
class TDBDictionary;
class TDBObjectFactory;
class TDestSchemaUIPackage;
class TDestTableUIPackage;
class TFileNameEdit;
class TRadioGroup;

// The target's dictionary, null without a target database.
TDBDictionary* TargetDictionary();

// The schema of the table page; hidden where the database has no schemas.
class TDestSchemaView : public TDataConvertView {
    QM_CLASS(TDestSchemaView)
public:
    explicit TDestSchemaView(TDestSchemaUIPackage& package);

    std::string GetSchema() const;
    // The item of that name (case ignored); another non-empty name the first item.
    void SetSchema(const std::string& name);
    void LoadSchemas();
    void RefreshTableList();
    void SchemaChanged(QObject* sender);
    void HideSchemaControls();
    // The rows of the table in that row of the table list, in "View Data".
    void ShowTableData(int row);

    QLabel* SchemaLabel;
    QComboBox* SchemaCombo;
    TColumnGrid* TableListGrid;
    TDBDictionary* Dictionary;
};

// Table, load type, update key and the SQL file choice.
class TDestTableView : public TDataConvertView {
    QM_CLASS(TDestTableView)
public:
    explicit TDestTableView(TDestTableUIPackage& package);
    ~TDestTableView() override;

    // Table, load type, update key and SQL file, in that order.
    bool Validate() override;

    std::string GetTable() const;
    // No table selected when the list has none of that name.
    void SetTable(const std::string& name);
    // Reports the change when a table got selected.
    void SetTableAndNotify(const std::string& name);
    std::string GetLoadType() const;
    void SetLoadType(const std::string& type);
    std::string GetUpdateKey() const;
    void SetUpdateKey(const std::string& key);
    std::string GetSaveTo() const;
    void SetSaveTo(const std::string& saveTo);
    std::string GetSqlFile() const;
    void SetSqlFile(const std::string& file);
    std::string GetEncoding() const;
    void SetEncoding(const std::string& encoding);
    // Another schema lists its tables, keeping the table chosen.
    void SetSchema(const std::string& name);
    void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
    void RefreshTables();
    // Single-column unique keys first, then the other columns in table order.
    void FillUpdateKeys();
    void UpdateKeyVisibility();
    void UpdateSqlFileControls();
    bool IsSqlFileSelected() const;

    void NewTableClick(QObject* sender);
    void RefreshTablesClick(QObject* sender);
    void TableChanged(QObject* sender);
    void LoadTypeChanged(QObject* sender);
    void SaveToChanged(QObject* sender);
    // The chosen table's rows, or their count, in a query window of the main window.
    void ShowTableData(QObject* sender);
    void ShowTableCount(QObject* sender);

    QComboBox* TableCombo;
    QAbstractButton* NewTableButton;
    QAbstractButton* RefreshTablesButton;
    QComboBox* LoadTypeCombo;
    QLabel* UpdateKeyLabel;
    QComboBox* UpdateKeyCombo;
    TRadioGroup* SaveToGroup;
    QLabel* SqlFileLabel;
    TFileNameEdit* SqlFileEdit;
    QComboBox* EncodingCombo;
    std::string Schema;
    TDBDictionary* Dictionary;
    TSourceOptions* SourceOptions = nullptr;  // not owned
    std::unique_ptr<TDestTableCreator> TableCreator;  // made when first asked for
};

class TDestSchemaController : public TDataConvertController {
    QM_CLASS(TDestSchemaController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    TDestSchemaView& SchemaView() const { return static_cast<TDestSchemaView&>(*View); }

    TDestSchemaOptions* SchemaOptions = nullptr;
};

class TDestTableController : public TDestController {
    QM_CLASS(TDestTableController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    void ViewResult(QObject*) override {}
    void SetTableSourceOptions(TSourceOptions* options);
    void SchemaChanged(const TDestSchemaOptions& schema);
    // The source item's name as the table, when the list has it.
    void SelectTableFromSource();
    TDestTableView& TableView() const { return static_cast<TDestTableView&>(*View); }

    TDestTableOptions* TableOptions = nullptr;
};

// The table destination: its schema part and its table part.
class TTableDestController : public TDestController {
    QM_CLASS(TTableDestController)
public:
    // Shows a table's rows after a run; the SQL window sets it once it exists.
    // Without it the "View Data" form shows them.
    using TShowTable = std::function<void(TDBObjectFactory& db, const std::string& sql)>;
    static inline TShowTable ShowTableInSqlWindow;

    TTableDestController();
    ~TTableDestController() override;

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void UpdateFromSource(QObject* sender) override;
    // The SQL file in the viewer, else the table's rows.
    void ViewResult(QObject* sender) override;
    void SchemaPartChanged(QObject* sender);
    void TablePartChanged(QObject* sender);

    TTableDestOptions* TableDestOptions = nullptr;
    std::unique_ptr<TDestSchemaController> SchemaController;
    std::unique_ptr<TDestTableController> TableController;
};

}  // namespace qm
