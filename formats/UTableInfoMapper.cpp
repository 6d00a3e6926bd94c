/*
 * Rewrites the description of a source table so that it suits a table in another kind of database.
 * Map reads the description, renames it and passes it to MapTableInfo, whose steps change it in
 * place. Their order matters: source defaults are interpreted by the source column types, and once
 * MapTypes has replaced those types, the remaining steps judge by the destination's. SetDBTypes
 * must run before MapTableInfo. Between equal kinds the kind-specific default and type adjustments
 * are skipped, but defaults are still simplified and indexes still checked.
 */
#include "formats/UTableInfoMapper.h"

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string KindOf(const std::string& dbType) {
    // Lower case, because the kinds are compared with literals such as "mysql" and "db2"
    // throughout.
    return UUtf8::AsciiLower(UDBUtil::ProviderToDBKind(dbType));
}

// The size of a sized type; raises for one that is no integer ("MAX").
std::int32_t SizeOf(const std::string& type) {
    return UMathUtil::StrToInt(UStringUtil::Between(type, "(", ")"));
}

// The content of the quoted literal at the start of the text, doubled quotes
// made single, whatever follows it dropped. An unclosed literal stays as it
// is unless the text ends with a quote.
std::string QuotedContent(const std::string& text) {
    std::string content;
    // Starts behind the opening quote, which the caller has checked. For 'it''s' the doubled quote
    // adds one quote and is stepped over, and the last quote ends the content: it's.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '\'') {
            content += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
            content += '\'';
            ++i;
        } else {
            return content;
        }
    }
    // Reached only when no single closing quote was found: 'abc'' ends in a doubled quote and
    // gives abc', while 'abc is returned with its opening quote.
    return text.size() > 1 && text.back() == '\'' ? content : text;
}

void LogChange(const char* step, const std::string& before, const std::string& after) {
    if (before != after)
        TLog::Global().Debug(std::string("TTableInfoMapper.") + step + ": " + before + " => " + after);
}

}  // namespace

TTableInfo TTableInfoMapper::Map(const std::string& sourceDBType, const std::string& sourceSchema,
                                 const std::string& sourceTable, const std::string& destDBType,
                                 const std::string& destSchema, const std::string& destTable) {
    TLog::Global().Debug("TTableInfoMapper.Map: " + sourceDBType + " " + sourceSchema + "." + sourceTable +
                         " to " + destDBType + " " + destSchema + "." + destTable);
    // Sets the kinds that every step of MapTableInfo relies on.
    SetDBTypes(sourceDBType, destDBType);
    if (SourceDBObject == nullptr) throw Exception("There is no source database to read the table from");
    TTableInfo info = SourceDBObject->GetDictionary().GetTableInfo(sourceSchema, sourceTable);
    // Only the names change here; types, defaults and indexes are still the source's until
    // MapTableInfo runs.
    info.Schema = destSchema;
    info.TableName = destTable;
    MapTableInfo(info);
    return info;
}

void TTableInfoMapper::SetDBTypes(const std::string& sourceDBType, const std::string& destDBType) {
    sourceDBType_ = sourceDBType;
    destDBType_ = destDBType;
    sourceKind_ = KindOf(sourceDBType);
    destKind_ = KindOf(destDBType);
}

void TTableInfoMapper::MapTableInfo(TTableInfo& info) {
    // Has to precede MapTypes, since it tests for source types such as MySQL's "bit" that the
    // mapping may replace.
    ConvertDefaultValuesBySourceDBType(info);
    MapTypes(info);
    AdjustColumnTypes(info);
    ConvertDefaultValuesByDestDBType(info);
    DropUnsupportedIndexes(info);
}

