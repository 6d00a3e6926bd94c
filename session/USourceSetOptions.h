#pragma once
#include <memory>
#include <string>

#include "foundation/UDataConvertModel.h"
#include "foundation/UStringList.h"
#include "session/USourceOptions.h"

namespace qm {

// The base of the source sets: one or more items of one source type, the
// current one's options in ItemSourceOptions. Whoever makes the set gives it
// the item options (the session object factory's options of the item type).
class TSourceSetOptions : public TDataConvertModel {
    QM_CLASS(TSourceSetOptions)
public:
    TSourceSetOptions(std::string itemType, std::unique_ptr<TSourceOptions> itemSourceOptions)
        : ItemType(std::move(itemType)), ItemSourceOptions(std::move(itemSourceOptions)) {}

    // After a run, with the names of the items that succeeded.
    virtual void AfterConvertItems(const TStringList&) {}
    // Item index (0-based) becomes the current item.
    virtual void SelectItem(std::size_t index) = 0;
    virtual std::size_t GetItemCount() = 0;
    virtual std::string GetSourceDescription() = 0;

    std::string ItemType;
    std::unique_ptr<TSourceOptions> ItemSourceOptions;
};

}  // namespace qm
