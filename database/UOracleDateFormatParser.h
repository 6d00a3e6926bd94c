#pragma once
#include "foundation/UDateFormatParser.h"

namespace qm {

// Oracle masks ("YYYY-MM-DD HH24:MI:SS.FF6", TZH:TZM zones, a quoted "T")
// and the conversion expressions around date parameters.
class TOracleDateFormatParser : public TDateFormatParser {
    QM_CLASS(TOracleDateFormatParser)

public:
    using TDateFormatParser::TDateFormatParser;

    std::string TranslateFormat(std::string_view format) override;
    std::string GetDateParamFormat(std::string_view format, TFieldType fieldType) override;

protected:
    void RegisterRewriteFormats() override;
    void RewriteValue() override;
    void FinishValue() override;

private:
    void ReplaceSysdate();
};

}  // namespace qm
