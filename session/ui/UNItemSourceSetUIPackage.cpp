/*
 * Creates the package for the choice of the set and, for file types, one for the item source,
 * which also receives the set type. SourcePackage stays null otherwise.
 */
#include "session/ui/UNItemSourceSetUIPackage.h"

#include "session/UConvertSessionObjectFactory.h"
#include "session/ui/UConvertSessionUIFactory.h"

namespace qm {

TNItemSourceSetUIPackage::TNItemSourceSetUIPackage(std::string itemType, std::string setType)
    : ItemType(std::move(itemType)), SetType(std::move(setType)) {
    // The members are used from here on because the parameters have been moved from.
    ChoicePackage = SessionUIFactory().NewSourceSetChoiceUIPackage(ItemType);
    if (TConvertSessionObjectFactory::IsFileSourceType(ItemType)) {
        SourcePackage = SessionUIFactory().NewSourceUIPackage(ItemType);
        SourcePackage->SetType = SetType;
    }
}

TNItemSourceSetUIPackage::~TNItemSourceSetUIPackage() = default;

void TNItemSourceSetUIPackage::BindControls(QWidget* form) {
    ChoicePackage->BindControls(form);
    if (SourcePackage) SourcePackage->BindControls(form);
}

}  // namespace qm
