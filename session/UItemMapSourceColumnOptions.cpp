/*
 * Stores the include-all flag in the session file and converts the map's shared item list to names
 * and back; the list itself is not written here.
 */
#include "session/UItemMapSourceColumnOptions.h"

namespace qm {

void TItemMapSourceColumnOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile(fileName).WriteBool(section, "IncludeAllSourceItems", IncludeAllSourceItems);
}

void TItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    IncludeAllSourceItems = LoadIni(fileName).ReadBool(section, "IncludeAllSourceItems", true);
}

bool TItemMapSourceColumnOptions::SameAs(const TDataConvertModel& other) {
    return IncludeAllSourceItems == SameClass<TItemMapSourceColumnOptions>(other).IncludeAllSourceItems;
}

// Items must be set first; excluded rows are named too, since Included is not looked at.
TStringList TItemMapSourceColumnOptions::GetItemNames() const {
    TStringList names;
    for (const TItemMapItem& item : *Items) names.Add(item.SourceName);
    return names;
}

void TItemMapSourceColumnOptions::SetItems(const TStringList& names) {
    // Rebuilt in place, so every holder of the pointer sees the new rows.
    Items->clear();
    for (std::size_t i = 0; i < names.Count(); ++i) Items->push_back({true, names[i], {}});
}

}  // namespace qm
