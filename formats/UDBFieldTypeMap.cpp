/*
 * Translates a column type in two lookups, source name to generic name and generic name to
 * destination name, so a kind needs one list and one column rather than a table for each pair of
 * kinds. The two setters pick the tables and the destination's helper. MapTypes then sends the
 * columns through ConvertType, with AdjustSize inside it, and on to that helper, or through
 * AdjustSameKindTypes when both DB type texts are equal. The table pointers aim into one static
 * set built on first use and shared by all maps.
 */
#include "formats/UDBFieldTypeMap.h"

#include <array>

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UDBUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Sizes kKinds, the rows of kGenericTo and both arrays of TTypeTables. A row of kGenericTo that is
// one type short would still compile, with a null pointer at its end that Tables() would then turn
// into a string.
constexpr std::size_t kKindCount = 8;
// The position of a word here is the index of its kind everywhere else: the columns of kGenericTo
// and the lists in Tables() must keep this order.
const char* const kKinds[kKindCount] = {"access", "mssql",    "oracle", "mysql",
                                        "db2",    "postgres", "sqlite", "dbf"};

// PairList joins both sides into a "from=to" entry, so a source name must not contain "=".
struct TTypePair {
    const char* from;
    const char* to;
};

// Source type -> generic type, per kind (SQLite and DBF share one).
const TTypePair kAccess[] = {{"varchar", "nvarchar"}, {"longchar", "nclob"},      {"byte", "int"},
                             {"integer", "bigint"},   {"counter", "bigint"},      {"real", "real"},
                             {"double", "double"},    {"numeric", "numeric"},     {"currency", "money"},
                             {"guid", "varchar"},     {"datetime", "datetime"},   {"date", "date"},
                             {"time", "time"},        {"timestamp", "timestamp"}, {"bit", "bit"},
                             {"longbinary", "blob"},  {"binary", "raw"}};
// SQL Server's timestamp is a row version and not a point in time, which is why it maps to varchar
// while datetime and smalldatetime map to datetime.
const TTypePair kMsSql[] = {{"bigint", "bigint"},
                            {"binary", "raw"},
                            {"bit", "bit"},
                            {"char", "char"},
                            {"date", "date"},
                            {"datetime", "datetime"},
                            {"decimal", "decimal"},
                            {"float", "float"},
                            {"image", "blob"},
                            {"int", "int"},
                            {"money", "money"},
                            {"nchar", "nchar"},
                            {"ntext", "nclob"},
                            {"numeric", "numeric"},
                            {"nvarchar", "nvarchar"},
                            {"nvarchar(MAX)", "nclob"},
                            {"real", "real"},
                            {"smalldatetime", "datetime"},
                            {"smallint", "int"},
                            {"smallmoney", "money"},
                            {"sql_variant", "other"},
                            {"text", "clob"},
                            {"timestamp", "varchar"},
                            {"tinyint", "int"},
                            {"uniqueidentifier", "varchar"},
                            {"varbinary", "blob"},
                            {"varbinary(MAX)", "blob"},
                            {"varchar", "varchar"},
                            {"varchar(MAX)", "clob"},
                            {"xml", "xml"}};
// An Oracle date also holds a time of day, so it becomes datetime; mapping it to date would lose
// the time. The entry for number covers values with decimals, as ConvertType picks out a zero
// scale before it looks here.
const TTypePair kOracle[] = {{"binary_double", "double"}, {"binary_float", "float"}, {"long", "clob"},
                             {"long raw", "blob"},        {"blob", "blob"},          {"clob", "clob"},
                             {"nclob", "nclob"},          {"char", "char"},          {"nchar", "nchar"},
                             {"varchar2", "varchar"},     {"nvarchar2", "nvarchar"}, {"date", "datetime"},
                             {"timestamp", "timestamp"},  {"number", "decimal"},     {"raw", "raw"}};
