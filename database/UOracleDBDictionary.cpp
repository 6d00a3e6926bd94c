/*
 * Reads schemas, columns, indexes and primary keys from Oracle's catalog views. CatalogQuery keeps
 * the SQL and binds of the table queries together; GetDBFieldTypes runs one of them, and
 * GetTableInfo runs three in turn to fill a single TTableInfo. Table and schema names travel as
 * bind values with their quotes removed, so they need no escaping in the SQL and are compared
 * exactly as given, letter case included.
 */
#include "database/UOracleDBDictionary.h"

#include "database/UOraUtil.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "services/dac/UUniQuery.h"

namespace qm {

TStringList TOracleDBDictionary::GetSchemas() {
    // PUBLIC is not a row of all_users although it can own objects such as synonyms, so it is
    // added by hand. "order by 1" sorts the whole union.
    return QueryColumn(
        "select username from sys.all_users  union all  select 'PUBLIC' username from dual  order by 1");
}

std::string TOracleDBDictionary::GetCurrentSchema() {
    try {
        const TStringList rows =
            QueryColumn("select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual");
        return rows.Empty() ? std::string() : UStringUtil::Trim(rows[0]);
    } catch (const std::exception&) {
        // An error looks the same to the caller as no schema: an empty string.
        return {};
    }
}

TOracleDBDictionary::TCatalogQuery TOracleDBDictionary::CatalogQuery(TCatalogQueryKind kind,
                                                                     const std::string& schema,
                                                                     const std::string& table) {
    const std::string owner = UOraUtil::UnquoteName(schema);
    TCatalogQuery q;
    q.Binds.emplace_back("table_name", UOraUtil::UnquoteName(table));
    // The bind and the ":owner" in the SQL have to appear together: with an empty schema both are
    // left out, as a bind without its placeholder would not fit the statement.
    if (!owner.empty()) q.Binds.emplace_back("owner", owner);
    const std::string ownerFilter = owner.empty() ? "" : " and OWNER=:owner";
    switch (kind) {
        case cqFieldTypes:
            // GetDBFieldTypes reads these two columns by position, so their order in the select
            // counts. COLUMN_ID gives the order of the columns in the table.
            q.Sql = "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME=:table_name" +
                    ownerFilter + " order by COLUMN_ID";
            break;
        case cqColumns:
            q.Sql =
                "SELECT COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, DATA_DEFAULT "
                "FROM ALL_TAB_COLUMNS WHERE TABLE_NAME=:table_name" +
                ownerFilter + " order by COLUMN_ID";
            break;
        case cqIndexes:
            // Without a schema, the indexes of the current schema's table: a
            // table of the same name elsewhere must not add its indexes.
            q.Sql =
                "SELECT c.COLUMN_NAME, i.INDEX_NAME, i.UNIQUENESS FROM ALL_IND_COLUMNS c, ALL_INDEXES i "
                "WHERE c.INDEX_OWNER=i.OWNER AND c.INDEX_NAME=i.INDEX_NAME AND c.TABLE_OWNER=i.TABLE_OWNER "
                "AND c.TABLE_NAME=i.TABLE_NAME AND i.TABLE_NAME=:table_name AND i.TABLE_OWNER=" +
                std::string(owner.empty() ? "SYS_CONTEXT('USERENV','CURRENT_SCHEMA')" : ":owner") +
                " order by i.INDEX_NAME, c.COLUMN_POSITION";
            break;
        case cqPrimaryKey:
            // Constraint type 'P' is the primary key; POSITION keeps the columns of a composite
            // key in their declared order.
            q.Sql =
                "SELECT cols.COLUMN_NAME FROM ALL_CONSTRAINTS cons, ALL_CONS_COLUMNS cols "
                "WHERE cons.CONSTRAINT_TYPE = 'P' AND cons.CONSTRAINT_NAME = cols.CONSTRAINT_NAME "
                "AND cons.TABLE_NAME = cols.TABLE_NAME AND cons.OWNER = cols.OWNER "
                "AND cons.TABLE_NAME=:table_name" +
                std::string(owner.empty() ? "" : " AND cons.OWNER=:owner") + " order by cols.POSITION";
            break;
    }
    return q;
}

std::string TOracleDBDictionary::ColumnType(const std::string& dataType, const std::string& charLength,
                                            const std::string& precision, const std::string& scale) {
    const std::string t = UUtf8::AsciiLower(dataType);
    if (t == "number") {
        // Precision 10 and scale 2 give "number(10,2)". No precision with scale 0 gives
        // "number(*,0)", the way Oracle describes an INTEGER column, and with neither the plain
        // "number" remains.
        if (precision.empty()) return scale.empty() ? t : "number(*," + scale + ")";
        return "number(" + precision + "," + scale + ")";
    }
    // Covers char, nchar, varchar2 and nvarchar2: VARCHAR2 with length 30 becomes "varchar2(30)".
    // CHAR_LENGTH counts characters, not bytes. Other types pass through in lower case; a
    // timestamp already carries its precision in DATA_TYPE.
    if (t.find("char") != std::string::npos) return t + "(" + charLength + ")";
    return t;
}

TStringList TOracleDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
    const TCatalogQuery q = CatalogQuery(cqFieldTypes, schema, table);
    TStringList types;
    for (const auto query = OpenQuery(q.Sql, q.Binds); !query->Eof(); query->Next())
        types.Add(query->Fields(0).AsString() + "=" + query->Fields(1).AsString());
    return types;
}

