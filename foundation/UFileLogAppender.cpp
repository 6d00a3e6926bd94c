#include "foundation/UFileLogAppender.h"

#include "foundation/ULogUtil.h"

namespace qm {

void TFileLogAppender::Append(const std::string& message) {
    if (FileName.empty()) return;
    ULogUtil::AppendLogLine(FileName, message);
}

}  // namespace qm
