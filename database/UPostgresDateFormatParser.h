#pragma once
#include "foundation/UDateFormatParser.h"

namespace qm {

// PostgreSQL to_timestamp masks: fractions as "MS" or "US", a quoted "T".
class TPostgresDateFormatParser : public TDateFormatParser {
    QM_CLASS(TPostgresDateFormatParser)

public:
    using TDateFormatParser::TDateFormatParser;

    std::string TranslateFormat(std::string_view format) override;
    std::string GetDateParamFormat(std::string_view format, TFieldType fieldType) override;

protected:
    void FinishValue() override;
};

}  // namespace qm
