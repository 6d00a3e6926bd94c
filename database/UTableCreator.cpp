/*
 * Builds CREATE TABLE and CREATE INDEX text from a TTableInfo and leaves what differs between
 * database kinds to virtual methods. A subclass constructor calls Initialize, which makes the
 * dialect helper; SetTableInfo must come before BuildSql, and SetSqlExecutor before ExecuteSql.
 * BuildSql marks not-null columns in the caller's table info, then settles unique column names
 * while writing the table, and last writes the indexes with those names. The results stay in
 * CreateSql, IndexSqls and ColumnNames until the next run. Name cleaning and checking draw on the
 * character lists filled in Initialize.
 */
#include "database/UTableCreator.h"

#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

const char* const kCrLf = "\r\n";

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    return StrUtilsEx::FastStringReplace(text, pattern, replacement, StrUtilsEx::rfReplaceAll);
}

// The first maxLength characters.
std::string CutTo(const std::string& name, int maxLength) {
    // A negative length would turn into a huge one in the cast, so it counts as 0 and gives an
    // empty name.
    return std::string(UUtf8::Left(name, maxLength > 0 ? static_cast<std::size_t>(maxLength) : 0));
}

// base + "_" + counter, base cut so that the whole fits maxLength.
std::string WithCounter(const std::string& base, int counter, int maxLength) {
    const std::string suffix = "_" + std::to_string(counter);
    // The suffix is plain ASCII, so its byte size is also its length in characters: with a limit
    // of 255, "_12" leaves room for 252.
    const int room = maxLength - static_cast<int>(suffix.size());
    const std::string head = static_cast<int>(UUtf8::Length(base)) > room ? CutTo(base, room) : base;
    return head + suffix;
}

bool EndsWithText(const std::string& text, const std::string& tail) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return tail.size() <= text.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

// The comma-separated columns, trimmed, without empty ones.
TStringList SplitColumns(const std::string& columns) {
    TStringList parts;
    UStringUtil::SplitString(columns, ',', parts);
    TStringList result;
    for (const std::string& part : parts) {
        // "a, ,b" gives a and b.
        const std::string name = UStringUtil::Trim(part);
        if (!name.empty()) result.Add(name);
    }
    return result;
}

}  // namespace

TTableCreator::TTableCreator() = default;
TTableCreator::~TTableCreator() = default;

void TTableCreator::Initialize() {
    FillTypeChoices();
    FillLobTypes();
    RemovedMarks = {"\"", "[", "]"};
    RemovedChars = {"(", ")", "'", "#", "$"};
    Separators = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
    WideParentheses = {"\xEF\xBC\x88", "\xEF\xBC\x89"};  // U+FF08, U+FF09
    // The helper has to exist before its NCLOB type name is read below.
    DBHelper = CreateDBHelper();
    TypeModes.Clear();
    // Taken before the configured type replaces DefaultType, so the modes keep offering the kind's
    // own type.
    TypeModes.Add(UUtf8::AsciiLower(DefaultType));
    TypeModes.Add(UUtf8::AsciiLower(DBHelper->GetNClobTypeNames()));
    const std::string configured = TDBImportSettings::DefaultFieldType();
    if (!configured.empty()) DefaultType = configured;
}

std::string TTableCreator::GetQualifiedTableName() const {
    return DBHelper->QualifyName(TableInfo->Schema, TableInfo->TableName);
}

std::string TTableCreator::QuotedDefault(const std::string& value) const {
    // Escaping keeps a quote inside the value from ending the literal.
    return " DEFAULT '" + DBHelper->EscapeString(value) + "' ";
}

void TTableCreator::BuildSql() {
    if (TableInfo == nullptr) throw Exception("No table is set for creating");
    // The order matters: the table statement reads the not-null flags, and the index statements
    // need the final column names it settles.
    PrepareNotNullFlags();
    BuildCreateTableSql();
    BuildIndexSql();
}

