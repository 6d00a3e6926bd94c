/*
 * Sends each message to the calling thread's sink if one is set, otherwise, prefixed by level, to
 * the appenders in list order.
 */
#include "foundation/ULogger.h"

#include <algorithm>

namespace qm {

void TLogger::RemoveAppender(TLogAppender* appender) {
    Appenders.erase(std::remove(Appenders.begin(), Appenders.end(), appender), Appenders.end());
}

void TLogger::Log(int level, std::string_view message) {
    if (threadSink_) {
        threadSink_->Take(*this, level, message);
        return;
    }
    const std::size_t count = Appenders.size();
    std::string formatted;
    // The count taken beforehand keeps appenders added during an Append out of this message; the
    // live size keeps the index in range if entries are removed meanwhile.
    for (std::size_t i = 0; i < count && i < Appenders.size(); ++i) {
        TLogAppender* a = Appenders[i];
        if (level < a->Level) continue;
        // Built once, when the first appender accepts the level; the prefix is never empty, so an
        // empty string means not built yet.
        if (formatted.empty()) formatted = FormatMessage(level, message);
        a->Append(formatted);
    }
}

std::string TLogger::FormatMessage(int level, std::string_view message) {
    const char* prefix;
    switch (level) {
        case 4: prefix = "[fatal]\t"; break;
        case 3: prefix = "[error]\t"; break;
        case 2: prefix = "[warn]\t"; break;
        case 1: prefix = "[info]\t"; break;
        default: prefix = "[debug]\t"; break;
    }
    std::string s(prefix);
    s += message;
    return s;
}

}  // namespace qm
