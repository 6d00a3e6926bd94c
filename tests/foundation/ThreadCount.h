#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>

namespace qm::test {

// The threads of this process as the kernel lists them.
inline int ThreadCount() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
    return n;
}

// A joined thread can stay listed for a moment after join returns: wait up to two seconds for
// the count to reach expected, and give the count then.
inline int SettledThreadCount(int expected) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int n = ThreadCount();
    while (n != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        n = ThreadCount();
    }
    return n;
}

// Whether the thread of this process with that kernel id (gettid()) is asleep: waiting for a
// lock, a condition, a timer or input, not running or ready to run.
inline bool ThreadAsleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the name in parentheses, which may itself hold spaces and parentheses.
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// Waits until that thread is asleep, for a test that must act only once another thread waits
// (for a lock it holds, for room to read ahead); false when it is still awake after ten seconds.
inline bool WaitUntilAsleep(pid_t tid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ThreadAsleep(tid)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The descriptors of this process that stand for files in no folder (unnamed temporary files).
inline int UnnamedFileCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.find("(deleted)") != std::string::npos) ++count;
    }
    return count;
}

}  // namespace qm::test
