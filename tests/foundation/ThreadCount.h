#pragma once

#include <chrono>
#include <filesystem>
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

}  // namespace qm::test
