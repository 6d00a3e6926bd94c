#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// Whether the character and binary LOB columns of a database source are
// exported.
class TLobConvertOptions : public TDataConvertModel {
    QM_CLASS(TLobConvertOptions)
public:
    // Keys "ExportBlob" then "ExportClob"; both load false when missing.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    virtual void Assign(const TLobConvertOptions& other);

    bool ExportClob = true;
    bool ExportBlob = false;
};

}  // namespace qm
