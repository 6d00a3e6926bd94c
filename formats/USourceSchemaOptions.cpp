/*
 * Holds the choice of source schema together with the list of objects found in it. The constructor
 * and LoadFromFile both settle the schema first and then call LoadObjectNames, which depends on
 * SourceSchema and ShowViews. Code that sets either field directly has to call it again to bring
 * the list up to date.
 */
#include "formats/USourceSchemaOptions.h"

#include "database/UDBObjectFactory.h"

namespace qm {

TSourceSchemaOptions::TSourceSchemaOptions(TDBObjectFactory* dbObject) : DBObject(dbObject) {
    if (!DBObject) return;
    TDBDictionary& dictionary = DBObject->GetDictionary();
    SourceSchema = dictionary.Schema.empty() ? dictionary.GetCurrentSchema() : dictionary.Schema;
    LoadObjectNames();
}

void TSourceSchemaOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "SourceSchema", SourceSchema);
    ini.WriteBool(section, "ShowViews", ShowViews);
}

void TSourceSchemaOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    SourceSchema = ini.ReadString(section, "SourceSchema", "");
    if (SourceSchema.empty()) SourceSchema = ini.ReadString(section, "Schema", "");
    ShowViews = ini.ReadBool(section, "ShowViews", false);
    LoadObjectNames();
}

bool TSourceSchemaOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TSourceSchemaOptions>(other);
    // ObjectNames is left out because it follows from these two settings.
    return SourceSchema == o.SourceSchema && ShowViews == o.ShowViews;
}

void TSourceSchemaOptions::LoadObjectNames() {
    // Cleared before the check, so that no names of a former schema remain when there is no DB
    // object.
    ObjectNames.Clear();
    if (!DBObject) return;
    TDBDictionary& dictionary = DBObject->GetDictionary();
    ObjectNames = dictionary.GetTables(SourceSchema);
    if (ShowViews) ObjectNames.AddStrings(dictionary.GetViews(SourceSchema));
}

}  // namespace qm
