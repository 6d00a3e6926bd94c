/*
 * Gets the container's package from the UI factory for the given item type.
 */
#include "session/ui/UNItemDestSetUIPackage.h"

#include "session/ui/UConvertSessionUIFactory.h"

namespace qm {

// ContainerPackage is declared before ItemType, so the factory reads itemType before it is moved
// from.
TNItemDestSetUIPackage::TNItemDestSetUIPackage(std::string itemType)
    : ContainerPackage(SessionUIFactory().NewDestSetContainUIPackage(itemType)), ItemType(std::move(itemType)) {}

}  // namespace qm
