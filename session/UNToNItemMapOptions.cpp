/*
 * Keeps one list of items shared by two column objects and turns the n-th included item into the
 * current source and destination. Counts and selections run over the included items, while Items
 * is indexed by full position, so GetOriginIndex translates between the two. SelectItem needs both
 * set options to have been handed over first.
 */
#include "session/UNToNItemMapOptions.h"

#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/UStringList.h"
#include "session/UNItemSourceSetOptions.h"

namespace qm {

TNToNItemMapOptions::TNToNItemMapOptions(std::unique_ptr<TItemMapSourceColumnOptions> sourceColumn,
                                         std::unique_ptr<TItemMapDestColumnOptions> destColumn)
    : SourceColumn(std::move(sourceColumn)), DestColumn(std::move(destColumn)) {
    // Both columns work on this object's own list through a plain pointer, so the map must stay at
    // its address while they are in use.
    SourceColumn->Items = &Items;
    DestColumn->Items = &Items;
}

void TNToNItemMapOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    SourceColumn->SaveToFile(fileName, section);
    DestColumn->SaveToFile(fileName, section);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    SourceColumn->LoadFromFile(fileName, section);
    DestColumn->LoadFromFile(fileName, section);
}

bool TNToNItemMapOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TNToNItemMapOptions>(other);
    // The sizes are compared first because the loop indexes both lists with the same i.
    if (Items.size() != o.Items.size()) return false;
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (!Items[i].SameAs(o.Items[i])) return false;
    return DestColumn->SameAs(*o.DestColumn);
}

void TNToNItemMapOptions::SetSourceSetOptions(TSourceSetOptions* sourceSet) {
    TItemMapOptions::SetSourceSetOptions(sourceSet);
    SourceColumn->SourceSetOptions = sourceSet;
    DestColumn->SourceSetOptions = sourceSet;
}

void TNToNItemMapOptions::SetDestSetOptions(TDestSetOptions* destSet) {
    TItemMapOptions::SetDestSetOptions(destSet);
    DestColumn->DestSetOptions = destSet;
}

std::size_t TNToNItemMapOptions::GetItemCount() {
    std::size_t count = 0;
    for (const TItemMapItem& item : Items) count += item.Included ? 1 : 0;
    return count;
}

std::size_t TNToNItemMapOptions::GetOriginIndex(std::size_t n) const {
    // Counts the included items passed so far: with the flags yes, no, yes and n = 1, position 0
    // raises the count to 1, position 1 is passed over uncounted, and k = 2 is returned.
    std::size_t included = 0;
    for (std::size_t k = 0; k < Items.size(); ++k)
        if (Items[k].Included && included++ == n) return k;
    throw Exception("TNToNItemMapOptions.GetOriginIndex(" + std::to_string(n) + ")");
}

void TNToNItemMapOptions::SelectItem(std::size_t n) {
    const std::size_t k = GetOriginIndex(n);
    const std::string sourceName = Items[k].SourceName;
    std::string destName = DestColumn->GetDestItemName(k);
    auto& sourceSet = dynamic_cast<TNItemSourceSetOptions&>(*SourceSetOptions);
    // A name the set no longer holds (-1) makes the set choice raise.
    sourceSet.SelectItem(static_cast<std::size_t>(sourceSet.IndexOfItem(sourceName)));
    // The placeholder is replaced before normalizing, so that a name derived from the source item
    // is normalized too.
    if (SameText(destName, ToBeCreated)) destName = sourceSet.GetDestItemName(sourceName);
    try {
        destName = DestColumn->NormalizeDestName(destName);
    } catch (const std::exception& e) {
        // A name that fails to normalize is logged and does not stop the item.
        TLog::Global().Error(e.what());
    }
    Items[k].DestName = destName;
    DestSetOptions->SelectItem({destName, SourceSetOptions->ItemSourceOptions->ItemTitle});
    DestSetOptions->ItemDestOptions->PerItemDestination = true;
    DestColumn->ItemSelected(sourceName);
}

}  // namespace qm
