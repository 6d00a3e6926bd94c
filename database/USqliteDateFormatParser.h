#pragma once
#include "foundation/UDateFormatParser.h"

namespace qm {

// SQLite keeps dates as text: values are rebuilt as "yyyy-mm-dd hh:mi:ss.f".
class TSqliteDateFormatParser : public TDateFormatParser {
    QM_CLASS(TSqliteDateFormatParser)

public:
    using TDateFormatParser::TDateFormatParser;

protected:
    void RegisterRewriteFormats() override;
    void RewriteValue() override;
    void FinishValue() override;
    void RewriteUnchosen() override;
};

}  // namespace qm