std::string TTableInfoMapper::SimplifyDefaultValue(const std::string& value) {
    std::string result = value;
    if (!Contains(result, "()") && Contains(result, "(") && Contains(result, ")"))
        result = UStringUtil::Between(result, "(", ")");
    if (Contains(result, "(")) result = UStringUtil::AfterFirst(result, "(");
    // Handles PostgreSQL casts. 'new'::text keeps 'new', whose quotes go below.
    // nextval('a_id_seq'::regclass) has been cut to the part in parentheses by now, and its "seq"
    // empties the value, so a default drawn from a source sequence is not carried over.
    if (Contains(result, "::"))
        result = Contains(result, "seq") ? "" : UStringUtil::BeforeFirst(result, "::");
    if (Contains(result, "N'")) result = UStringUtil::AfterFirst(result, "N");
    if (!result.empty() && result.front() == '\'') result = QuotedContent(result);
    TLog::Global().Debug("TTableInfoMapper.SimplifyDefaultValue: " + value + " => " + result);
    return result;
}

void TTableInfoMapper::ConvertDefaultValuesBySourceDBType(TTableInfo& info) {
    TStringList& defaults = info.DefaultValues;
    // Runs from the end because deleting an entry moves the later ones down; names and values
    // share one index.
    for (std::size_t i = defaults.Count(); i-- > 0;) {
        const std::string column = defaults.Names(i);
        const std::string asRead = defaults.ValueFromIndex(i);
        std::string value = SimplifyDefaultValue(asRead);
        if (!value.empty() && !SameKind()) {
            const std::string type = info.ColumnTypes.Values(column);
            if (sourceKind_ == "mysql") {
                // Reads the text as it came from the database: b'1' gives "1" and b'0' gives "0".
                if (type == "bit")
                    value = Contains(asRead, "1") ? "1" : "0";
                else if (Contains(type, "int"))
                    value = UStringUtil::Dequote(value, '"');
            } else if (sourceKind_ == "postgres") {
                // Catches sequence defaults without a cast: nextval('a_seq') is simplified to
                // a_seq, which is no value for an integer column.
                if (Contains(type, "int") && Contains(asRead, "seq")) value.clear();
            } else if (sourceKind_ == "sqlite") {
                if (type == "boolean") value = Contains(UUtf8::AsciiLower(asRead), "t") ? "1" : "0";
            }
        }
        // An empty value stands for no default, so the entry goes; a default of '' ends here as
        // well.
        if (value.empty())
            defaults.Delete(i);
        else
            defaults.SetValueFromIndex(i, value);
        LogChange("ConvertDefaultValuesBySourceDBType", asRead, value);
    }
}

void TTableInfoMapper::MapTypes(TTableInfo& info) {
    // The map is given the database types as passed in, not the lower-cased kinds.
    typeMap_.SetSourceDBType(sourceDBType_);
    typeMap_.SetDestDBType(destDBType_);
    info.ColumnTypes = typeMap_.MapTypes(info.ColumnTypes);
}

void TTableInfoMapper::AdjustColumnTypes(TTableInfo& info) {
    if (SameKind()) return;
    TStringList& types = info.ColumnTypes;
    for (std::size_t i = 0; i < types.Count(); ++i) {
        const std::string column = types.Names(i);
        std::string type = types.ValueFromIndex(i);
        if (destKind_ == "db2" && Contains(type, "decimal(")) {
            // DB2 decimals hold at most 31 digits.
            std::int32_t precision = 0;
            // The digits before the comma decide: decimal(38,10) gives 38 and becomes double,
            // decimal(31,2) stays. A precision that cannot be read counts as 0 and keeps the type.
            if (!UMathUtil::TryTextToInt32(UStringUtil::Trim(UStringUtil::Between(type, "(", ",")),
                                           precision))
                precision = 0;
            if (precision >= 32) type = "double";
        }
        // Eighteen digits fit into a 64-bit integer, so the column loses no range; only this exact
        // type is replaced.
        if (TTableInfo::Flag(info.AutoIncrement, column) && type == "numeric(18,0)") type = "bigint";
        types.SetValueFromIndex(i, type);
    }
}

