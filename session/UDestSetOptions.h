#pragma once
#include <memory>
#include <string>

#include "database/UReferableItems.h"
#include "foundation/UDataConvertModel.h"
#include "session/UDestOptions.h"

namespace qm {

// The base of the destination sets: the current item's destination options
// in ItemDestOptions, given by whoever makes the set (the session object
// factory's options of the item type).
class TDestSetOptions : public TDataConvertModel {
    QM_CLASS(TDestSetOptions)
public:
    TDestSetOptions(std::string itemType, std::unique_ptr<TDestOptions> itemDestOptions)
        : ItemType(std::move(itemType)), ItemDestOptions(std::move(itemDestOptions)) {}

    // The item (destination name, source title) becomes the current item.
    virtual void SelectItem(const TReferableItems& item) = 0;
    virtual std::string GetDestDescription() = 0;

    std::string ItemType;
    std::unique_ptr<TDestOptions> ItemDestOptions;
};

}  // namespace qm