TTableInfo TOracleDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
    // The unquoted names are for the log and the result. CatalogQuery gets the raw ones because it
    // unquotes them itself, and doing so twice would change a name that contains quotes: """a"""
    // is "a" after one pass and a after two.
    const std::string owner = UOraUtil::UnquoteName(schema);
    const std::string name = UOraUtil::UnquoteName(table);
    TLog::Global().Info("TOracleDBDictionary.GetTableInfo: " + owner + "." + name);
    TTableInfo info(owner, name);

    TCatalogQuery q = CatalogQuery(cqColumns, schema, table);
    for (const auto query = OpenQuery(q.Sql, q.Binds); !query->Eof(); query->Next()) {
        const std::string column = query->FieldByName("COLUMN_NAME").AsString();
        info.ColumnNames.Add(column);
        info.ColumnTypes.SetValue(column, ColumnType(query->FieldByName("DATA_TYPE").AsString(),
                                                     query->FieldByName("CHAR_LENGTH").AsString(),
                                                     query->FieldByName("DATA_PRECISION").AsString(),
                                                     query->FieldByName("DATA_SCALE").AsString()));
        // "-1" stands for true and "0" for false, and the primary key list below uses the same
        // "-1".
        info.NotNull.SetValue(column, query->FieldByName("NULLABLE").AsString() == "N" ? "-1" : "0");
        info.DefaultValues.SetValue(column, query->FieldByName("DATA_DEFAULT").AsString());
    }

    q = CatalogQuery(cqIndexes, schema, table);
    for (const auto query = OpenQuery(q.Sql, q.Binds); !query->Eof(); query->Next()) {
        const std::string index = query->FieldByName("INDEX_NAME").AsString();
        // An index on several columns comes as one row per column, so its name repeats. The column
        // is added to the index's entry, while the type is set again to the same value.
        AppendIndexColumn(info.IndexColumns, index, query->FieldByName("COLUMN_NAME").AsString());
        info.IndexTypes.SetValue(
            index, query->FieldByName("UNIQUENESS").AsString() == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE");
    }

    q = CatalogQuery(cqPrimaryKey, schema, table);
    for (const auto query = OpenQuery(q.Sql, q.Binds); !query->Eof(); query->Next())
        info.PrimaryKey.SetValue(query->Fields(0).AsString(), "-1");
    return info;
}

}  // namespace qm
