#include "database/USqliteDBDictionary.h"

#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

bool TSqliteDBDictionary::SameName(const std::string& a, const std::string& b) const {
    return UUtf8::AsciiLower(a) == UUtf8::AsciiLower(b);
}

// Ordering by seq puts "main" ahead of the attached databases.
TStringList TSqliteDBDictionary::GetSchemas() {
    return QueryColumn("select name from pragma_database_list order by seq");
}

void TSqliteDBDictionary::GetPrimaryKey(const std::string& schema, const std::string& table,
                                        TTableInfo& info) {
    // A blank schema means "main".
    const std::string s = UStringUtil::Trim(schema);
    // pk is the column's 1-based place in the key, 0 outside it, so a key (b, a) lists b first.
    for (const std::string& column :
         QueryColumn("select name from pragma_table_info(:table_name, :schema_name) where pk > 0 order by pk",
                     {{"table_name", table}, {"schema_name", s.empty() ? std::string("main") : s}}))
        info.PrimaryKey.SetValue(column, "-1");
}

}  // namespace qm
