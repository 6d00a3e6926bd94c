/*
 * Translates between the names databases go by, judges field types and null texts, and builds
 * value, parameter and connection texts. The functions keep no changing state, so their results
 * depend on the arguments alone. Name lookups that find no match return the name they were given
 * instead of failing. BuildDBClassName relies on ProviderToDBKind, and FieldValueToText leaves the
 * formatting of dates to UTimeUtil.
 */
#include "foundation/UDBUtil.h"

#include "foundation/UTimeUtil.h"
#include "foundation/UUtf8.h"

namespace qm::UDBUtil {

std::string GetDBDisplayName(std::string_view kind) {
    if (kind == "MsSql") return "SQL Server";
    if (kind == "Mysql") return "MySQL";
    if (kind == "Postgres") return "PostgreSQL";
    if (kind == "Sqlite") return "SQLite";
    return std::string(kind);
}

std::string PrefixToDBKind(std::string_view prefix) {
    if (prefix == "My") return "Mysql";
    if (prefix == "Ora") return "Oracle";
    if (prefix == "PG") return "Postgres";
    if (prefix == "Sql") return "MsSql";
    if (prefix == "Mdb") return "Access";
    return std::string(prefix);
}

std::string ProviderToDBKind(std::string_view provider) {
    const std::string lower = UUtf8::AsciiLower(provider);
    const struct {
        const char* part;
        const char* kind;
    } kinds[] = {{"postgres", "Postgres"},
                 {"sql server", "MsSql"},
                 {"mysql", "Mysql"},
                 {"sqlite", "Sqlite"},
                 {"dbf", "DBF"}};
    // The first part found in table order wins. The kinds in the table map to themselves, "MsSql"
    // by matching no part, so a name that is already a kind can be passed again.
    for (const auto& k : kinds)
        if (lower.find(k.part) != std::string::npos) return k.kind;
    return std::string(provider);
}

std::string BuildDBClassName(std::string_view kind, std::string_view suffix) {
    // "SQL Server" with the suffix "Query" becomes "MsSqlQuery", and the result is
    // "UMsSqlQuery.TMsSqlQuery".
    const std::string k = ProviderToDBKind(kind) + std::string(suffix);
    return "U" + k + ".T" + k;
}

bool IsNumericFieldType(TFieldType type) {
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftAutoInc:
        case ftLargeint:
        case ftShortint: return true;
        default: return false;
    }
}

bool IsSizedVarcharType(std::string_view typeText) {
    // Letter case counts: "nvarchar(20)" passes, "VARCHAR(20)" does not.
    return typeText.find("varchar") != std::string_view::npos &&
           typeText.find('(') != std::string_view::npos && typeText.find(')') != std::string_view::npos;
}

bool IsNullWord(std::string_view value) {
    return value == "null" || value == "(null)";
}

bool IsNullNumberText(std::string_view value) {
    // The whole text is compared, so "-5" is a number and not a null.
    return value.empty() || value == "-" || value == "--" || UUtf8::SameTextAscii(value, "N/A");
}

bool IsNullDateText(std::string_view value) {
    return IsNullNumberText(value);
}

std::string FieldValueToText(TFieldType type, const TValue& value, int timeZoneHour, int timeZoneMinute) {
    if (value.IsNull()) return {};
    // Both the field type and the value's own kind must be date-like; a date field that holds a
    // text gives that text unchanged.
    if (!IsDateTimeFieldType(type) || value.Kind() != TValueKind::DateTime) return value.ToString();
    const TDateTime dt = value.AsDateTime();
    switch (type) {
        case ftDate: return UTimeUtil::FormatDate(dt);
        case ftTime: return UTimeUtil::FormatTime(dt);
        case ftDateTime: return UTimeUtil::FormatDateTime(dt);
        case ftTimeStamp: return UTimeUtil::FormatSqlTimeStamp(UTimeUtil::DateTimeToSQLTimeStamp(dt));
        // Only ftTimeStampOffset arrives here, as the check above lets no other type through. The
        // offset is attached to the time as it stands; the time is not shifted by it.
        default: {
            UTimeUtil::TSQLTimeStampOffset ts;
            // Assigns just the base part of the structure; the two offset fields are filled after
            // it.
            static_cast<UTimeUtil::TSQLTimeStamp&>(ts) = UTimeUtil::DateTimeToSQLTimeStamp(dt);
            ts.TimeZoneHour = timeZoneHour;
            ts.TimeZoneMinute = timeZoneMinute;
            return UTimeUtil::FormatSqlTimeStampOffset(ts);
        }
    }
}

std::string MakeParamName(std::string_view columnName) {
    static const std::string_view punctuation = ".-:\"\\?|`~!@#$%^&*()[]<>";
    std::string name;
    for (char c : columnName) {
        if (c == '\n' || c == '\r') continue;
        name += (c == ' ' || c == '\'' || punctuation.find(c) != std::string_view::npos) ? '_' : c;
    }
    // "/" is not among the replaced characters, so it is still there to cut at: "Unit Price/USD"
    // gives "p_Unit_Price_0".
    name = "p_" + name.substr(0, name.find('/'));
    // The limit of 28 includes "p_", which leaves 26 characters of the column name and at most 30
    // in the result.
    return std::string(UUtf8::Left(name, 28)) + "_0";
}

std::string GetConnectionText(std::string_view userName, std::string_view server, int port,
                              std::string_view database) {
    std::string text;
    if (!userName.empty()) text += std::string(userName) + "@";
    if (!server.empty()) text += std::string(server) + ":";
    if (port > 0) text += std::to_string(port) + ":";
    text += database;
    // Without a database the separator of the part before it is left over: "user@db1:1521:"
    // becomes "user@db1:1521".
    if (!text.empty() && text.back() == ':') text.pop_back();
    return text;
}

bool ReopenDbfConnection(std::string_view providerName, const std::function<void()>& reopen) {
    if (providerName != "DBF") return false;
    // An exception from reopen passes to the caller, so true means that it ran to its end.
    reopen();
    return true;
}

}  // namespace qm::UDBUtil
