/*
 * Supplies the dialect defaults that a database kind inherits, and the shared building blocks for
 * its SQL. Names pass through the virtual QuoteName, so QualifyName, QuoteNames and
 * BuildUpsertParts follow the quoting of the subclass, which can base it on QuoteWith. An upsert
 * has no default and raises an error naming the class.
 */
#include "database/UDBHelper.h"

#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UStringUtil.h"

namespace qm {

std::string TDBHelper::EscapeString(const std::string& text) const {
    return StrUtilsEx::FastStringReplace(text, "'", "''", StrUtilsEx::rfReplaceAll);
}

std::string TDBHelper::GetUpsertSql(const std::string&, const std::string&, const std::string&,
                                    const TStringList&, const TStringList&) const {
    AbstractError("GetUpsertSql");
}

std::string TDBHelper::GetParamMarker(const std::string& paramName, const std::string&) const {
    return ":" + paramName;
}

std::string TDBHelper::GetLobParamMarker(const std::string& paramName, const std::string&) const {
    return ":" + paramName;
}

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
    // A kind that reports a conversion function must override this method as well; the error
    // exposes one that does only the first. The other kinds get an empty text.
    if (HasStringToDateFunction())
        throw Exception(std::string("Class: ") + ClassName() + " Should implement GetStringToDateFunction");
    return {};
}

std::string TDBHelper::LimitRows(const std::string& sql, std::int64_t) const {
    return sql;
}

std::string TDBHelper::GetDateSelectExpression(const std::string& column, const std::string&) const {
    return QuoteName(column);
}

std::string TDBHelper::GetNumberSelectExpression(const std::string& column, const std::string&) const {
    return QuoteName(column);
}

bool TDBHelper::CanUseLoader(TUniConnection*) const {
    return false;
}

bool TDBHelper::CanCountRecords(TUniConnection*, const std::string&) const {
    return true;
}

void TDBHelper::AdjustColumnTypes(TStringList&) const {}

std::string TDBHelper::QualifyName(const std::string& schema, const std::string& table) const {
    const std::string s = UStringUtil::Trim(schema);
    const std::string quoted = QuoteName(UStringUtil::Trim(table));
    return s.empty() ? quoted : QuoteName(s) + "." + quoted;
}

std::string TDBHelper::QuoteNames(const TStringList& names) const {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ',';
        out += QuoteName(name);
    }
    return out;
}

void TDBHelper::KeyNotAmongFields(const std::string& keyColumn) {
    throw Exception("The update key " + keyColumn + " is not one of the written fields");
}

TDBHelper::TUpsertParts TDBHelper::BuildUpsertParts(const std::string& schema, const std::string& table,
                                                    const std::string& keyColumn, const TStringList& columns,
                                                    const TStringList& values, bool skipKey) const {
    // The key is looked up before anything is built, as its index also picks the value for
    // KeyCondition. For columns ID,NAME, values :1,:2, key ID and skipKey, unquoted names give
    // KeyCondition "ID=:1", Values ":1,:2" and Assignments "NAME=:2".
    const std::ptrdiff_t key = columns.IndexOf(keyColumn);
    if (key < 0) KeyNotAmongFields(keyColumn);
    TUpsertParts parts;
    parts.Table = QualifyName(schema, table);
    parts.QuotedKey = QuoteName(keyColumn);
    parts.KeyCondition = parts.QuotedKey + "=" + values[static_cast<std::size_t>(key)];
    for (std::size_t i = 0; i < columns.Count(); ++i) {
        const std::string quoted = QuoteName(columns[i]);
        const std::string sep = i == 0 ? "" : ",";
        parts.Columns += sep + quoted;
        parts.Values += sep + values[i];
        if (skipKey && columns[i] == keyColumn) continue;
        // The test is on the text and not on i, because a skipped first column would otherwise
        // leave a leading comma.
        if (!parts.Assignments.empty()) parts.Assignments += ',';
        parts.Assignments += quoted + "=" + values[i];
    }
    return parts;
}

bool TDBHelper::IsQuotedWith(const std::string& name, char open, char close) {
    // The marks at both ends, and every close mark between them doubled.
    if (name.size() < 2 || name.front() != open || name.back() != close) return false;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] != close) continue;
        // Two close marks in a row count as one escaped mark and are stepped over. The bound keeps
        // the final mark out of such a pair, so with double quotes "a""b" passes while "a"b" and
        // "a"" do not.
        if (i + 2 < name.size() && name[i + 1] == close)
            ++i;
        else
            return false;
    }
    return true;
}

std::string TDBHelper::QuoteWith(const std::string& name, char open, char close) {
    // This check keeps quoting from being applied twice. Only the close mark is doubled: with [
    // and ] the name a]b becomes [a]]b].
    if (IsQuotedWith(name, open, close)) return name;
    std::string out(1, open);
    for (char c : name) {
        out += c;
        if (c == close) out += close;
    }
    out += close;
    return out;
}

void TDBHelper::AbstractError(const char* operation) const {
    throw Exception(std::string("Abstract Error: ") + ClassName() + "." + operation);
}

}  // namespace qm
