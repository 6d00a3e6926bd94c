#pragma once
#include <memory>
#include <string>

#include "formats/USourceItemsOptions.h"
#include "formats/USourceSchemaOptions.h"
#include "session/USourceSetChoiceOptions.h"

namespace qm {

// The tables of one schema chosen as a source set: each item is one table,
// read through the set's table source.
class TSchemaChoiceOptions : public TSourceSetChoiceOptions {
    QM_CLASS(TSchemaChoiceOptions)
public:
    TSchemaChoiceOptions();
    ~TSchemaChoiceOptions() override;

    // The schema's keys, then the chosen items'.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    // The first chosen name; raises the list's index error when none is chosen.
    std::string GetFirstItem() override;
    std::size_t GetItemCount() override { return ItemChoice->Items.Count(); }
    // The child (a TTableSourceOptions) reads the schema's table of that index.
    void ConfigureChildOptions(TSourceOptions& child, std::size_t index) override;
    // Without regard to case.
    std::ptrdiff_t IndexOfItem(const std::string& name) override { return ItemChoice->Items.IndexOf(name); }
    const TStringList& GetItems() override { return ItemChoice->Items; }
    // The schema, or the connection's database when the schema is empty.
    std::string GetSetName() override;

    std::unique_ptr<TSourceSchemaOptions> SchemaChoice;
    std::unique_ptr<TSourceItemsOptions> ItemChoice;
};

}  // namespace qm
