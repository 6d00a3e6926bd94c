/*
 * Suggests a column type for a source field type by looking it up in a constant table. The
 * constructor spreads the table over one name=value list per database kind, SelectDBKind points
 * selected_ at one of these lists, and GetFieldType searches it. Until a kind has been matched,
 * GetFieldType returns empty text.
 */
#include "database/UMorvekFieldTypeMap.h"

#include "foundation/StrUtilsEx.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UDBUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// key, then the type of Access, SQL Server, Oracle, MySQL, DB2, PostgreSQL,
// SQLite and DBF; empty where a kind has none. A wide string is nvarchar in
// SQLite: a type without "char", "text" or "clob" in its name would make
// SQLite store digit texts as numbers and lose their leading zeros.
const char* const kMap[][9] = {
    {"integer", "integer", "int", "number", "bigint", "integer", "integer", "integer", "integer"},
    {"largeint", "number", "bigint", "number", "bigint", "bigint", "bigint", "bigint", "numeric"},
    {"bytes", "longbinary", "binary", "blob", "binary", "graphic(127)", "bit(127)", "string", "varchar(254)"},
    {"boolean", "yesno", "bit", "number(1)", "boolean", "smallint", "boolean", "boolean", "logical"},
    {"string", "text(255)", "varchar(255)", "varchar2(255)", "varchar(255)", "varchar(255)", "varchar(255)",
     "varchar(255)", "varchar(254)"},
    {"datetime", "datetime", "datetime", "date", "datetime", "date", "timestamp", "datetime", "datetime"},
    {"date", "date", "datetime", "date", "date", "date", "date", "date", "date"},
    {"time", "time", "datetime", "date", "time", "time", "time", "time", "datetime"},
    {"timestamp", "timestamp", "datetime", "timestamp", "timestamp", "timestamp", "timestamp", "timestamp",
     "datetime"},
    {"float", "number", "float", "number", "float", "double", "numeric", "double", "float"},
    {"blob", "longbinary", "varbinary(MAX)", "blob", "longblob", "blob", "bytea", "blob", "blob"},
    {"widestring", "text(255)", "nvarchar(255)", "nvarchar2(255)", "varchar(255)", "vargraphic(255)",
     "varchar(255)", "nvarchar(255)", "varchar(254)"},
    {"memo", "memo", "varchar(MAX)", "clob", "longtext", "blob", "text", "text", "memo"},
    {"unknown", "text(255)", "varchar(255)", "varchar2(255)", "varchar(255)", "varchar(255)", "varchar(255)",
     "varchar(255)", "varchar(254)"},
    {"guid", "", "uniqueidentifier", "", "", "", "", "", ""},
};

}  // namespace

TMorvekFieldTypeMap::TMorvekFieldTypeMap() {
    // The order has to match the columns of kMap after the key. Swapping two entries would give
    // one database the types of another, with no error.
    TStringList* lists[] = {&access_, &msSql_, &oracle_, &mySql_, &db2_, &postgres_, &sqlite_, &dbf_};
    // Column 0 is the key, hence kind + 1: for the "integer" row, kind 2 adds "integer=number" to
    // the Oracle list. An empty cell adds no line, so "guid" exists only in the SQL Server list. A
    // further database needs a wider row, a higher loop limit, and an entry both here and in
    // SelectDBKind.
    for (const auto& row : kMap)
        for (int kind = 0; kind < 8; ++kind)
            if (*row[kind + 1] != '\0') lists[kind]->Add(std::string(row[0]) + "=" + row[kind + 1]);
}

void TMorvekFieldTypeMap::SelectDBKind(const std::string& kind) {
    // The name is stored even when no list matches it, so DBKind() may differ from the list in
    // use.
    dbKind_ = kind;
    const std::string word = UUtf8::AsciiLower(UDBUtil::ProviderToDBKind(kind));
    const struct {
        const char* word;
        const TStringList* list;
    } kinds[] = {{"access", &access_}, {"mssql", &msSql_},       {"oracle", &oracle_}, {"mysql", &mySql_},
                 {"db2", &db2_},       {"postgres", &postgres_}, {"sqlite", &sqlite_}, {"dbf", &dbf_}};
    // selected_ points at a member list of this object and owns nothing.
    for (const auto& k : kinds)
        if (word == k.word) selected_ = k.list;
}

std::string TMorvekFieldTypeMap::GetFieldType(const std::string& fieldTypeName) const {
    if (selected_ == nullptr) return {};
    // Removes "ft" wherever it stands: "ftWideString" becomes "widestring", and a name given
    // without the prefix works too.
    const std::string key =
        StrUtilsEx::FastStringReplace(UUtf8::AsciiLower(fieldTypeName), "ft", "", StrUtilsEx::rfReplaceAll);
    std::string type;
    // The configured type comes first, for "string" only; when it is empty, the list decides.
    if (key == "string") type = TDBImportSettings::DefaultFieldType();
    if (type.empty()) type = selected_->Values(key);
    // With Oracle selected, "ftGuid" finds no "guid" line and ends as "varchar2(255)"; with SQL
    // Server it has already become "uniqueidentifier".
    if (type.empty()) type = selected_->Values("unknown");
    return type;
}

}  // namespace qm
