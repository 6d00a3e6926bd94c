/*
 * Saves, loads and compares the settings of a table destination. The load type is a word in memory
 * and a number in the file, and kLoadTypes links the two by position, so its order must not change
 * or stored sessions would load as another type.
 */
#include "formats/UDestTableOptions.h"

#include <array>

#include "foundation/Exception.h"

namespace qm {

namespace {

// The load types in the order of their stored numbers.
constexpr std::array<const char*, 4> kLoadTypes = {"Append", "Replace", "Update", "Upsert"};

// The match is exact, case included: "Update" gives 2, "update" gives -1.
int LoadTypeNumber(const std::string& loadType) {
    for (std::size_t i = 0; i < kLoadTypes.size(); ++i)
        if (loadType == kLoadTypes[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace

void TDestTableOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    // No load type means Append: never one that empties the table.
    if (LoadType.empty()) LoadType = kLoadTypes[0];
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestTable", Table);
    // LoadFromFile refuses a negative number, so -1 for an unknown word is not written.
    if (const int number = LoadTypeNumber(LoadType); number >= 0)
        ini.WriteInteger(section, "LoadType", number);
    // Append and Replace match no rows by key, so they store none.
    if (LoadType == "Update" || LoadType == "Upsert") ini.WriteString(section, "UpdateKey", UpdateKey);
    ini.WriteString(section, "SaveTo", SaveTo);
    ini.WriteString(section, "SaveToSqlFile", SqlFile);
    ini.WriteString(section, "SqlToSqlEncoding", SqlEncoding);
}

void TDestTableOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    Table = ini.ReadString(section, "DestTable", "");
    if (Table.empty()) Table = ini.ReadString(section, "Table", "");
    // A missing entry reads as 0, which is Append.
    const int number = ini.ReadInteger(section, "LoadType", 0);
    // Any other number would silently append: refused before anything runs.
    if (number < 0 || number >= static_cast<int>(kLoadTypes.size()))
        throw EInvalidSession("Invalid LoadType=" + std::to_string(number) + " in " + fileName +
                              ": it must be 0 (Append), 1 (Replace), 2 (Update) or 3 (Upsert).");
    // The number is known to be within 0 to 3 here, so the index is valid.
    LoadType = kLoadTypes[number];
    UpdateKey = ini.ReadString(section, "UpdateKey", "");
    SaveTo = ini.ReadString(section, "SaveTo", SaveToTable);
    // The older flag is read last and wins over "SaveTo".
    if (ini.ReadBool(section, "SaveToSql", false)) SaveTo = SaveToSqlFile;
    SqlFile = ini.ReadString(section, "SaveToSqlFile", "");
    SqlEncoding = ini.ReadString(section, "SqlToSqlEncoding", "");
}

bool TDestTableOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TDestTableOptions>(other);
    return Table == o.Table && LoadType == o.LoadType && UpdateKey == o.UpdateKey && SaveTo == o.SaveTo &&
           SqlFile == o.SqlFile && SqlEncoding == o.SqlEncoding;
}

}  // namespace qm
