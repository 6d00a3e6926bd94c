#include "foundation/UOutputer.h"

#include "foundation/ULogUtil.h"

namespace qm {

void TOutputer::Output(const std::string& text) {
    if (!LogFile.empty()) ULogUtil::AppendLogLine(LogFile, text);
}

}  // namespace qm
