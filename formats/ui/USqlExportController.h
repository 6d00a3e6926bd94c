#pragma once
#include <memory>
#include <string>

#include "formats/USqlExportOptions.h"
#include "session/ui/UFileDestController.h"
#include "session/ui/UPartUIPackage.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qm {

class TColumnGrid;

// "cbbDBType"; the single-file page adds the table, the statement kind, the
// update key and the column grid, which the set page has not.
class TSqlExportUIPackage : public TPartUIPackage {
    QM_CLASS(TSqlExportUIPackage)
public:
    void BindControls(QWidget* form) override;

    QComboBox* DBTypeCombo = nullptr;
    QLineEdit* TableEdit = nullptr;
    QComboBox* ModeCombo = nullptr;
    QLabel* UpdateKeyLabel = nullptr;
    QLineEdit* UpdateKeyEdit = nullptr;
    QComboBox* UpdateKeyCombo = nullptr;
    TColumnGrid* FieldGrid = nullptr;
};

// The update key shows for "Update" and "Upsert"; kinds without an upsert
// statement (Access, DBF) do not offer "Upsert".
class TSqlExportView : public TDataConvertView {
    QM_CLASS(TSqlExportView)
public:
    explicit TSqlExportView(TSqlExportUIPackage& package);

    // "Choice DB Type", "Input Table Name", then for Update and Upsert
    // "Choice Update Key", or "Input Update Key" and "The update key Must in
    // selected Destination Columns".
    bool Validate() override;
    void DBTypeChange(QObject* sender);
    void UpdateModeItems();
    void UpdateKeyControls();
    // The destination column of every grid row, once, into an empty key list.
    void FillKeyChoices();
    std::string GetDBType() const;
    // The listed kind of that name, the letter case ignored; nothing otherwise.
    void SetDBType(const std::string& type);
    std::string GetTableName() const;
    // Also back to "Insert".
    void SetTableName(const std::string& name);
    std::string GetMode() const;
    void SetMode(const std::string& mode);
    std::string GetUpdateKey() const;
    void SetUpdateKey(const std::string& key);

    TSqlExportUIPackage& Package;
    // The key is chosen from a list when the grid's destination column cannot be typed in.
    bool KeyFromList = false;
    std::string TableName;           // without the edit
    std::string Mode = "insert";     // without the combo
    std::string UpdateKey;           // without the label

private:
    std::string SelectedMode() const;
};

class TSqlExportController : public TFileExportController {
    QM_CLASS(TSqlExportController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    // Kind, table, mode and key, in that order: the table resets the mode.
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    // The source's item name as the table.
    void SourceChanged(TSourceOptions* source) override;
    TSqlExportView& SqlView() const { return static_cast<TSqlExportView&>(*View); }

    TSqlExportOptions* SqlOptions = nullptr;
};

}  // namespace qm
