/*
 * Holds one schema name, which starts from the target connection and is saved to and loaded from a
 * section of an ini file.
 */
#include "formats/UDestSchemaOptions.h"

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"

namespace qm {

TDestSchemaOptions::TDestSchemaOptions() {
    // Without a target DB object the schema starts empty.
    if (TargetDBObject) Schema = TargetDBObject->GetDictionary().GetCurrentSchema();
}

void TDestSchemaOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile(fileName).WriteString(section, "DestSchema", Schema);
}

void TDestSchemaOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    Schema = ini.ReadString(section, "DestSchema", "");
    // Saving writes "DestSchema" alone; the older key is just read.
    if (Schema.empty()) Schema = ini.ReadString(section, "Schema", "");
}

bool TDestSchemaOptions::SameAs(const TDataConvertModel& other) {
    return Schema == SameClass<TDestSchemaOptions>(other).Schema;
}

}  // namespace qm
