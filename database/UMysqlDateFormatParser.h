#pragma once
#include "foundation/UDateFormatParser.h"

namespace qm {

// MySQL str_to_date masks ("%Y-%m-%d %H:%i:%s") and the values it cannot read
// as they are (seven fraction digits, a zone, the AM/PM word in the middle).
class TMysqlDateFormatParser : public TDateFormatParser {
    QM_CLASS(TMysqlDateFormatParser)

public:
    using TDateFormatParser::TDateFormatParser;

    std::string TranslateFormat(std::string_view format) override;
    std::string GetDateParamFormat(std::string_view format, TFieldType fieldType) override;

protected:
    void RegisterRewriteFormats() override;
    void RewriteValue() override;
    void FinishValue() override;
};

}  // namespace qm
