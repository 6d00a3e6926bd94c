/*
 * Words and logs the warning for a column. Check decides when one is due and marks the column
 * first; Warn itself remembers nothing.
 */
#include "foundation/UXmlTextWarnings.h"

#include "foundation/ULog.h"

namespace qm {

void TXmlTextWarnings::Warn(std::int64_t row, std::string_view columnName, std::string_view file) const {
    TLog::GetLogger("cmdline").Warn(std::string(file) + ": column \"" + std::string(columnName) +
                                    "\" holds text that XML cannot hold as it stands, first at row " +
                                    std::to_string(row) + ": " + written_);
}

}  // namespace qm