std::string TTableCreator::GetSqlText() const {
    std::string text = CreateSql + ";" + kCrLf;
    for (const std::string& index : IndexSqls) text += index + ";" + kCrLf;
    return text;
}

bool TTableCreator::ExecuteSql(const std::string& sql) {
    if (SqlExecutor == nullptr) throw Exception("No SQL executor is set for creating the table");
    BeforeExecuteSql(sql);
    const bool result = SqlExecutor->Execute(sql);
    // Reached only when Execute returns; an error it raises skips this hook.
    AfterExecuteSql();
    return result;
}

// The flags the user chose stay; keys and single-column unique indexes must
// be not null on top of them.
void TTableCreator::PrepareNotNullFlags() {
    TTableInfo& info = *TableInfo;
    for (std::size_t i = 0; i < info.PrimaryKey.Count(); ++i) {
        const std::string column = info.PrimaryKey.Names(i);
        // Being listed is not enough: the entry's flag must be set as well.
        if (TTableInfo::Flag(info.PrimaryKey, column)) info.NotNull.SetValue(column, "-1");
    }
    for (std::size_t i = 0; i < info.IndexColumns.Count(); ++i) {
        const std::string index = info.IndexColumns.Names(i);
        const std::string columns = info.IndexColumns.ValueFromIndex(i);
        // A unique index over several columns leaves their null setting alone.
        if (info.IndexTypes.Values(index) == "UNIQUE" && columns.find(',') == std::string::npos)
            info.NotNull.SetValue(UStringUtil::Trim(columns), "-1");
    }
}

void TTableCreator::MakeUniqueColumnNames() {
    const int max = GetMaxFieldNameLength();
    ColumnNames.Clear();
    for (const std::string& column : TableInfo->ColumnNames) {
        std::string name = CutTo(column, max);
        if (ColumnNames.Contains(name)) {
            // A name that fills the limit gives up two characters for "_2"; a shorter one keeps
            // its text, so three columns "a" become "a", "a_2" and "a_3". WithCounter cuts further
            // once the counter has more digits.
            const std::string base =
                static_cast<int>(UUtf8::Length(name)) == max ? CutTo(name, max - 2) : name;
            for (int counter = 2;; ++counter) {
                name = WithCounter(base, counter, max);
                if (!ColumnNames.Contains(name)) break;
            }
        }
        ColumnNames.Add(name);
    }
}

// Values are looked up under the name the table info gives the column; the
// statement writes its final name.
void TTableCreator::LoadFieldInfo(std::size_t column) {
    const TTableInfo& info = *TableInfo;
    const std::string& source = info.ColumnNames[column];
    CurrentColumn = TFieldInfo{};
    // Needs MakeUniqueColumnNames to have run, as both lists are read at the same position.
    CurrentColumn.Name = ColumnNames[column];
    CurrentColumn.DataType = UStringUtil::Trim(info.ColumnTypes.Values(source));
    if (CurrentColumn.DataType.empty()) CurrentColumn.DataType = DefaultType;
    CurrentColumn.NotNull = TTableInfo::Flag(info.NotNull, source);
    CurrentColumn.PrimaryKey = TTableInfo::Flag(info.PrimaryKey, source);
    CurrentColumn.AutoIncrement = TTableInfo::Flag(info.AutoIncrement, source);
    CurrentColumn.DefaultValue = UStringUtil::Trim(info.DefaultValues.Values(source));
}

