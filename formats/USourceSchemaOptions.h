#pragma once
#include <string>

#include "database/UDBGlobalStore.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/UStringList.h"

namespace qm {

class TDBObjectFactory;

// The schema of the source database that tables are taken from, and whether
// its views are listed with its tables.
class TSourceSchemaOptions : public TDataConvertModel {
    QM_CLASS(TSourceSchemaOptions)
public:
    // Starts at the schema chosen in the schema tree, else the connection's
    // current schema, and lists its objects. Without a DB object the schema
    // stays empty and nothing is listed.
    explicit TSourceSchemaOptions(TDBObjectFactory* dbObject = SourceDBObject);

    // "SourceSchema", "ShowViews".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "SourceSchema" (else the older "Schema"), "ShowViews"; then the object
    // names of the schema.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    // The schema's tables, then, with ShowViews, its views. Database errors pass on.
    void LoadObjectNames();

    std::string SourceSchema;
    bool ShowViews = false;
    TStringList ObjectNames;
    TDBObjectFactory* DBObject = nullptr;  // not owned
};

}  // namespace qm