// The character types go to the national generic types: a MySQL varchar(20) becomes nvarchar and
// ends as nvarchar(20) in SQL Server.
const TTypePair kMySql[] = {{"bigint", "bigint"},     {"binary", "raw"},
                            {"bit", "bit"},           {"blob", "blob"},
                            {"bool", "bit"},          {"boolean", "bit"},
                            {"char", "nchar"},        {"date", "date"},
                            {"datetime", "datetime"}, {"decimal", "decimal"},
                            {"double", "double"},     {"enum", "nvarchar"},
                            {"float", "float"},       {"int", "int"},
                            {"longblob", "blob"},     {"longtext", "nclob"},
                            {"mediumblob", "blob"},   {"mediumint", "int"},
                            {"mediumtext", "nclob"},  {"numeric", "numeric"},
                            {"real", "real"},         {"set", "int"},
                            {"smallint", "int"},      {"text", "nclob"},
                            {"time", "time"},         {"timestamp", "timestamp"},
                            {"tinyblob", "blob"},     {"tinyint", "int"},
                            {"tinytext", "nclob"},    {"varbinary", "raw"},
                            {"varchar", "nvarchar"},  {"year", "int"}};
const TTypePair kDb2[] = {
    {"smallint", "int"},        {"integer", "int"},        {"bigint", "bigint"},
    {"decimal", "decimal"},     {"real", "real"},          {"double", "double"},
    {"character", "char"},      {"varchar", "varchar"},    {"graphic", "nvarchar"},
    {"vargraphic", "nvarchar"}, {"date", "date"},          {"time", "time"},
    {"timestamp", "timestamp"}, {"blob", "blob"},          {"clob", "clob"},
    {"dbclob", "nclob"},        {"long varchar", "nclob"}, {"long vargraphic", "nclob"}};
// In PostgreSQL bit is a string of bits, hence raw, and boolean is the type that matches the
// generic bit. The serial types become plain integers, so the column's own numbering does not come
// across.
const TTypePair kPostgres[] = {{"smallint", "int"},
                               {"integer", "int"},
                               {"bigint", "bigint"},
                               {"serial", "int"},
                               {"bigserial", "bigint"},
                               {"decimal", "decimal"},
                               {"numeric", "numeric"},
                               {"real", "real"},
                               {"double", "double"},
                               {"char", "nchar"},
                               {"varchar", "nvarchar"},
                               {"character varying", "nvarchar"},
                               {"interval", "varchar"},
                               {"date", "date"},
                               {"time", "time"},
                               {"timestamp", "timestamp"},
                               {"timestamp without time zone", "timestamp"},
                               {"timestamp with time zone", "timestamp"},
                               {"boolean", "bit"},
                               {"bit", "raw"},
                               {"bit varying", "raw"},
                               {"xml", "xml"},
                               {"text", "clob"},
                               {"bytea", "blob"},
                               {"cidr", "varchar"},
                               {"inet", "varchar"},
                               {"macaddr", "varchar"}};
// SQLite integers can take 64 bits, so both integer and int widen to bigint. The varchar entries
// serve the DBF kind, since for SQLite ConvertType decides by length before it reads them.
const TTypePair kSqlite[] = {
    {"integer", "bigint"},    {"int", "bigint"},      {"tinyint", "int"},     {"numeric", "numeric"},
    {"real", "real"},         {"float", "float"},     {"decimal", "decimal"}, {"nvarchar", "nvarchar"},
    {"nchar", "nchar"},       {"varchar", "varchar"}, {"char", "char"},       {"date", "date"},
    {"datetime", "datetime"}, {"text", "clob"},       {"ntext", "nclob"},     {"clob", "clob"},
    {"blob", "blob"},         {"boolean", "bit"},     {"bit", "bit"}};

