#include "session/ULogConvertOutputer.h"

#include "foundation/UTimeUtil.h"

namespace qm {

void TLogConvertOutputer::HandleError(TConvertStatus* status) {
    Output(status->ErrorMessage);
}

void TLogConvertOutputer::HandleNotify(TConvertStatus* status) {
    Output(status->Message);
}

void TLogConvertOutputer::HandleEnd(TConvertStatus* status) {
    std::string line = std::to_string(status->Converted) + " records" + "    Elapsed: " +
                       UTimeUtil::FormatElapsed(static_cast<std::int64_t>(status->Elapsed()), true);
    if (status->Errors > 0) line += ".  " + std::to_string(status->Errors) + " rows can not convert.";
    if (!status->SourceDescription.empty() && !status->DestDescription.empty()) {
        Output(status->SourceDescription);
        Output(status->DestDescription);
    }
    Output(line);
}

}  // namespace qm
