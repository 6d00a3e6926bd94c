#pragma once
#include <string>
#include <string_view>

#include "foundation/UDateTime.h"

namespace qm::ULogUtil {

// "yyyy-mm-dd hh:mm:ss:zzz" with the user's time separator.
std::string FormatLogTime(TDateTime time);

// Appends "[<time>] <text>" CR LF to the file under the process-wide log lock,
// opening and closing the file each time. Nothing when fileName is empty.
// Raises EInOutError when the file cannot be opened or written.
void WriteLogLine(const std::string& fileName, std::string_view text);

}  // namespace qm::ULogUtil
