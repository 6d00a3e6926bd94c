#pragma once
#include <cstddef>
#include <string>

#include "foundation/UDateFormatParser.h"
#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

// Tells which destination fields take a date format and detects that format
// from sample rows. The base applies to no field.
class TDateFormatMatcher : public TObject {
    QM_CLASS(TDateFormatMatcher)
public:
    virtual TDateFormatParser* GetParser() { return Parser; }
    // The parser's database format of the column's sample values.
    virtual std::string DetectFormat(std::ptrdiff_t column, const TSampleRows& rows);
    virtual bool IsActive() { return false; }
    virtual bool AppliesTo(const std::string&) { return false; }

    // Empty unless the matcher is active, applies to the field and has a parser.
    std::string MatchFormat(const std::string& fieldName, std::ptrdiff_t column, const TSampleRows& rows);
    // The parser's display formats; empty without a parser.
    TStringList GetFormatList();

    TDateFormatParser* Parser = nullptr;  // not owned
};

}  // namespace qm
