#pragma once
#include <memory>
#include <string>

#include "formats/USourceSchemaOptions.h"
#include "formats/USourceTableOptions.h"
#include "formats/UTableSourceOptions.h"
#include "formats/ui/UTableSourceUIPackage.h"
#include "session/ui/UDataConvertController.h"
#include "session/ui/USourceController.h"

namespace qm {

class TDBDictionary;

// The schema combo and "Show Views". Without schemas in the database (SQLite)
// the schema label and combo are hidden and "Show Views" takes the combo's place.
class TSourceSchemaView : public TDataConvertView {
    QM_CLASS(TSourceSchemaView)
public:
    TSourceSchemaView(TSourceSchemaUIPackage& package, TDBDictionary& dictionary);

    // "choice or input schema name" when schemas are listed and none is chosen.
    bool Validate() override;
    // The dictionary's schemas; the schema tree's choice, else the current one, selected.
    void FillSchemas();
    // The schema of that name, the letter case ignored; else
    // "Source DB Schema: "<s>" not exists.". Nothing for the empty text.
    void SelectSchema(const std::string& schema);
    std::string GetSchema() const;
    bool GetShowViews() const;
    void SetShowViews(bool on);

    TSourceSchemaUIPackage& Package;
    TDBDictionary& Dictionary;
};

// The table combo: the tables of the shown schema, then its views with "Show Views".
class TSourceTableView : public TDataConvertView {
    QM_CLASS(TSourceTableView)
public:
    TSourceTableView(TSourceTableUIPackage& package, TDBDictionary& dictionary);

    // "choice or input table name" when none is chosen.
    bool Validate() override;
    // The list again; the chosen table stays chosen while it is listed.
    void FillTables();
    // Each refills the list only when the value differs.
    void SetSchema(const std::string& schema);
    void SetShowViews(bool on);
    // The table of that name, the letter case ignored; else
    // "Source DB Table: "<t>" not exists.". The empty text chooses none.
    void SelectTable(const std::string& table);
    std::string GetTable() const;

    TSourceTableUIPackage& Package;
    TDBDictionary& Dictionary;
    std::string Schema;
    bool ShowViews = false;
};

class TSourceSchemaController : public TDataConvertController {
    QM_CLASS(TSourceSchemaController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    TSourceSchemaView& SchemaView() const { return static_cast<TSourceSchemaView&>(*View); }

    TSourceSchemaOptions* SchemaOptions = nullptr;
};

class TSourceTableController : public TDataConvertController {
    QM_CLASS(TSourceTableController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    // The list follows the schema choice's schema and "Show Views".
    void SchemaChanged(const TSourceSchemaOptions& schema);
    void SelectTable(const std::string& table);
    TSourceTableView& TableView() const { return static_cast<TSourceTableView&>(*View); }

    TSourceTableOptions* TableOptions = nullptr;

private:
    void SchemaChangedTo(const std::string& schema, bool showViews);
};

// The table source: a schema part and a table part. A schema change only
// refills the tables; a table change names the source after the table and
// reads its first rows.
class TTableSourceController : public TSourceController {
    QM_CLASS(TTableSourceController)
public:
    TTableSourceController();
    ~TTableSourceController() override;

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SetSourceItem(const std::string& table) override;
    void SchemaPartChanged(QObject* sender);
    void TablePartChanged(QObject* sender);

    TTableSourceOptions* TableSourceOptions = nullptr;
    std::unique_ptr<TSourceSchemaController> SchemaController;
    std::unique_ptr<TSourceTableController> TableController;
};

// The source database's dictionary; raises when no source is connected.
TDBDictionary& SourceDictionary();

}  // namespace qm
