#include "foundation/ULogUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <set>


namespace qm::ULogUtil {

namespace {
std::mutex& LogFileLock() {
    static std::mutex lock;
    return lock;
}

// Under the log lock.
std::set<std::string>& FailedLogs() {
    static std::set<std::string> failed;
    return failed;
}

TLogFailureHandler& FailureHandler() {
    static TLogFailureHandler handler;
    return handler;
}

std::string LogLine(std::string_view text) {
    // Logs are UTF-8, the code page of the system here.
    std::string line;
    line.reserve(text.size() + 32);
    line += '[';
    line += FormatLogTime(Now());
    line += "] ";
    line += text;
    line += "\r\n";
    return line;
}

// Appends the line; the reason it could not, or empty. Under the log lock.
std::string Append(const std::string& fileName, const std::string& line) {
    // Opened without waiting: a FIFO put in the log's place is refused, never waited for. A
    // character device (/dev/null) takes the line.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return errno == ENXIO ? "it is not a regular file" : std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode))) {
        ::close(fd);
        return "it is not a regular file";
    }
    std::string reason;
    for (std::size_t done = 0; done < line.size() && reason.empty();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = std::strerror(n == 0 ? ENOSPC : errno);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    return reason;
}
}  // namespace

std::string FormatLogTime(TDateTime time) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", time);
}

void AppendLogLine(const std::string& fileName, std::string_view text) noexcept {
    if (fileName.empty()) return;
    std::string reason;
    TLogFailureHandler handler;
    try {
        const std::string line = LogLine(text);
        {
            std::lock_guard<std::mutex> guard(LogFileLock());
            if (FailedLogs().count(fileName) != 0) return;
            reason = Append(fileName, line);
            if (reason.empty()) return;
            FailedLogs().insert(fileName);
            handler = FailureHandler();
        }
        if (handler) {
            handler(fileName, reason);
            return;
        }
    } catch (const std::exception&) {
        // Out of memory while logging: the line is lost, the work goes on.
        if (reason.empty()) return;
    }
    const std::string message = "quillmoor: " + LogFailureText(fileName, reason) + "\n";
    (void)!std::fwrite(message.data(), 1, message.size(), stderr);
}

void SetLogFailureHandler(TLogFailureHandler handler) {
    std::lock_guard<std::mutex> guard(LogFileLock());
    FailureHandler() = std::move(handler);
}

std::string LogFailureText(const std::string& fileName, const std::string& reason) {
    return "cannot write the log file \"" + fileName + "\": " + reason + "; the run goes on without it";
}

void RetryFailedLogs() {
    std::lock_guard<std::mutex> guard(LogFileLock());
    FailedLogs().clear();
}

}  // namespace qm::ULogUtil
