#pragma once
#include <string>
#include <string_view>

#include "foundation/ULogger.h"

namespace qm {

// The process-wide registry of named loggers; names compare without case.
class TLog {
public:
    TLog() = delete;
    static TLogger& GetLogger(std::string_view name);
    static TLogger& Global() {
        static TLogger& global = GetLogger("Global");
        return global;
    }
};

}  // namespace qm
