#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The schema of a table destination, "DestSchema" in the session (the older
// "Schema" when that is empty). A new one starts at the target connection's
// current schema.
class TDestSchemaOptions : public TDataConvertModel {
    QM_CLASS(TDestSchemaOptions)
public:
    TDestSchemaOptions();

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    std::string Schema;
};

}  // namespace qm
