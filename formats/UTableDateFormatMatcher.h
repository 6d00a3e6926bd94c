#pragma once
#include <string>

#include "database/UTableStruct.h"
#include "session/UDateFormatMatcher.h"

namespace qm {

// The date formats of a table destination: a column takes one when the
// table gives it a date or time type, in the dialect of the table's kind.
class TTableDateFormatMatcher : public TDateFormatMatcher {
    QM_CLASS(TTableDateFormatMatcher)
public:
    explicit TTableDateFormatMatcher(TTableStruct* tableStruct) : TableStruct(tableStruct) {}

    TDateFormatParser* GetParser() override { return &TableStruct->DateFormatParser(); }
    bool IsActive() override { return true; }
    // Raises "Item not found" for a column the table does not have.
    bool AppliesTo(const std::string& column) override { return TableStruct->IsDateTimeField(column); }

    TTableStruct* TableStruct;  // not owned
};

}  // namespace qm
