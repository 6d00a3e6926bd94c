/*
 * Saves, loads and compares a one-item source set through its item options alone: the item's keys
 * go directly into the section given, and two sets match when their items do.
 */
#include "session/U1ItemSourceSetOptions.h"

namespace qm {

void T1ItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    ItemSourceOptions->SaveToFile(fileName, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    ItemSourceOptions->LoadFromFile(fileName, section);
}

bool T1ItemSourceSetOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<T1ItemSourceSetOptions>(other);
    return ItemSourceOptions->SameAs(*o.ItemSourceOptions);
}

}  // namespace qm