// Generic type, then the type of each kind in the order of kKinds.
const char* const kGenericTo[][kKindCount + 1] = {
    {"char", "varchar", "char", "char", "char", "character", "char", "char", "char"},
    {"nchar", "varchar", "nchar", "nchar", "char", "character", "char", "nchar", "char"},
    {"varchar", "varchar", "varchar", "varchar2", "varchar", "varchar", "varchar", "varchar", "varchar"},
    {"nvarchar", "varchar", "nvarchar", "nvarchar2", "nvarchar", "vargraphic", "varchar", "nvarchar",
     "varchar"},
    {"blob", "longbinary", "varbinary(MAX)", "blob", "longblob", "blob", "bytea", "blob", "blob"},
    {"clob", "longchar", "varchar(MAX)", "clob", "longtext", "clob", "text", "clob", "memo"},
    {"nclob", "longchar", "nvarchar(MAX)", "nclob", "longtext", "dbclob", "text", "ntext", "memo"},
    {"raw", "binary", "binary", "raw", "binary", "blob", "bytea", "bit varying", "blob"},
    {"bigint", "integer", "bigint", "number", "bigint", "bigint", "bigint", "integer", "integer"},
    {"int", "integer", "int", "number", "int", "integer", "bigint", "integer", "integer"},
    {"bit", "bit", "bit", "number(1)", "boolean", "smallint", "boolean", "boolean", "logical"},
    {"xml", "longchar", "xml", "nclob", "longtext", "clob", "xml", "xml", "memo"},
    {"date", "date", "datetime", "date", "date", "date", "date", "date", "date"},
    {"time", "time", "datetime", "date", "time", "time", "time", "datetime", "datetime"},
    {"datetime", "datetime", "datetime", "date", "datetime", "timestamp", "timestamp", "datetime",
     "datetime"},
    {"timestamp", "timestamp", "datetime", "timestamp", "timestamp", "timestamp", "timestamp", "datetime",
     "datetime"},
    {"real", "real", "real", "number", "real", "real", "real", "real", "double"},
    {"double", "double", "real", "number", "double", "double", "decimal", "real", "double"},
    {"decimal", "numeric", "decimal", "number", "decimal", "decimal", "decimal", "numeric", "numeric"},
    {"float", "numeric", "float", "number", "float", "real", "real", "real", "float"},
    {"numeric", "numeric", "numeric", "number", "numeric", "decimal", "numeric", "numeric", "numeric"},
    {"money", "currency", "money", "number", "decimal", "decimal", "decimal", "numeric", "currency"},
    {"other", "varchar", "varchar", "varchar2", "varchar", "varchar", "varchar", "varchar", "varchar"},
};

// Both arrays are indexed by KindIndex. The lists of toGeneric are searched by a database's own
// type name, those of fromGeneric by the generic name.
struct TTypeTables {
    std::array<TStringList, kKindCount> toGeneric;
    std::array<TStringList, kKindCount> fromGeneric;
};

// N is deduced from the array, so an entry can be added to a table without a count to keep in
// step.
template <std::size_t N>
TStringList PairList(const TTypePair (&pairs)[N]) {
    TStringList list;
    for (const TTypePair& pair : pairs) list.Add(std::string(pair.from) + "=" + pair.to);
    return list;
}

// Built on the first call and kept until the program ends; the language makes that first call safe
// from several threads. The lists never move afterwards, which lets the setters keep pointers to
// them.
const TTypeTables& Tables() {
    static const TTypeTables tables = [] {
        TTypeTables t;
        // Same order as kKinds. The last two are the sqlite and dbf places, filled from the one
        // shared table.
        t.toGeneric = {PairList(kAccess), PairList(kMsSql),    PairList(kOracle), PairList(kMySql),
                       PairList(kDb2),    PairList(kPostgres), PairList(kSqlite), PairList(kSqlite)};
        // Column 0 is the generic name, so a kind's type sits one further right: for Oracle, index
        // 2, the "bit" row gives row[3] and the entry "bit=number(1)".
        for (const auto& row : kGenericTo)
            for (std::size_t kind = 0; kind < kKindCount; ++kind)
                t.fromGeneric[kind].Add(std::string(row[0]) + "=" + row[kind + 1]);
        return t;
    }();
    return tables;
}

