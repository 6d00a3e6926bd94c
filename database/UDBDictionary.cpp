/*
 * Answers questions about a connected database in two ways: with SQL text built through the
 * dialect helper, and with catalogue metadata rows turned into lists and a TTableInfo.
 * SetConnection has to come first, since it supplies both the connection and the helper that the
 * other methods use. GetTableInfo passes one TTableInfo through GetColumns, GetIndexes and
 * GetPrimaryKey, which are virtual so that a database kind can replace a single step.
 */
#include "database/UDBDictionary.h"

#include "database/UDBObjectFactory.h"
#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/UUtf8.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniMetaData.h"
#include "services/dac/UUniQuery.h"

namespace qm {

namespace {

bool IsOneOf(const std::string& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (s == w) return true;
    return false;
}

}  // namespace

TDBDictionary::TDBDictionary() = default;

TDBDictionary::~TDBDictionary() = default;

// The connection is a plain pointer that this class does not delete, so it must outlive its use
// here. Until the first call dbHelper_ is null and the SQL builders must not be used; a change of
// provider needs another call to get the matching helper.
void TDBDictionary::SetConnection(TUniConnection* connection) {
    connection_ = connection;
    dbHelper_ = TDBObjectFactory::CreateDBHelper(GetProviderName());
}

std::string TDBDictionary::GetProviderName() const {
    return connection_ ? connection_->ProviderName : std::string();
}

std::string TDBDictionary::GetDatabaseName() const {
    return connection_ ? connection_->Database : std::string();
}

bool TDBDictionary::SupportsSchemas() const {
    // Lower-casing lets "SQLite" match "sqlite". A name outside the list counts as having schemas,
    // and so does the empty name given when there is no connection.
    return !IsOneOf(UUtf8::AsciiLower(GetProviderName()), {"access", "sqlite", "dbf"});
}

std::string TDBDictionary::QualifyName(const std::string& schema, const std::string& table) const {
    return dbHelper_->QualifyName(schema, table);
}

std::string TDBDictionary::GetSelectAllSql(const std::string& schema, const std::string& table) const {
    return "select * from " + QualifyName(schema, table);
}

std::string TDBDictionary::FindTableOrView(const std::string& schema, const std::string& name) {
    // Both lists are fetched before the loop starts, and tables are searched first, so a table
    // wins over a view that also matches. SameName decides the match, but the catalogue's own
    // spelling is returned.
    for (const TStringList& names : {GetTables(schema), GetViews(schema)})
        for (const std::string& existing : names)
            if (SameName(existing, name)) return existing;
    return {};
}

std::string TDBDictionary::GetCountSql(const std::string& schema, const std::string& table) const {
    return "select count(1) from " + QualifyName(schema, table);
}

TStringList TDBDictionary::GetFieldNames(const std::string& schema, const std::string& table) {
    TStringList names;
    // The false condition yields no rows, yet the opened query still describes its result columns.
    const std::string sql = GetSelectAllSql(schema, table) + " where 1=0";
    try {
        TUniQuery query(connection_);
        query.QueryRecCount = false;
        query.UniDirectional = true;
        query.FetchRows = 1;
        query.SetSQL(sql);
        query.Open();
        for (std::size_t i = 0; i < query.FieldCount(); ++i) names.Add(query.Fields(i).Name);
    } catch (const std::exception&) {
        // A table that cannot be read has no field names.
    }
    TLog::Global().Info("TDBDictionary.GetFieldNames: " + sql);
    return names;
}

bool TDBDictionary::CanCountRecords(const std::string& sql) const {
    return dbHelper_->CanCountRecords(connection_, sql);
}

void TDBDictionary::AppendIndexColumn(TStringList& indexColumns, const std::string& index,
                                      const std::string& column) {
    // Columns keep the order of the calls: "A" followed by "B" for one index gives "A,B". The
    // first column of an index is stored bare.
    const std::string joined = indexColumns.Values(index);
    indexColumns.SetValue(index, joined.empty() ? column : joined + "," + column);
}

std::unique_ptr<TUniMetaData> TDBDictionary::OpenMetaData(const std::string& kind, const std::string& schema,
                                                          const std::string& table) {
    auto meta = std::make_unique<TUniMetaData>(connection_);
    // The kind and both restrictions have to be set before Open, which runs with them.
    meta->MetaDataKind = kind;
    meta->Restrictions.SetValue("TABLE_SCHEMA", schema);
    meta->Restrictions.SetValue("TABLE_NAME", table);
    meta->Open();
    return meta;
}

std::string TDBDictionary::ColumnTypeText(const std::string& dataType, const std::string& length,
                                          const std::string& precision, const std::string& scale,
                                          bool maxLength) {
    const std::string t = UUtf8::AsciiLower(dataType);
    // Decimals depend on the precision alone: "NUMERIC" with "10" and "2" gives "numeric(10,2)",
    // and without a precision the bare "numeric".
    if (IsOneOf(t, {"decimal", "numeric"}))
        return precision.empty() ? t : t + "(" + precision + "," + scale + ")";
    // maxLength also widens the set of types that carry a length: "VARCHAR2" of length "20" gives
    // "varchar2(20)" with it and "varchar2" without. With it a "varchar" of length "-1" becomes
    // "varchar(MAX)", while "int" stays bare.
    const bool varying =
        maxLength ? IsOneOf(t, {"varchar", "nvarchar", "varchar2", "nvarchar2", "vargraphic", "varbinary",
                                "char", "nchar"})
                  : IsOneOf(t, {"varchar", "nvarchar", "char", "nchar", "vargraphic", "varbinary"});
    if (!varying || length.empty()) return t;
    return t + "(" + (maxLength && length == "-1" ? std::string("MAX") : length) + ")";
}

void TDBDictionary::GetColumns(const std::string& schema, const std::string& table, TTableInfo& info) {
    const auto meta = OpenMetaData("Columns", NormalizeName(schema), NormalizeName(table));
    for (; !meta->Eof(); meta->Next()) {
        const std::string name = meta->FieldByName("COLUMN_NAME").AsString();
        info.ColumnNames.Add(name);
        info.ColumnTypes.SetValue(name, ColumnTypeText(meta->FieldByName("DATA_TYPE").AsString(),
                                                       meta->FieldByName("DATA_LENGTH").AsString(),
                                                       meta->FieldByName("DATA_PRECISION").AsString(),
                                                       meta->FieldByName("DATA_SCALE").AsString(), true));
        // Flags are kept as text, "-1" for true. Only a NULLABLE of exactly "0" marks the column
        // as not null; an empty or other value does not.
        info.NotNull.SetValue(name, meta->FieldByName("NULLABLE").AsString() == "0" ? "-1" : "0");
        info.DefaultValues.SetValue(name, meta->FieldByName("DEFAULT_VALUE").AsString());
    }
}

// Types and columns come from two separate metadata kinds and meet only through the index name,
// which is the key in both IndexTypes and IndexColumns.
void TDBDictionary::GetIndexes(const std::string& schema, const std::string& table, TTableInfo& info) {
    const auto indexes = OpenMetaData("Indexes", NormalizeName(schema), NormalizeName(table));
    for (; !indexes->Eof(); indexes->Next())
        info.IndexTypes.SetValue(indexes->FieldByName("INDEX_NAME").AsString(),
                                 indexes->FieldByName("UNIQUE").AsBoolean() ? "UNIQUE" : "NON_UNIQUE");
    const auto columns = OpenMetaData("IndexColumns", schema, table);
    for (; !columns->Eof(); columns->Next())
        AppendIndexColumn(info.IndexColumns, columns->FieldByName("INDEX_NAME").AsString(),
                          columns->FieldByName("COLUMN_NAME").AsString());
}

// Adds nothing by default; an override can rely on GetTableInfo having filled in columns and
// indexes before this call.
void TDBDictionary::GetPrimaryKey(const std::string&, const std::string&, TTableInfo&) {}

TStringList TDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
    TLog::Global().Info("TDBDictionary.GetDBFieldTypes: " + NormalizeName(schema) + "." +
                        NormalizeName(table));
    TStringList types;
    const auto meta = OpenMetaData("Columns", NormalizeName(schema), NormalizeName(table));
    // Passing false keeps types such as "varchar2" without their length, unlike the texts that
    // GetColumns stores.
    for (; !meta->Eof(); meta->Next())
        types.Add(meta->FieldByName("COLUMN_NAME").AsString() + "=" +
                  ColumnTypeText(meta->FieldByName("DATA_TYPE").AsString(),
                                 meta->FieldByName("DATA_LENGTH").AsString(),
                                 meta->FieldByName("DATA_PRECISION").AsString(),
                                 meta->FieldByName("DATA_SCALE").AsString(), false));
    return types;
}

TTableInfo TDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
    TLog::Global().Info("TDBDictionary.GetTableInfo: " + NormalizeName(schema) + "." + NormalizeName(table));
    TTableInfo info(schema, table);
    GetColumns(schema, table, info);
    GetIndexes(schema, table, info);
    GetPrimaryKey(schema, table, info);
    return info;
}

TStringList TDBDictionary::GetUniqueColumns(const std::string& schema, const std::string& table) {
    TTableInfo info;
    GetIndexes(schema, table, info);
    TStringList columns;
    for (std::size_t i = 0; i < info.IndexTypes.Count(); ++i) {
        if (info.IndexTypes.ValueFromIndex(i) != "UNIQUE") continue;
        const std::string joined = info.IndexColumns.Values(info.IndexTypes.Names(i));
        // A comma means the index spans several columns: "A,B" is passed over because neither
        // column need be unique by itself, while "ID" is added. An index without recorded columns
        // gives an empty text and is passed over too.
        if (!joined.empty() && joined.find(',') == std::string::npos) columns.Add(joined);
    }
    return columns;
}

std::string TDBDictionary::GetDropTableSql(const std::string& schema, const std::string& table) const {
    return "drop table " + QualifyName(schema, table);
}

}  // namespace qm
