#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The table, load type, update key and "Save To" choice of a table
// destination, with the SQL file of the "SQL File" choice.
class TDestTableOptions : public TDataConvertModel {
    QM_CLASS(TDestTableOptions)
public:
    static constexpr const char* SaveToTable = "Database Table";
    static constexpr const char* SaveToSqlFile = "SQL File";

    // "DestTable", "LoadType" (0 Append, 1 Replace, 2 Update, 3 Upsert; an
    // empty load type is saved, and kept, as Append), "UpdateKey" (Update and
    // Upsert only), "SaveTo", "SaveToSqlFile", "SqlToSqlEncoding".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // Older sessions: "Table" when "DestTable" is empty, and "SaveToSql"=1
    // means "SQL File". A "LoadType" outside 0..3 leaves the load type as it is.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // Every saved value; the schema copy is not compared.
    bool SameAs(const TDataConvertModel& other) override;

    std::string Schema;  // a copy of the schema options' schema, for the page
    std::string Table;
    std::string LoadType;  // "Append", "Replace", "Update", "Upsert"
    std::string UpdateKey;
    std::string SaveTo;  // SaveToTable or SaveToSqlFile
    std::string SqlFile;
    std::string SqlEncoding;
};

}  // namespace qm
