#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "foundation/UDateTime.h"

namespace qm::ULogUtil {

// "yyyy-mm-dd hh:mm:ss:zzz" with the user's time separator.
std::string FormatLogTime(TDateTime time);

// Appends "[<time>] <text>" CR LF to the file under the process-wide log lock,
// opening and closing the file each time. Nothing when fileName is empty.
// A log that cannot be written never stops the work: the first failure of a
// file goes to the failure handler, and later lines to that file are dropped
// until RetryFailedLogs.
void AppendLogLine(const std::string& fileName, std::string_view text) noexcept;

// Told once per failing log file, with the file and the reason, outside the
// log lock. Null restores the default, a line on stderr.
using TLogFailureHandler = std::function<void(const std::string& fileName, const std::string& reason)>;
void SetLogFailureHandler(TLogFailureHandler handler);

// "cannot write the log file "<name>": <reason>; the run goes on without it".
std::string LogFailureText(const std::string& fileName, const std::string& reason);

// The next line to a log that failed tries it again (a new run).
void RetryFailedLogs();

}  // namespace qm::ULogUtil
