#pragma once
#include <string>
#include <string_view>

#include "foundation/UMemoryLogAppender.h"

namespace qm {

// The debug log of the whole process (every message of the Global logger, the
// last 524288 characters) that exception reports and the log viewer show, and
// the keys already logged (an input file is described once).
class TDebugHelper {
public:
    TDebugHelper() = delete;
    static constexpr std::int32_t MaxLogLength = 524288;

    // Attaches the debug log to the Global logger; called first thing at
    // start-up (and by tests). Calling it again changes nothing.
    static void Init();
    // Null before Init.
    static TMemoryLogAppender* DebugLog();
    static std::string GetLogText();
    // Empties the debug log and the seen keys.
    static void Clear();
    // Keys compare without case.
    static void MarkSeen(std::string_view key);
    static bool IsSeen(std::string_view key);
};

}  // namespace qm
