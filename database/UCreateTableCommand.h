#pragma once
#include <functional>
#include <string>

#include "database/UCreateTableDlgModel.h"
#include "database/UTableCreateHelper.h"
#include "database/UTableCreator.h"
#include "foundation/UStringList.h"

namespace qm {

class TDBDictionary;

// Runs the create-table dialog, either for the fields a load proposes (a
// helper) or for an existing table description, and tells whether the user
// created the table. The dialog's content lives here, so that it may be
// shown several times; the window that shows it comes from the GUI.
class TCreateTableCommand {
public:
    // Shows the model in the dialog, modally; the model's Created flag tells
    // the outcome. The GUI sets it at start-up.
    using TShowDialog = std::function<void(TCreateTableDlgModel& model)>;
    static void SetShowDialog(TShowDialog show);

    void SetDictionary(TDBDictionary* dictionary) { dictionary_ = dictionary; }
    // Not owned; the dialog gets it too.
    void SetTableCreator(TTableCreator* creator);
    void SetCreateHelper(TTableCreateHelper* helper) { helper_ = helper; }

    // The helper's proposal in the dialog: its mapped types, else its field
    // names with the default type, else the field list as it stands.
    bool Execute();
    bool ExecuteForTableInfo(const TTableInfo& info);
    // The table name as the dialog shows it.
    const std::string& GetTableName() const { return Dialog.TableName; }
    TCreateTableDlgModel& GetDialog() { return Dialog; }

    // The field list from the helper's field names: "Field_" and the position
    // for an empty name, "_2", "_3", ... for a name taken before (without
    // regard to case); every type the creator's default type.
    void BuildDefaultFieldList();

    TStringList FieldList;  // name = type

private:
    bool ShowModal();

    TTableCreateHelper* helper_ = nullptr;
    TTableCreator* creator_ = nullptr;
    TDBDictionary* dictionary_ = nullptr;
    TCreateTableDlgModel Dialog;
};

}  // namespace qm
