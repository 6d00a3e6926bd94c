/*
 * Selects a source item and marks it as first or last on the destination options, clearing the
 * shared-writer flags at the first.
 */
#include "session/UNTo1ItemMapOptions.h"

namespace qm {

void TNTo1ItemMapOptions::SelectItem(std::size_t index) {
    SourceSetOptions->SelectItem(index);
    TDestOptions& dest = *DestSetOptions->ItemDestOptions;
    dest.IsNTo1 = true;
    dest.IsFirstItem = index == 0;
    dest.IsLastItem = GetItemCount() == index + 1;
    if (dest.IsFirstItem) dest.SharedWriterPrepared = dest.SharedWriterOpen = false;
}

}  // namespace qm
