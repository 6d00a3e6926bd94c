#pragma once
#include "foundation/UDateFormatParser.h"

namespace qm {

// SQL Server reads date literals; values are put into an order it reads, and masks use "hh" and "n".
class TMsSqlDateFormatParser : public TDateFormatParser {
    QM_CLASS(TMsSqlDateFormatParser)

public:
    using TDateFormatParser::TDateFormatParser;

    std::string TranslateFormat(std::string_view format) override;

protected:
    void RegisterRewriteFormats() override;
    void RewriteValue() override;
    void FinishValue() override;
};

}  // namespace qm
