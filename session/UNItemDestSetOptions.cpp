/*
 * Compares destination sets by their containers alone; selecting an item has the container
 * configure the item options before they are refreshed.
 */
#include "session/UNItemDestSetOptions.h"

namespace qm {

bool TNItemDestSetOptions::SameAs(const TDataConvertModel& other) {
    const auto& o = SameClass<TNItemDestSetOptions>(other);
    return Container->SameAs(*o.Container);
}

void TNItemDestSetOptions::SelectItem(const TReferableItems& items) {
    Container->ConfigureItem(*ItemDestOptions, items);
    ItemDestOptions->Refresh();
}

}  // namespace qm