void TTableCreator::BuildCreateTableSql() {
    MakeUniqueColumnNames();
    std::string sql = "create table " + GetQualifiedTableName() + " (" + kCrLf;
    std::string keyColumns;
    bool keyInline = false;  // a type or clause that declares the key itself
    for (std::size_t i = 0; i < ColumnNames.Count(); ++i) {
        LoadFieldInfo(i);
        const std::string type = MapColumnType(CurrentColumn.DataType);
        std::string line = DBHelper->QuoteName(CurrentColumn.Name) + " " + type;
        if (!CurrentColumn.DefaultValue.empty()) line += GetDefaultClause();
        if (CurrentColumn.NotNull) line += " not null ";
        std::string autoIncrement;
        if (CurrentColumn.AutoIncrement) autoIncrement = GetAutoIncrementClause();
        line += autoIncrement;
        // A table can have one primary key, so a column that already declares it suppresses the
        // constraint below.
        if (UUtf8::AsciiUpper(type + autoIncrement).find("PRIMARY KEY") != std::string::npos)
            keyInline = true;
        // Each column ends with a comma, which either leads on to the key constraint or is taken
        // off again below.
        sql += line + "," + kCrLf;
        if (CurrentColumn.PrimaryKey) keyColumns += DBHelper->QuoteName(CurrentColumn.Name) + ",";
    }
    if (!keyColumns.empty() && !keyInline) {
        // The table "my-order items" gives "pk_my_orderitems".
        std::string constraint = "pk_" + ReplaceAll(ReplaceAll(TableInfo->TableName, " ", ""), "-", "_");
        constraint = CutTo(constraint, GetMaxFieldNameLength());
        // Drops the comma after the last key column.
        keyColumns.pop_back();
        sql += "CONSTRAINT " + DBHelper->QuoteName(constraint) + " PRIMARY KEY(" + keyColumns + ")";
    } else {
        // The line break has to go first, so that the comma of the last column is at the end.
        sql = UStringUtil::TrimRight(sql);
        if (!sql.empty() && sql.back() == ',') sql.pop_back();
    }
    CreateSql = sql + kCrLf + ")" + GetTableOptionsSql();
}

std::string TTableCreator::FinalColumnName(const std::string& name) const {
    // A column the table info does not know, or one without a final name yet, keeps the name it
    // came with.
    const std::ptrdiff_t i = TableInfo->ColumnNames.IndexOf(name);
    return i < 0 || static_cast<std::size_t>(i) >= ColumnNames.Count()
               ? name
               : ColumnNames[static_cast<std::size_t>(i)];
}

std::string TTableCreator::BuildIndexName(const std::string& name) const {
    std::string result = name;
    const std::string table = UStringUtil::Trim(TableInfo->TableName);
    // Where names are shared, index "ix code" of table "orders" becomes "ixcode_orders"; a name
    // already ending in the table name gets no second one.
    if (!IndexNamesLocalToTable() && !EndsWithText(result, table)) result += "_" + table;
    result = ReplaceAll(result, " ", "");
    result = CutTo(result, GetMaxFieldNameLength());
    // One character replaces one, so the length cut above still holds.
    return ReplaceAll(result, ".", "_");
}

void TTableCreator::BuildIndexSql() {
    const TTableInfo& info = *TableInfo;
    IndexSqls.Clear();
    TStringList used;
    for (std::size_t i = 0; i < info.IndexColumns.Count(); ++i) {
        const std::string index = info.IndexColumns.Names(i);
        const TStringList columns = SplitColumns(info.IndexColumns.ValueFromIndex(i));
        if (columns.Empty()) continue;
        // A single primary-key column among the index's columns is enough to leave the index out.
        bool coveredByKey = false;
        for (const std::string& column : columns)
            if (TTableInfo::Flag(info.PrimaryKey, column)) coveredByKey = true;
        if (coveredByKey) continue;

        std::string name = BuildIndexName(index);
        if (used.Contains(name)) {
            // Cut names can meet: a counter keeps them apart, the same one on every run.
            const std::size_t length = UUtf8::Length(name);
            // Three characters make room for the counter: a second "ix_a_orders" becomes
            // "ix_a_ord_2".
            const std::string base = length > 3 ? CutTo(name, static_cast<int>(length) - 3) : name;
            for (int counter = 2;; ++counter) {
                name = WithCounter(base, counter, GetMaxFieldNameLength());
                if (!used.Contains(name)) break;
            }
        }
        used.Add(name);

        TStringList finalColumns;
        // Index columns are stored under the table info's names, while the table was created with
        // the final ones.
        for (const std::string& column : columns) finalColumns.Add(FinalColumnName(column));
        const bool unique = info.IndexTypes.Values(index) == "UNIQUE";
        IndexSqls.Add(std::string("create ") + (unique ? "unique " : "") + "index " +
                      DBHelper->QuoteName(name) + " on " + GetQualifiedTableName() + " (" +
                      DBHelper->QuoteNames(finalColumns) + ")");
    }
}

