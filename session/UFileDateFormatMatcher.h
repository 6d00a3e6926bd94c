#pragma once
#include <string>

#include "database/UTableStruct.h"
#include "session/UDateFormatMatcher.h"

namespace qm {

// The date formats of a file export: every field may take one, detected with
// the parser of the output structure.
class TFileDateFormatMatcher : public TDateFormatMatcher {
    QM_CLASS(TFileDateFormatMatcher)
public:
    explicit TFileDateFormatMatcher(TTableStruct* tableStruct) : TableStruct(tableStruct) {}

    TDateFormatParser* GetParser() override { return &TableStruct->DateFormatParser(); }
    // The column's detected format, translated by the parser; empty when none
    // is detected and for spreadsheet serial dates and "yyyymm", which plain
    // numbers would match.
    std::string DetectFormat(std::ptrdiff_t column, const TSampleRows& rows) override;
    bool IsActive() override { return true; }
    bool AppliesTo(const std::string&) override { return true; }

    TTableStruct* TableStruct;  // not owned
};

}  // namespace qm
