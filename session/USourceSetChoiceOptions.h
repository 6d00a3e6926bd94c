#pragma once
#include <cstddef>
#include <string>

#include "foundation/UDataConvertModel.h"
#include "foundation/UStringList.h"
#include "session/USourceOptions.h"

namespace qm {

// The choice of the items that form a source set (the files of a folder, the
// tables of a schema). The set asks it for the items, makes item i the source
// of its item options through ConfigureChildOptions, and tells it which items
// succeeded after a run.
class TSourceSetChoiceOptions : public TDataConvertModel {
    QM_CLASS(TSourceSetChoiceOptions)
public:
    // Identity here; a folder choice strips or adds its folder.
    virtual std::string ToRelativeName(const std::string& name) { return name; }
    virtual std::string ToFullName(const std::string& name) { return name; }
    virtual std::string GetFirstItem() = 0;
    virtual std::size_t GetItemCount() = 0;
    // Makes item `index` the source of the item options.
    virtual void ConfigureChildOptions(TSourceOptions& child, std::size_t index) = 0;
    // -1 when absent.
    virtual std::ptrdiff_t IndexOfItem(const std::string& name) = 0;
    virtual const TStringList& GetItems() = 0;
    // The folder, the schema.
    virtual std::string GetSetName() = 0;
    // The destination item's name for a source item; identity here.
    virtual std::string ItemToDestName(const std::string& item) { return item; }
    // After a run, with the items whose status was Success.
    virtual void AfterConvertItems(const TStringList&) {}
};

}  // namespace qm
