/*
 * Supplies the SQLite parts of table creation: the default type, the dialect helper, the DEFAULT
 * clause and the type lists. The base class calls these overrides while it sets up and while it
 * writes each column.
 */
#include "database/USqliteTableCreator.h"

#include "database/USqliteDBHelper.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

TSqliteTableCreator::TSqliteTableCreator() {
    // Must be set before Initialize, which copies it into the type modes.
    DefaultType = "varchar(255)";
    Initialize();
}

std::unique_ptr<TDBHelper> TSqliteTableCreator::CreateDBHelper() const {
    return std::make_unique<TSqliteDBHelper>();
}

std::string TSqliteTableCreator::GetDefaultClause() const {
    const std::string type = UUtf8::AsciiLower(UStringUtil::Trim(CurrentColumn.DataType));
    const std::string& value = CurrentColumn.DefaultValue;
    // Exact comparison, so "datetime" passes on to the substring test below.
    if (type == "date") return " DEFAULT CURRENT_DATE ";
    if (type == "time") return " DEFAULT CURRENT_TIME ";
    if (type.find("datetime") != std::string::npos || type.find("timestamp") != std::string::npos)
        return " DEFAULT CURRENT_TIMESTAMP ";
    if (type == "boolean") {
        // Words other than true and false, such as "1", fall through to the quoted literal.
        const std::string word = UUtf8::AsciiLower(value);
        if (word == "false") return " DEFAULT 0 ";
        if (word == "true") return " DEFAULT 1 ";
    }
    return QuotedDefault(value);
}

void TSqliteTableCreator::FillTypeChoices() {
    TypeChoices = {"bigint",   "blob",   "boolean", "clob",      "date",
                   "datetime", "double", "integer", "numeric",   "nvarchar(255)",
                   "real",     "text",   "time",    "timestamp", "varchar(255)"};
}

// SQLite takes a key of any type; a binary one is refused as a user would
// never mean it.
void TSqliteTableCreator::FillLobTypes() {
    LobTypes = {"blob"};
}

}  // namespace qm
