/*
 * Hands saving, loading and comparing to the one item options object, with the same file and
 * section, so the set adds no keys or state of its own.
 */
#include "session/U1ItemDestSetOptions.h"

namespace qm {

void T1ItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    ItemDestOptions->SaveToFile(fileName, section);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    ItemDestOptions->LoadFromFile(fileName, section);
}

bool T1ItemDestSetOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<T1ItemDestSetOptions>(other);
    return ItemDestOptions->SameAs(*o.ItemDestOptions);
}

}  // namespace qm