// The lower-case kind word of a DB type text; the table index, or -1.
std::ptrdiff_t KindIndex(const std::string& kind) {
    // The comparison is exact, so the word must come lowered from KindOf: "oracle" gives 2,
    // "Oracle" gives -1.
    for (std::size_t i = 0; i < kKindCount; ++i)
        if (kind == kKinds[i]) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Lower case is needed beyond the table lookup too, because the conversion rules compare the
// stored kinds with words such as "mssql".
std::string KindOf(const std::string& dbType) {
    return UUtf8::AsciiLower(UDBUtil::ProviderToDBKind(dbType));
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Text that is no number counts as 0, so a varchar without a size, or with "max", is treated as a
// short one by the length test in ConvertType.
std::int32_t IntOrZero(const std::string& text) {
    std::int32_t n = 0;
    return UMathUtil::TryTextToInt32(text, n) ? n : 0;
}

}  // namespace

TDBFieldTypeMap::TDBFieldTypeMap() = default;
TDBFieldTypeMap::~TDBFieldTypeMap() = default;

void TDBFieldTypeMap::SetSourceDBType(const std::string& dbType) {
    sourceDBType_ = dbType;
    sourceKind_ = KindOf(dbType);
    // A word outside kKinds does not touch the pointer. If no table was ever selected it stays
    // null, and ConvertType answers with empty texts.
    if (const std::ptrdiff_t i = KindIndex(sourceKind_); i >= 0)
        sourceTable_ = &Tables().toGeneric[static_cast<std::size_t>(i)];
}

void TDBFieldTypeMap::SetDestDBType(const std::string& dbType) {
    destDBType_ = dbType;
    destKind_ = KindOf(dbType);
    if (const std::ptrdiff_t i = KindIndex(destKind_); i >= 0)
        destTable_ = &Tables().fromGeneric[static_cast<std::size_t>(i)];
    // The old helper goes first: when CreateDBHelper raises, no dialect of the former destination
    // is left behind to adjust types for the new one.
    destHelper_.reset();
    destHelper_ = TDBObjectFactory::CreateDBHelper(dbType);
}

TStringList TDBFieldTypeMap::MapTypes(const TStringList& columnTypes) {
    TStringList result;
    // Compares the DB type texts and not the kinds, so two different texts for one kind still take
    // the full conversion.
    if (sourceDBType_ != destDBType_) {
        for (std::size_t i = 0; i < columnTypes.Count(); ++i)
            result.Add(columnTypes.Names(i) + "=" + ConvertType(columnTypes.ValueFromIndex(i)));
        // Runs after the loop because the helper works on the finished list of destination types,
        // not on single entries.
        AdjustTypesByDBHelper(result);
    } else {
        // Repairs are made in a copy; the caller's list keeps its types.
        result = columnTypes;
        AdjustSameKindTypes(result);
    }
    return result;
}

std::string TDBFieldTypeMap::BaseTypeName(const std::string& type) {
    const std::string t = UUtf8::AsciiLower(UStringUtil::Trim(type));
    // The (max) forms stay whole because the tables list them apart from the sized ones: SQL
    // Server's varchar is a varchar, but varchar(MAX) is a clob.
    if (Contains(t, "(") && !Contains(t, "(max)")) return t.substr(0, t.find('('));
    return t;
}

// Splits the type into base name and size, finds the generic type, then joins the destination's
// name with the size. Oracle's VARCHAR2(50) gives base "varchar2" and suffix "(50)", generic
// "varchar", and so varchar(50) in MySQL. The special cases stand before the plain lookup and
// clear the suffix where the new type takes no size.
std::string TDBFieldTypeMap::ConvertType(const std::string& type) {
    if (sourceTable_ == nullptr || destTable_ == nullptr) return {};
    const std::string lower = UUtf8::AsciiLower(UStringUtil::Trim(type));
    const std::string base = BaseTypeName(type);
    // Found without regard to case, so that the size of an upper-case type
    // text comes across too.
    const std::size_t at = base.empty() ? std::string::npos : UUtf8::AsciiLower(type).find(base);
    // Everything behind the base name, in its original case: "NUMBER(10,2)" leaves "(10,2)". For a
    // (max) type the base is the whole text, so nothing remains.
    std::string suffix = at == std::string::npos ? std::string() : type.substr(at + base.size());

    std::string generic;
    if (sourceTable_->IndexOfName(base) < 0) {
        // An unlisted type keeps its size: foo(30) arrives in SQL Server as varchar(30).
        generic = "other";
    } else if (sourceKind_ == "postgres" && lower == "numeric(,)") {
        generic = "numeric";
        suffix.clear();
    } else if (sourceKind_ == "mssql" && lower == "decimal(18,0)") {
        // Eighteen digits without decimals fit in 64 bits. The suffix has to go, or the result
        // would read bigint(18,0).
        generic = "bigint";
        suffix.clear();
    } else if (sourceKind_ == "sqlite" && Contains(lower, "varchar")) {
        // Longer texts become LOBs; shorter ones fall to "other" with their size.
        if (IntOrZero(UStringUtil::Between(suffix, "(", ")")) >= 256) {
            // varchar(300) thus ends as longtext in MySQL, without a size, while varchar(100)
            // leaves the generic name empty and ends as varchar(100).
            generic = "clob";
            suffix.clear();
        }
    } else if (sourceKind_ == "oracle" && base == "number" && (Contains(suffix, ",0") || suffix == "(,)")) {
        // A scale of zero means whole numbers: number(10,0) becomes bigint, while number(10,2)
        // goes on to the plain lookup and becomes decimal(10,2).
        generic = "bigint";
        suffix.clear();
    } else {
        generic = sourceTable_->Values(base);
        // The number behind an Oracle timestamp is the precision of its fractional seconds, not a
        // length, and is not carried over.
        if (sourceKind_ == "oracle" && base == "timestamp") suffix.clear();
    }

    std::string result = destTable_->Values(generic);
    // Also catches the empty generic name left by the shorter SQLite texts.
    if (result.empty()) result = destTable_->Values("other");
    if (suffix == "(,)") suffix.clear();
    // A length of zero would leave no room for text, so varchar(0) is made varchar(255).
    if (suffix == "(0)") suffix = "(255)";
    result = AdjustSize(UStringUtil::Trim(result) + suffix);
    TLog::Global().Info("TDBFieldTypeMap.ConvertType: " + sourceDBType_ + " " + type + " => " + destDBType_ +
                        " " + result);
    // The version is asked for only here, as it may need the target connection. The line logged
    // above shows the type before this step, so a change for an old server gets a second line.
    if (destKind_ == "mssql") {
        const int version = GetSqlServerMajorVersion();
        if (version <= 8) {
            result = OldSqlServerType(result);
            TLog::Global().Info("For SQL Server version : " + std::to_string(version) + " => " + result);
        }
    }
    return result;
}

// Takes the joined name and size and fits them to the destination: a missing or unreadable length
// becomes 255, and a length above the kind's limit turns the type into a large one. The first rule
// that applies returns.
std::string TDBFieldTypeMap::AdjustSize(const std::string& type) const {
    static const char* const bare[] = {"varchar", "varchar2", "nvarchar", "nvarchar2", "char", "nchar"};
    // Matches the whole text, so only a name without a size gets one: "char" becomes "char(255)",
    // "char(10)" passes on.
    for (const char* name : bare)
        if (type == name) return type + "(255)";
    const bool sized = UDBUtil::IsSizedVarcharType(type);
    std::int32_t size = 0;
    if (sized) {
        const std::string inner = UStringUtil::Between(type, "(", ")");
        // MAX is accepted and leaves size at 0, so none of the limits below applies to it. Other
        // text that is no number is replaced: varchar(abc) becomes varchar(255).
        if (!UUtf8::SameTextAscii(inner, "MAX") && !UMathUtil::TryTextToInt32(inner, size))
            return UStringUtil::BeforeFirst(type, "(") + "(255)";
    }
    if (destKind_ == "access") {
        // Drops precision and scale: numeric(10,2) becomes numeric.
        if (Contains(type, "numeric")) return "numeric";
        if (sized && size >= 256) return "longchar";
    } else if (destKind_ == "db2") {
        if (sized && size > 4000) return "clob";
    } else if (destKind_ == "mssql") {
        // varchar(5000) becomes varchar(MAX); exactly 4000 keeps its size.
        if (sized && size > 4000) return BaseTypeName(type) + "(MAX)";
    } else if (destKind_ == "mysql") {
        if (sized && size > 21845) return "text";
    } else if (destKind_ == "oracle") {
        // nvarchar2(3000) becomes nclob and varchar2(3000) clob, so national text stays national.
        if (sized && size > 2000) return Contains(type, "nvarchar2") ? "nclob" : "clob";
    } else if (destKind_ == "postgres") {
        // PostgreSQL's bytea takes no length, so a raw(16) that arrives as bytea(16) loses its
        // size here.
        if (Contains(type, "bytea")) return "bytea";
    }
    return type;
}

// Ignores case, since the names may come from the tables as "varchar(MAX)" or straight from a
// source column. Other types are returned unchanged.
std::string TDBFieldTypeMap::OldSqlServerType(const std::string& type) const {
    if (UUtf8::SameTextAscii(type, "VARCHAR(MAX)")) return "TEXT";
    if (UUtf8::SameTextAscii(type, "NVARCHAR(MAX)")) return "NTEXT";
    if (UUtf8::SameTextAscii(type, "VARBINARY(MAX)")) return "IMAGE";
    return type;
}

void TDBFieldTypeMap::AdjustSameKindTypes(TStringList& columnTypes) const {
    // Settled once before the loop, and the server version is not asked for when the destination
    // is another kind.
    const bool oldSqlServer = destKind_ == "mssql" && GetSqlServerMajorVersion() <= 8;
    for (std::size_t i = 0; i < columnTypes.Count(); ++i) {
        const std::string type = columnTypes.ValueFromIndex(i);
        std::string repaired = type;
        // These forms have an empty size or lack one, so they are completed or cut back to the
        // bare name. The comparisons are exact: a sized numeric(10,2) is left alone.
        if (destKind_ == "postgres") {
            if (type == "numeric(,)") repaired = "numeric";
            if (type == "character varying()") repaired = "character varying(255)";
            if (type == "character") repaired = "character(255)";
        } else if (destKind_ == "oracle") {
            if (type == "number(,)") repaired = "number";
        } else if (oldSqlServer) {
            repaired = OldSqlServerType(type);
        } else if (destKind_ == "mysql") {
            repaired = StrUtilsEx::FastStringReplace(type, "enum", "varchar", StrUtilsEx::rfReplaceAll);
        }
        if (repaired != type) columnTypes.SetValueFromIndex(i, repaired);
    }
}

void TDBFieldTypeMap::AdjustTypesByDBHelper(TStringList& columnTypes) const {
    // Without a helper the types stay as ConvertType made them.
    if (destHelper_) destHelper_->AdjustColumnTypes(columnTypes);
}

int TDBFieldTypeMap::GetSqlServerMajorVersion() const {
    // 12 lies above the limit of 8 used by the callers, so without a target the (MAX) types are
    // kept.
    if (TargetDBObject == nullptr) return 12;
    return SqlServerMajorVersion(TargetDBObject->GetConnection().ServerVersion());
}

int TDBFieldTypeMap::SqlServerMajorVersion(const std::string& versionText) {
    // The added "." gives BeforeFirst something to stop at when the text has none: "Microsoft SQL
    // Server 9" still yields 9.
    const std::string number = UStringUtil::BeforeFirst(
        UStringUtil::Trim(UStringUtil::AfterFirst(versionText, "Microsoft SQL Server")) + ".", ".");
    return UMathUtil::StrToInt(number);
}

}  // namespace qm
