/*
 * Keeps the name of one chosen table, the only field that is stored and compared; Schema and
 * ShowViews are left alone.
 */
#include "formats/USourceTableOptions.h"

#include "foundation/UStringUtil.h"

namespace qm {

void TSourceTableOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile(fileName).WriteString(section, "SourceTable", SourceTable);
}

void TSourceTableOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    std::string table = ini.ReadString(section, "SourceTable", "");
    // An empty "SourceTable" counts as a missing one, so the older key is read then too.
    if (table.empty()) table = ini.ReadString(section, "Table", "");
    // The dialect quotes the bare name.
    SourceTable = UStringUtil::Dequote(table, '"');
}

bool TSourceTableOptions::SameAs(const TDataConvertModel& other) {
    return SourceTable == SameClass<TSourceTableOptions>(other).SourceTable;
}

}  // namespace qm
