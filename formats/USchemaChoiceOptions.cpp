/*
 * Turns a chosen schema and a list of chosen names into table sources. SchemaChoice holds the
 * schema and ItemChoice the names; saving, loading and comparing go through both, with the same
 * file section for the two. ConfigureChildOptions then points one child at one table, by its index
 * in the list.
 */
#include "formats/USchemaChoiceOptions.h"

#include "database/UDBObjectFactory.h"
#include "formats/UTableSourceOptions.h"

namespace qm {

TSchemaChoiceOptions::TSchemaChoiceOptions()
    : SchemaChoice(std::make_unique<TSourceSchemaOptions>()),
      ItemChoice(std::make_unique<TSourceItemsOptions>()) {}

TSchemaChoiceOptions::~TSchemaChoiceOptions() = default;

void TSchemaChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    SchemaChoice->SaveToFile(fileName, section);
    ItemChoice->SaveToFile(fileName, section);
}

void TSchemaChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    SchemaChoice->LoadFromFile(fileName, section);
    ItemChoice->LoadFromFile(fileName, section);
}

bool TSchemaChoiceOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TSchemaChoiceOptions>(other);
    return SchemaChoice->SameAs(*o.SchemaChoice) && ItemChoice->SameAs(*o.ItemChoice);
}

std::string TSchemaChoiceOptions::GetFirstItem() {
    return ItemChoice->Items[0];
}

void TSchemaChoiceOptions::ConfigureChildOptions(TSourceOptions& child, std::size_t index) {
    auto& table = *TRttiUtil::CastTo<TSourceOptions, TTableSourceOptions>(&child);
    table.SetSchemaName(SchemaChoice->SourceSchema);
    table.SetTableName(ItemChoice->Items[index]);
}

// A schema "sales" is returned as it is; the connection is asked only when the schema is empty and
// a DBObject is set. With neither, the name is empty.
std::string TSchemaChoiceOptions::GetSetName() {
    if (!SchemaChoice->SourceSchema.empty() || !SchemaChoice->DBObject) return SchemaChoice->SourceSchema;
    return SchemaChoice->DBObject->GetConnection().Database;
}

}  // namespace qm
