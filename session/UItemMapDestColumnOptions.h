#pragma once
#include <cstddef>
#include <string>

#include "foundation/UDataConvertModel.h"
#include "session/UDestSetOptions.h"
#include "session/UItemMapItem.h"
#include "session/USourceSetOptions.h"

namespace qm {

// What each item of an N-to-N map is written to; a destination type
// supplies its own. Keeps nothing in the session file.
class TItemMapDestColumnOptions : public TDataConvertModel {
    QM_CLASS(TItemMapDestColumnOptions)
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& other) override {
        SameClass<TItemMapDestColumnOptions>(other);
        return true;
    }

    // The item of that source name is about to run.
    virtual void ItemSelected(const std::string&) {}
    virtual std::string NormalizeDestName(const std::string& name) { return name; }
    virtual void AfterConvertItem() {}
    // The destination name of item index of Items.
    virtual std::string GetDestItemName(std::size_t index) = 0;

    TItemMapItems* Items = nullptr;                 // the map's list; not owned
    TSourceSetOptions* SourceSetOptions = nullptr;  // not owned
    TDestSetOptions* DestSetOptions = nullptr;      // not owned
};

}  // namespace qm
