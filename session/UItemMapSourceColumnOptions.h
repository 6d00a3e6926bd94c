#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"
#include "foundation/UStringList.h"
#include "session/UItemMapItem.h"
#include "session/USourceSetOptions.h"

namespace qm {

// Which source items of an N-to-N map take part. The source set keeps the
// chosen items in the session file; a source type's column reads them back
// into Items.
class TItemMapSourceColumnOptions : public TDataConvertModel {
    QM_CLASS(TItemMapSourceColumnOptions)
public:
    // "IncludeAllSourceItems".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "IncludeAllSourceItems", true when missing.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    TStringList GetItemNames() const;
    // One included item per name; the earlier items go.
    void SetItems(const TStringList& names);

    TItemMapItems* Items = nullptr;                 // the map's list; not owned
    TSourceSetOptions* SourceSetOptions = nullptr;  // not owned
    bool IncludeAllSourceItems = false;
};

}  // namespace qm
