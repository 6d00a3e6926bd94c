#include "foundation/ULog.h"

#include <memory>
#include <utility>
#include <vector>

#include "foundation/UUtf8.h"

namespace qm {

TLogger& TLog::GetLogger(std::string_view name) {
    static std::vector<std::pair<std::string, std::unique_ptr<TLogger>>> loggers;
    for (auto& [n, logger] : loggers)
        if (UUtf8::SameTextAscii(n, name)) return *logger;
    loggers.emplace_back(std::string(name), std::make_unique<TLogger>());
    return *loggers.back().second;
}

}  // namespace qm
