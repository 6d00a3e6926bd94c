#include "foundation/ULog.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/UUtf8.h"

namespace qm {

TLogger& TLog::GetLogger(std::string_view name) {
    // Readers running ahead of the record loop look loggers up on their own thread.
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::unique_ptr<TLogger>>> loggers;
    const std::lock_guard guard(lock);
    for (auto& [n, logger] : loggers)
        if (UUtf8::SameTextAscii(n, name)) return *logger;
    loggers.emplace_back(std::string(name), std::make_unique<TLogger>());
    return *loggers.back().second;
}

}  // namespace qm
