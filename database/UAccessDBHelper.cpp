/*
 * Adapts SQL to Access by bracketing names and writing a row limit into the first select.
 */
#include "database/UAccessDBHelper.h"

#include "foundation/UUtf8.h"

namespace qm {

std::string LimitRowsWithTop(const std::string& sql, std::int64_t count) {
    const std::size_t at = UUtf8::AsciiLower(sql).find("select");
    if (at == std::string::npos) return sql;
    // With a count of 5, "select a from t" becomes "select top 5 a from t".
    return "select top " + std::to_string(count) + sql.substr(at + 6);
}

std::string TAccessDBHelper::QuoteName(const std::string& name) const {
    return QuoteWith(name, '[', ']');
}

std::string TAccessDBHelper::LimitRows(const std::string& sql, std::int64_t count) const {
    return LimitRowsWithTop(sql, count);
}

}  // namespace qm