// Removal comes before the separators are replaced: " Price (USD) " is trimmed, loses its
// parentheses and ends as "Price_USD".
std::string TTableCreator::CleanName(const std::string& name, bool simplifyPath) const {
    std::string result = UStringUtil::Trim(name);
    for (const std::string& mark : RemovedMarks) result = ReplaceAll(result, mark, "");
    for (const std::string& ch : RemovedChars) result = ReplaceAll(result, ch, "");
    // Must run while the dots are still there, as the separators turn them into "_".
    if (simplifyPath) result = SimplifyPathName(result);
    for (const std::string& separator : Separators) result = ReplaceAll(result, separator, "_");
    for (const std::string& parenthesis : WideParentheses) result = ReplaceAll(result, parenthesis, "_");
    return result;
}

std::string TTableCreator::CleanTableName(const std::string& name) const {
    // The cut comes after cleaning, so removed characters do not use up the length.
    return NormalizeNameCase(CutTo(CleanName(name, false), GetMaxTableNameLength()));
}

std::string TTableCreator::CleanFieldName(const std::string& name) const {
    return NormalizeNameCase(CutTo(CleanName(name, true), GetMaxFieldNameLength()));
}

std::string TTableCreator::SimplifyPathName(const std::string& name) {
    TStringList parts;
    UStringUtil::SplitString(name, '.', parts);
    std::string result = name;
    // Written as i + 1 < Count because Count - 1 would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < parts.Count(); ++i) {
        const std::string& part = parts[i];
        const std::string& next = parts[i + 1];
        // A plural followed by its singular goes, together with whatever stands before it in the
        // path.
        if (part == next + "s") {
            result = UStringUtil::AfterFirst(result, part + ".");
        } else if (part.find('-') != std::string::npos &&
                   next.starts_with(UStringUtil::AfterFirst(part, "-"))) {
            result = UStringUtil::BeforeFirst(result, part) + UStringUtil::BeforeFirst(part, "-") +
                     UStringUtil::AfterFirst(result, part);
        }
    }
    return result;
}

// Length is tested first and reported alone; otherwise one message lists every forbidden character
// found. With a limit of 255, a name of 255 characters passes and one of 256 does not.
std::string TTableCreator::CheckName(const std::string& name, int maxLength, const char* what) const {
    if (static_cast<int>(UUtf8::Length(name)) > maxLength)
        return std::string(what) + " length can not > " + std::to_string(maxLength) + ".";
    std::string found;
    for (const TStringList* list : {&RemovedChars, &Separators})
        for (const std::string& ch : *list)
            if (name.find(ch) != std::string::npos) found += ch + " ";
    if (found.empty()) return {};
    return std::string(what) + " can not contain char \" " + found + " \".";
}

std::string TTableCreator::CheckTableName(const std::string& name) const {
    return CheckName(name, GetMaxTableNameLength(), "Table Name");
}

std::string TTableCreator::CheckFieldName(const std::string& name) const {
    return CheckName(name, GetMaxFieldNameLength(), "Field Name");
}

// Index names share the field name limit, the same one BuildIndexName cuts to.
std::string TTableCreator::CheckIndexName(const std::string& name) const {
    return CheckName(name, GetMaxFieldNameLength(), "Index Name");
}

}  // namespace qm
