#pragma once
#include <memory>
#include <string>

#include "database/UDBTableStruct.h"
#include "database/UUniDBReader.h"
#include "formats/USourceQueryOptions.h"
#include "session/USourceOptions.h"

namespace qm {

// A query on the source database as the source of an unload.
class TQuerySourceOptions : public TSourceOptions {
    QM_CLASS(TQuerySourceOptions)
public:
    // Bound to the process's source DB object; named "Data".
    TQuerySourceOptions();
    ~TQuerySourceOptions() override;

    // The inherited keys, then "Sql".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    std::string Describe() override;

    void CreateTableStruct() override;
    void CreateDataReader() override;
    // The run statement, for the samples and the run alike.
    void ConfigDataReader() override;
    // Field names and types of the run statement's result; the written
    // fields are the selected ones.
    void ApplySelectedColumns() override;
    // The query, its first 80 characters and " ..." from 85 characters on.
    std::string GetSourceDescription() override;
    std::string GetSourceShortName() override { return ItemName; }
    void SetSourceName(const std::string& name) override;
    void SetProperty(const std::string&, const std::string&) override {}
    std::string GetProperty(const std::string&) override { return {}; }

    const std::string& GetSql() const { return QueryPart->Sql; }
    // The query with CR LF line breaks, trimmed, without one trailing ";".
    std::string GetRunSql() const;
    TDBTableStruct& DBTableStruct() { return static_cast<TDBTableStruct&>(*TableStruct); }

    std::unique_ptr<TSourceQueryOptions> QueryPart;
};

}  // namespace qm
