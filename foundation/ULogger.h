#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ULogAppender.h"

namespace qm {

// Hands each message, level-prefixed, to its appenders. Does not own them.
class TLogger {
public:
    void AddAppender(TLogAppender* appender) { Appenders.push_back(appender); }
    // Detaches every entry of the appender, so that its owner may free it.
    void RemoveAppender(TLogAppender* appender);

    void Debug(std::string_view message) { Log(0, message); }
    void Info(std::string_view message) { Log(1, message); }
    void Warn(std::string_view message) { Log(2, message); }
    void Error(std::string_view message) { Log(3, message); }
    void Log(int level, std::string_view message);

    // "[debug]\t" etc. followed by the message.
    static std::string FormatMessage(int level, std::string_view message);

    std::vector<TLogAppender*> Appenders;
};

}  // namespace qm
