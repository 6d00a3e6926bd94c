#pragma once
#include "foundation/UDateFormatParser.h"

namespace qm {

// DB2 TIMESTAMP_FORMAT masks: fractions as "FF" and a count, a blank for the
// ISO "T", no zones.
class TDB2DateFormatParser : public TDateFormatParser {
    QM_CLASS(TDB2DateFormatParser)

public:
    using TDateFormatParser::TDateFormatParser;

    std::string TranslateFormat(std::string_view format) override;
    std::string GetDateParamFormat(std::string_view format, TFieldType fieldType) override;

protected:
    void FinishValue() override;
};

}  // namespace qm
