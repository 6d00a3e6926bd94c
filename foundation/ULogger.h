#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ULogAppender.h"

namespace qm {

class TLogger;

// Takes the messages logged on one thread instead of the appenders (see
// TLogger::SetThreadSink), so that work done ahead on that thread can log
// later, in order, on the thread that owns the appenders.
class TLogSink {
public:
    virtual ~TLogSink() = default;
    virtual void Take(TLogger& logger, int level, std::string_view message) = 0;
};

// Hands each message, level-prefixed, to its appenders. Does not own them.
// Appenders are not guarded: only one thread logs to them at a time.
class TLogger {
public:
    // While set, this thread's messages go to the sink; null restores the appenders.
    static void SetThreadSink(TLogSink* sink) { threadSink_ = sink; }
    static TLogSink* ThreadSink() { return threadSink_; }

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

private:
    static inline thread_local TLogSink* threadSink_ = nullptr;
};

}  // namespace qm
