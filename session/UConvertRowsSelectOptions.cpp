/*
 * Stores, loads and compares the choice of rows, and tells whether it asks for a window or the
 * whole source.
 */
#include "session/UConvertRowsSelectOptions.h"

#include "foundation/UUtf8.h"

namespace qm {

void TConvertRowsSelectOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "LoadRowsType", LoadRowsType);
    ini.WriteInteger(section, "LoadRows", LoadRows);
    ini.WriteInteger(section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    // Missing keys give an empty type and zero counts, which IsPart takes as all rows.
    LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
    LoadRows = ini.ReadInteger(section, "LoadRows", 0);
    SkipRows = ini.ReadInteger(section, "SkipRows", 0);
}

bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TConvertRowsSelectOptions>(other);
    return LoadRowsType == o.LoadRowsType && LoadRows == o.LoadRows && SkipRows == o.SkipRows;
}

bool TConvertRowsSelectOptions::IsPart() const {
    // "Part" and "PART" both match; other text, including none, means no window.
    return UUtf8::AsciiLower(LoadRowsType) == "part";
}

}  // namespace qm
