#pragma once
#include <memory>
#include <string>

#include "database/UDBTableStruct.h"
#include "formats/UDestSchemaOptions.h"
#include "formats/UDestTableOptions.h"
#include "formats/USqlWriter.h"
#include "session/UDestOptions.h"

namespace qm {

class TDBObjectFactory;
class TDBWriter;

// A table of the target database as the destination of a load, or a SQL
// script of statements for that table ("Save To" "SQL File"). Before each
// run the table's structure is read and the load type and update key go
// into it as its write mode and key; the chosen writer gets that structure.
// Works on the application's target DB object and convert factory.
class TTableDestOptions : public TDestOptions {
    QM_CLASS(TTableDestOptions)
public:
    TTableDestOptions();
    ~TTableDestOptions() override;

    // The schema and table keys, then "DestFields": per item its name, its
    // database type as last read, its format and its NULL-if text joined by
    // "#", items joined by "|". An item whose texts hold "#" or "|" is
    // refused before anything is written.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "DestFields" (else the older "Fields") items are appended to those
    // held; an item of fewer than three parts raises
    // "TTableDestOptions.LoadFromFile, Parse Fields Error.".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // Reads the table's structure (a database error passes on) and puts the
    // load type, key and items into it. Nothing without a table name.
    void Refresh() override;
    std::string Describe() override;

    // The target kind's database writer, and the SQL file writer.
    void CreateDataWriters() override;
    void FreeDataWriters() override;
    // The SQL file writer for "SQL File", else the database writer. "SQL File"
    // without a file name fails the item: rows never go to the table then.
    void PrepareDataWriter() override;
    // Never asked: a table destination does not need every source column.
    void RefreshAfterNTo1First(const TStringList&) override {}
    bool ShouldWriteData() override { return TableOptions->LoadType != "Struct Only"; }
    // The SQL file, or "DB: <connection>, Table: [<schema>.]<table>".
    std::string SummaryText() override;
    // The trimmed table name.
    std::string GetDestShortName() override;
    // Every column of the table, in table order (formats for date columns only).
    void AddDefaultItems() override;

    const std::string& GetSchema() const { return SchemaOptions->Schema; }
    const std::string& GetTable() const { return TableOptions->Table; }
    const std::string& GetLoadType() const { return TableOptions->LoadType; }
    const std::string& GetUpdateKey() const { return TableOptions->UpdateKey; }
    const std::string& GetSaveTo() const { return TableOptions->SaveTo; }
    const std::string& GetSqlFile() const { return TableOptions->SqlFile; }
    const std::string& GetSqlEncoding() const { return TableOptions->SqlEncoding; }
    bool IsSaveToSqlFile() const { return TableOptions->SaveTo == TDestTableOptions::SaveToSqlFile; }
    const TStringList& GetFieldDBTypes() const { return TableStruct->FieldDBTypes; }
    const TStringList& GetTableFieldNames() const { return TableStruct->AllFieldNames; }
    TDBObjectFactory* GetTargetDBObject() const;

    // "#" when the text holds one, else the first of ",", "#", "*" it holds, else "#".
    static char DetectFieldSeparator(const std::string& text);

    std::unique_ptr<TDestSchemaOptions> SchemaOptions;
    std::unique_ptr<TDestTableOptions> TableOptions;
    std::unique_ptr<TDBTableStruct> TableStruct;
    std::unique_ptr<TDBWriter> DBWriter;  // null without a target database
    std::unique_ptr<TSqlWriter> SqlWriter;
};

}  // namespace qm
