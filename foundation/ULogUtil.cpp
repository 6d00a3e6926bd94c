#include "foundation/ULogUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/Exception.h"

namespace qm::ULogUtil {

namespace {
std::mutex& LogFileLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

std::string FormatLogTime(TDateTime time) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", time);
}

void WriteLogLine(const std::string& fileName, std::string_view text) {
    if (fileName.empty()) return;
    // Logs are UTF-8, the code page of the system here.
    std::string line;
    line.reserve(text.size() + 32);
    line += '[';
    line += FormatLogTime(Now());
    line += "] ";
    line += text;
    line += "\r\n";

    std::lock_guard<std::mutex> guard(LogFileLock());
    std::FILE* f = std::fopen(fileName.c_str(), "ab");
    if (f == nullptr)
        throw EInOutError("I/O error: can not open log file " + fileName + ": " + std::strerror(errno));
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) throw EInOutError("I/O error: can not write log file " + fileName);
}

}  // namespace qm::ULogUtil
