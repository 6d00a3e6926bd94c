#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "foundation/UFieldType.h"
#include "foundation/UValue.h"

namespace qm::UDBUtil {

// "MsSql" → "SQL Server", "Mysql" → "MySQL", "Postgres" → "PostgreSQL",
// "Sqlite" → "SQLite"; other kinds unchanged.
std::string GetDBDisplayName(std::string_view kind);
// "My", "Ora", "PG", "Sql", "Mdb" → "Mysql", "Oracle", "Postgres", "MsSql", "Access".
std::string PrefixToDBKind(std::string_view prefix);
// By what the lower-case provider name contains: "postgres", "sql server",
// "mysql", "sqlite", "dbf"; other names unchanged.
std::string ProviderToDBKind(std::string_view provider);
// "U" + kind + suffix + "." + "T" + kind + suffix, the kind taken through
// ProviderToDBKind: the qualified class name of a kind's role.
std::string BuildDBClassName(std::string_view kind, std::string_view suffix);

// Inline: a read ahead asks them for every value.
inline bool IsBlobFieldType(TFieldType type) {
    return type == ftVarBytes || type == ftBlob || type == ftGraphic || type == ftOraBlob;
}
inline bool IsClobFieldType(TFieldType type) {
    return type == ftMemo || type == ftFmtMemo || type == ftOraClob || type == ftWideMemo;
}
inline bool IsLobFieldType(TFieldType type) {
    return IsBlobFieldType(type) || IsClobFieldType(type);
}
inline bool IsDateTimeFieldType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp ||
           type == ftTimeStampOffset;
}
bool IsNumericFieldType(TFieldType type);
// Contains "varchar", "(" and ")".
bool IsSizedVarcharType(std::string_view typeText);

// Exactly "null" or "(null)".
bool IsNullWord(std::string_view value);
// Empty, "-", "--" or "N/A" in any letter case.
bool IsNullNumberText(std::string_view value);
bool IsNullDateText(std::string_view value);

// A field's value as text: dates, times, date-times and timestamps in the
// fixed ISO-like forms of UTimeUtil, everything else its plain text; NULL is
// the empty text. The offset is that of a timestamp-with-offset field.
std::string FieldValueToText(TFieldType type, const TValue& value, int timeZoneHour = 0,
                             int timeZoneMinute = 0);

// "p_" + the column name with blanks and punctuation made "_", line breaks
// removed and anything from "/" on dropped, cut to 28 characters, + "_0".
std::string MakeParamName(std::string_view columnName);

// "user@server:port:database" with the empty parts (and port 0) left out.
std::string GetConnectionText(std::string_view userName, std::string_view server, int port,
                              std::string_view database);
// Calls reopen (close, then open) when the connection's provider is "DBF";
// true when it did.
bool ReopenDbfConnection(std::string_view providerName, const std::function<void()>& reopen);

}  // namespace qm::UDBUtil
