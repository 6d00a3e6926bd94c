#include "formats/USourceItemsOptions.h"

#include <cerrno>
#include <cstdlib>

#include "database/UDataStructUtil.h"
#include "foundation/Exception.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

// A number (non-zero is true) or the words True and False in any case.
bool StrToBool(const std::string& text) {
    const std::string t = UStringUtil::Trim(text);
    if (SameText(t, "True")) return true;
    if (SameText(t, "False")) return false;
    if (!t.empty()) {
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(t.c_str(), &end);
        if (errno == 0 && *end == '\0') return value != 0;
    }
    throw EConvertError("'" + text + "' is not a valid boolean value");
}

}  // namespace

void TSourceItemsOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    std::string text = Items.CommaText();
    // The INI reader drops one pair of quotes around a whole value: a list
    // that starts and ends with a quoted name gets one more pair.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = '"' + text + '"';
    TMyIniFile(fileName).WriteString(section, "SelectedItems", text);
}

void TSourceItemsOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    Items = ReadDelimitedNames(ini, section, "SelectedItems");
    if (Items.Empty()) Items = ReadDelimitedNames(ini, section, "Tables");
    if (Items.Empty()) Items = ReadDelimitedNames(ini, section, "Collections");
    if (Items.Empty()) Items = ParseTableMaps(ini.ReadString(section, "TableMaps", ""));
}

bool TSourceItemsOptions::SameAs(const TDataConvertModel& other) {
    const TStringList& o = SameClass<TSourceItemsOptions>(other).Items;
    return Items == o;
}

TStringList TSourceItemsOptions::ReadDelimitedNames(const TMyIniFile& ini, const std::string& section,
                                                    const std::string& key) {
    TStringList names;
    const std::string text = ini.ReadString(section, key, "");
    if (text.empty()) return names;
    names.SetCommaText(text);
    // Names quoted once more by older files; the dialect quotes them again.
    UDataStructUtil::DequoteAll(names, '"');
    return names;
}

TStringList TSourceItemsOptions::ParseTableMaps(const std::string& text) {
    TStringList names;
    if (text.empty()) return names;
    TStringList entries, parts;
    UStringUtil::SplitString(text, '|', entries);
    for (const std::string& entry : entries) {
        UStringUtil::SplitString(entry, '#', parts);
        if (parts.Count() < 2) throw Exception("TableMaps entry without \"#\": " + entry);
        if (StrToBool(parts[0])) names.Add(parts[1]);
    }
    return names;
}

}  // namespace qm
