#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ui/UControlEvents.h"

namespace qm {

// One saved handler.
class TNotifyEventWrapper {
public:
    explicit TNotifyEventWrapper(TNotifyEvent handler) : Handler(std::move(handler)) {}
    TNotifyEvent Handler;
};

// Handlers saved under "<control>.<event>" keys while a view's events are off.
// Saving a key twice keeps the first handler, so nested switch-offs give back
// what was set before the first.
class TNotifyEventMap {
public:
    void SaveHandler(const std::string& key, TNotifyEvent handler);
    // The first handler saved under the key (letter case ignored); a key never
    // saved raises "List index out of bounds (-1)".
    TNotifyEvent GetHandler(const std::string& key) const;

private:
    std::vector<std::pair<std::string, std::unique_ptr<TNotifyEventWrapper>>> Handlers;
};

}  // namespace qm
