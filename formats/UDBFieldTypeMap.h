#pragma once
#include <memory>
#include <string>

#include "database/UDBHelper.h"
#include "foundation/UStringList.h"

namespace qm {

// Translates column types of one database kind into those of another, for
// "access", "mssql", "oracle", "mysql", "db2", "postgres", "sqlite" and
// "dbf": source type -> generic type -> destination type, carrying the
// source's size across, then the destination's size rules and its dialect's
// adjustment. Between two equal DB types only a few repairs are made.
// Call SetSourceDBType and SetDestDBType first.
class TDBFieldTypeMap {
public:
    TDBFieldTypeMap();
    virtual ~TDBFieldTypeMap();
    TDBFieldTypeMap(const TDBFieldTypeMap&) = delete;
    TDBFieldTypeMap& operator=(const TDBFieldTypeMap&) = delete;

    // A DB type text or kind ("Oracle", "SQL Server", "Sqlite"); one that is
    // none of the eight kinds leaves the selection as it was.
    void SetSourceDBType(const std::string& dbType);
    // Also makes the destination's dialect; raises "Can not find class type:
    // ..." for a kind without one.
    void SetDestDBType(const std::string& dbType);
    // column = source type entries -> column = destination type, same order.
    TStringList MapTypes(const TStringList& columnTypes);
    // Empty while either side has no table selected.
    std::string ConvertType(const std::string& type);

    // Trimmed, lower case, without a size: "varchar(20)" -> "varchar";
    // "varchar(max)" stays whole.
    static std::string BaseTypeName(const std::string& type);
    std::string AdjustSize(const std::string& type) const;
    void AdjustSameKindTypes(TStringList& columnTypes) const;
    void AdjustTypesByDBHelper(TStringList& columnTypes) const;
    // The major version of the target SQL Server; 12 without a target DB object.
    virtual int GetSqlServerMajorVersion() const;
    // The number after "Microsoft SQL Server" up to the first "."
    // ("Microsoft SQL Server 9.00.1399" gives 9); raises EConvertError when
    // that is no integer.
    static int SqlServerMajorVersion(const std::string& versionText);

private:
    // For a SQL Server before 2005: the (MAX) types become TEXT, NTEXT, IMAGE.
    std::string OldSqlServerType(const std::string& type) const;

    std::string sourceDBType_;
    std::string sourceKind_;
    const TStringList* sourceTable_ = nullptr;
    std::string destDBType_;
    std::string destKind_;
    const TStringList* destTable_ = nullptr;
    std::unique_ptr<TDBHelper> destHelper_;
};

}  // namespace qm
