/*
 * Carries the settings of a SQL script export from the ini file to the writer. They live in plain
 * fields until ConfigureWriter copies them into the table structure and hands that structure to
 * the writer, so a field changed afterwards has no effect until it runs again. CreateWriter has to
 * come before ConfigureWriter, which uses the writer it makes.
 */
#include "formats/USqlExportOptions.h"

#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

void TSqlExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestDBType", DBType);
    ini.WriteString(section, "DestSchema", Schema);
    ini.WriteString(section, "DestTable", Table);
    ini.WriteString(section, "DestMode", Mode);
    ini.WriteString(section, "DestUpdateKey", UpdateKey);
}

void TSqlExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    DBType = ini.ReadString(section, "DestDBType", "");
    Schema = ini.ReadString(section, "DestSchema", "");
    // The dialect quotes the bare name.
    Table = UStringUtil::Dequote(ini.ReadString(section, "DestTable", ""), '"');
    Mode = ini.ReadString(section, "DestMode", "");
    UpdateKey = ini.ReadString(section, "DestUpdateKey", "");
}

bool TSqlExportOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TSqlExportOptions>(other);
    return DBType == o.DBType && Schema == o.Schema && Table == o.Table && Mode == o.Mode &&
           UpdateKey == o.UpdateKey;
}

void TSqlExportOptions::CopyFrom(const TFileExportOptions& other) {
    const auto& o = *TRttiUtil::CastTo<const TFileExportOptions, const TSqlExportOptions>(&other);
    // Goes through SetDBType instead of a plain assignment, so that the structure's kind changes
    // along with the field.
    SetDBType(o.DBType);
    Schema = o.Schema;
    Table = o.Table;
    Mode = o.Mode;
    UpdateKey = o.UpdateKey;
}

void TSqlExportOptions::CreateWriter() {
    Writer = std::make_unique<TSqlWriter>();
}

void TSqlExportOptions::ConfigureWriter() {
    // LoadFromFile fills only the DBType field, so this is where a loaded kind reaches the
    // structure.
    SetDBType(DBType);
    TableStruct->Schema = Schema;
    TableStruct->TableName = Table;
    // Lower case makes "UPSERT" and "Upsert" alike; an empty mode matches none of the three and
    // ends as "Replace".
    const std::string mode = UUtf8::AsciiLower(Mode);
    TableStruct->WriteMode = mode == "update"   ? "Update"
                             : mode == "insert" ? "Insert"
                             : mode == "upsert" ? "Upsert"
                                                : "Replace";
    TableStruct->UpdateKey = UpdateKey;
    // Comes last because the writer takes the field names out of the structure during this call.
    SqlWriter()->SetTableStruct(TableStruct.get());
}

void TSqlExportOptions::SetDBType(const std::string& dbType) {
    DBType = dbType;
    TableStruct->SetDBType(dbType);
}

}  // namespace qm
