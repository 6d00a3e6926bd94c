#pragma once
#include <string>

#include "formats/USqlWriter.h"
#include "session/UFileExportOptions.h"

namespace qm {

// How an unload writes a SQL script: the database kind whose dialect the
// statements use, the target schema and table, the statement kind and the
// update key, handed to a TSqlWriter through the table structure.
class TSqlExportOptions : public TFileExportOptions {
    QM_CLASS(TSqlExportOptions)
public:
    // "DestDBType", "DestSchema", "DestTable", "DestMode", "DestUpdateKey".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // The five settings of another SQL export.
    void CopyFrom(const TFileExportOptions& other) override;
    void CreateWriter() override;
    // Mode "update", "insert" or "upsert" (any case) gives that write mode;
    // anything else "Replace": a delete of all rows, then inserts.
    void ConfigureWriter() override;
    // Each file of a set targets the table of its own item.
    void SetItemName(const std::string& name) override { Table = name; }
    std::string GetFileExtension() override { return "sql"; }

    // Also the structure's kind, which picks its date-format parser; an
    // unknown kind raises "Can not find class type: ...".
    void SetDBType(const std::string& dbType);
    TSqlWriter* SqlWriter() { return static_cast<TSqlWriter*>(Writer.get()); }

    std::string DBType;  // "Access", "DB2", "DBF", "MySQL", "Oracle", "PostgreSQL", "SQL Server", "SQLite"
    std::string Schema;
    std::string Table;
    std::string Mode;  // "Insert", "Update", "Upsert"
    std::string UpdateKey;
};

}  // namespace qm
