/*
 * Appends saved handlers to a list and searches it from the front, which is what makes the
 * earliest of several equal keys win.
 */
#include "session/ui/UNotifyEventMap.h"

#include "foundation/Exception.h"
#include "foundation/UStringList.h"

namespace qm {

void TNotifyEventMap::SaveHandler(const std::string& key, TNotifyEvent handler) {
    Handlers.emplace_back(key, std::make_unique<TNotifyEventWrapper>(std::move(handler)));
}

TNotifyEvent TNotifyEventMap::GetHandler(const std::string& key) const {
    for (const auto& [name, wrapper] : Handlers)
        if (SameText(name, key)) return wrapper->Handler;
    throw Exception("List index out of bounds (-1)");
}

}  // namespace qm
