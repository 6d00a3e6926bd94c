/*
 * Works out the name under which an item of a set is written, and hands column names on to the
 * destination when an item is selected. Names come from the source set, are compared as the file
 * names the destination set makes of them, and get a number when taken.
 */
#include "formats/UFileItemMapDestColumnOptions.h"

#include <set>

#include "foundation/ULog.h"
#include "session/UNItemDestSetOptions.h"
#include "session/UNItemSourceSetOptions.h"

namespace qm {

std::string TFileItemMapDestColumnOptions::SetDestName(std::size_t index) {
    const std::string& source = (*Items)[index].SourceName;
    if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(SourceSetOptions))
        return set->GetDestItemName(source);
    return source;
}

std::string TFileItemMapDestColumnOptions::FileNameOf(const std::string& destName) {
    if (auto* set = dynamic_cast<TNItemDestSetOptions*>(DestSetOptions))
        return set->Container->ItemToFileName(destName);
    return destName;
}

// Replays the naming from the first item: "a", "a" and "a_2" become "a", "a_2" and "a_2_2".
std::string TFileItemMapDestColumnOptions::GetDestItemName(std::size_t index) {
    // The names the included items before this one write, made unique the same way.
    std::set<std::string> taken;
    std::string name;
    for (std::size_t k = 0; k <= index; ++k) {
        // Excluded items reserve no name, but the requested item gets one even when excluded.
        if (k < index && !(*Items)[k].Included) continue;
        const std::string wanted = SetDestName(k);
        name = wanted;
        for (int n = 2; taken.contains(FileNameOf(name)); ++n) name = wanted + "_" + std::to_string(n);
        taken.insert(FileNameOf(name));
        // Earlier items are renamed silently, so one call reports at most its own item.
        if (k == index && name != wanted) {
            const std::string text = "The destination name " + wanted + " of " + (*Items)[k].SourceName +
                                     " is taken by an earlier item; it is written as " + name + ".";
            TLog::Global().Info(text);
            TLog::GetLogger("cmdline").Info(text);
        }
    }
    return name;
}

void TFileItemMapDestColumnOptions::ItemSelected(const std::string&) {
    TSourceOptions& source = *SourceSetOptions->ItemSourceOptions;
    // With column mapping on, the destination's names are left alone.
    if (!source.MapColumns) DestSetOptions->ItemDestOptions->ItemNames = source.OriginColumnNames;
}

}  // namespace qm
