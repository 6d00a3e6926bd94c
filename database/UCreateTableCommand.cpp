/*
 * Prepares a table-creation dialog and shows it through a callback shared by the whole process,
 * then reports whether a table was created. The dialog model is a member that later runs reuse, so
 * each run loads it again before ShowModal. A creator must be set before either Execute form,
 * because setting the table name in the model throws without one.
 */
#include "database/UCreateTableCommand.h"

#include "foundation/Exception.h"

namespace qm {

namespace {

// A function-local static is built on first use, so the callback can be set from another file's
// static initialisation.
TCreateTableCommand::TShowDialog& ShowDialog() {
    static TCreateTableCommand::TShowDialog show;
    return show;
}

}  // namespace

void TCreateTableCommand::SetShowDialog(TShowDialog show) {
    ShowDialog() = std::move(show);
}

void TCreateTableCommand::SetTableCreator(TTableCreator* creator) {
    creator_ = creator;
    Dialog.SetTableCreator(creator);
}

bool TCreateTableCommand::Execute() {
    Dialog.SetDictionary(dictionary_);
    // The schema first: the name proposed is one it does not have yet.
    if (helper_ != nullptr) Dialog.SelectSchema(helper_->Schema);
    Dialog.SetTableName(helper_ ? helper_->TableName : std::string());
    if (helper_ != nullptr) {
        if (!helper_->MappedTypes.Empty())
            FieldList = helper_->MappedTypes;
        else if (!helper_->SourceFieldNames.Empty())
            BuildDefaultFieldList();
    }
    Dialog.SetSourceFields(FieldList);
    Dialog.LoadFields();
    return ShowModal();
}

bool TCreateTableCommand::ExecuteForTableInfo(const TTableInfo& info) {
    Dialog.SetDictionary(dictionary_);
    Dialog.LoadTableInfo(info);
    return ShowModal();
}

bool TCreateTableCommand::ShowModal() {
    const TShowDialog& show = ShowDialog();
    if (!show) throw Exception("Creating a table needs the program's window");
    // The model outlives one showing, so a success from an earlier run must not count when the
    // user just closes the dialog.
    Dialog.Created = false;
    show(Dialog);
    return Dialog.Created;
}

// Needs a helper. Names "a", "", "a" give "a", "Field_1", "a_2": the position counts from 0, and
// the suffix is put on the original name each time, never on an earlier attempt.
void TCreateTableCommand::BuildDefaultFieldList() {
    FieldList.Clear();
    const std::string type = creator_ ? creator_->GetDefaultType() : std::string();
    const TStringList& names = helper_->SourceFieldNames;
    for (std::size_t i = 0; i < names.Count(); ++i) {
        std::string name = names[i].empty() ? "Field_" + std::to_string(i) : names[i];
        if (FieldList.IndexOfName(name) >= 0) {
            const std::string base = name;
            for (int counter = 2; FieldList.IndexOfName(name) >= 0; ++counter)
                name = base + "_" + std::to_string(counter);
        }
        FieldList.Add(name + "=" + type);
    }
}

}  // namespace qm
