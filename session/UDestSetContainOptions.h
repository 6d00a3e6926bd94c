#pragma once
#include <string>

#include "database/UReferableItems.h"
#include "foundation/UDataConvertModel.h"
#include "session/UDestOptions.h"

namespace qm {

// Where the items of an N-to-N destination go (a folder of files): it points
// each item's destination options at that item's own output.
class TDestSetContainOptions : public TDataConvertModel {
    QM_CLASS(TDestSetContainOptions)
public:
    virtual void ConfigureItem(TDestOptions& itemDestOptions, const TReferableItems& items) = 0;
    virtual bool IsItemNameTaken(const std::string&) { return false; }
    virtual std::string GetDestDescription() = 0;
    // Every "\" and "/" becomes "_", so that an item name makes one file name.
    virtual std::string ItemToFileName(const std::string& name);
};

}  // namespace qm
