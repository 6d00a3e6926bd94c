#include "database/UOracleTableCreator.h"

#include "database/UDataTypeUtil.h"
#include "database/UOracleDBHelper.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

TOracleTableCreator::TOracleTableCreator() {
    DefaultType = "nvarchar2(255)";
    Initialize();
}

std::unique_ptr<TDBHelper> TOracleTableCreator::CreateDBHelper() const {
    return std::make_unique<TOracleDBHelper>();
}

std::string TOracleTableCreator::GetDefaultClause() const {
    const std::string type = UUtf8::AsciiLower(UStringUtil::Trim(CurrentColumn.DataType));
    const std::string& value = CurrentColumn.DefaultValue;
    if (type == "date") return " DEFAULT sysdate ";
    if (type.find("timestamp") != std::string::npos) return " DEFAULT CURRENT_TIMESTAMP ";
    if (type != "number(1)") return QuotedDefault(value);
    const std::string word = UUtf8::AsciiLower(value);
    if (word == "false") return " DEFAULT 0 ";
    if (word == "true") return " DEFAULT 1 ";
    // Only a number goes in unquoted.
    if (UDataTypeUtil::IsNumber(value)) return " DEFAULT " + UStringUtil::Trim(value) + " ";
    return QuotedDefault(value);
}

void TOracleTableCreator::FillTypeChoices() {
    TypeChoices = {"binary_double",
                   "binary_float",
                   "blob",
                   "clob",
                   "char(255)",
                   "date",
                   "long",
                   "long raw",
                   "nclob",
                   "number",
                   "nvarchar2(255)",
                   "raw(2000)",
                   "timestamp",
                   "timestamp with local time zone",
                   "timestamp with time zone",
                   "varchar2(255)"};
}

void TOracleTableCreator::FillLobTypes() {
    LobTypes = {"blob", "clob", "long", "long raw", "nclob"};
}

std::string TOracleTableCreator::NormalizeNameCase(const std::string& name) const {
    return UUtf8::AsciiUpper(name);
}

}  // namespace qm