void TTableInfoMapper::ConvertDefaultValuesByDestDBType(TTableInfo& info) {
    if (SameKind()) return;
    TStringList& defaults = info.DefaultValues;
    // Backwards again, because entries are deleted on the way.
    for (std::size_t i = defaults.Count(); i-- > 0;) {
        const std::string column = defaults.Names(i);
        const std::string asRead = defaults.ValueFromIndex(i);
        const std::string type = info.ColumnTypes.Values(column);
        // The first matching case below wins. A default of NULL in any letter case becomes "0" for
        // a type containing "int" and is dropped for others, such as varchar(20).
        std::string value = asRead;
        // MySQL accepts no literal default on its text types.
        if (destKind_ == "mysql" && (Contains(type, "text") || type == "datetime"))
            value.clear();
        else if (destKind_ == "mssql" && TTableInfo::Flag(info.PrimaryKey, column))
            value.clear();
        else if (UUtf8::AsciiLower(asRead) == "null")
            value = Contains(type, "int") ? "0" : "";
        if (value.empty())
            defaults.Delete(i);
        else
            defaults.SetValueFromIndex(i, value);
        LogChange("ConvertDefaultValuesByDestDBType", asRead, value);
    }
    if (destKind_ != "mysql") return;
    // MySQL lets only one timestamp column default to the current time.
    TStringList timestamps;
    for (std::size_t i = 0; i < info.ColumnTypes.Count(); ++i)
        if (info.ColumnTypes.ValueFromIndex(i) == "timestamp") timestamps.Add(info.ColumnTypes.Names(i));
    // With two or more such columns none keeps its default, as nothing here tells which should; a
    // single one is left alone.
    if (timestamps.Count() > 1)
        for (const std::string& column : timestamps) defaults.SetValue(column, "");
}

void TTableInfoMapper::DropUnsupportedIndexes(TTableInfo& info) {
    // Also backwards, since a dropped index is deleted from the list being walked.
    for (std::size_t i = info.IndexTypes.Count(); i-- > 0;) {
        const std::string index = info.IndexTypes.Names(i);
        const std::string columns = info.IndexColumns.Values(index);
        // Several columns name no column: such an index stays.
        const std::string type = columns.empty() ? std::string() : info.ColumnTypes.Values(columns);
        const std::string lower = UUtf8::AsciiLower(type);
        bool drop = false;
        if (destKind_ == "db2") {
            // The size is read only after the type is known to be a sized varchar, as SizeOf
            // raises for text that is no integer. A size of 1022 keeps the index, 1023 drops it.
            drop = (UDBUtil::IsSizedVarcharType(type) && SizeOf(type) >= 1023) || type == "blob" ||
                   type == "clob" || type == "dbclob" || type == "long varchar" || type == "long vargraphic";
        } else if (destKind_ == "oracle") {
            drop = type == "blob" || type == "clob" || type == "nclob";
        } else if (destKind_ == "mysql") {
            drop = Contains(lower, "blob") || Contains(lower, "text");
        } else if (destKind_ == "mssql") {
            // SQL Server does not accept a "(max)" column as an index key.
            drop = Contains(lower, "(max)");
        }
        if (!drop) continue;
        info.IndexTypes.Delete(i);
        if (const std::ptrdiff_t at = info.IndexColumns.IndexOfName(index); at >= 0)
            info.IndexColumns.Delete(static_cast<std::size_t>(at));
        // A drop needs a column type, so "columns" is a single column name here; its key mark goes
        // with the index.
        info.PrimaryKey.SetValue(columns, "0");
    }
    // Runs after the drops, so that an auto-increment column ends up marked as primary key even if
    // the loop above has just cleared its mark. It applies to every destination kind, equal kinds
    // included.
    for (std::size_t i = 0; i < info.AutoIncrement.Count(); ++i) {
        const std::string column = info.AutoIncrement.Names(i);
        if (TTableInfo::Flag(info.AutoIncrement, column)) info.PrimaryKey.SetValue(column, "-1");
    }
}

}  // namespace qm
