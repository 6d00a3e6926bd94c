#include "formats/UTableItemMapSourceColumnOptions.h"

#include "formats/USourceItemsOptions.h"
#include "session/UNItemSourceSetOptions.h"

namespace qm {

void TTableItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const TMyIniFile ini = LoadIni(fileName);
    TStringList names = TSourceItemsOptions::ReadDelimitedNames(ini, section, "SelectedItems");
    if (names.Empty()) names = TSourceItemsOptions::ReadDelimitedNames(ini, section, "SelectedTables");
    if (names.Empty()) names = TSourceItemsOptions::ReadDelimitedNames(ini, section, "Tables");
    // Files that choose their tables only in the map form: the set has read them.
    if (names.Empty())
        if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(SourceSetOptions)) names = set->GetItems();
    SetItems(names);
}

}  // namespace qm
