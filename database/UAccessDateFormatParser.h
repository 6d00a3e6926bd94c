#pragma once
#include "foundation/UDateFormatParser.h"

namespace qm {

// Access reads date literals; values are put into an order it reads, and masks use "hh" and "n".
class TAccessDateFormatParser : public TDateFormatParser {
    QM_CLASS(TAccessDateFormatParser)

public:
    using TDateFormatParser::TDateFormatParser;

    std::string TranslateFormat(std::string_view format) override;

protected:
    void RegisterRewriteFormats() override;
    void RewriteValue() override;
    void FinishValue() override;
};

}  // namespace qm
