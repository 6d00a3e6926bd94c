#include "foundation/UFileLineCountCache.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "foundation/UFileUtil.h"

namespace qm {

namespace {

struct TCachedCount {
    std::int64_t ModifiedNs = 0;
    std::int64_t Size = 0;
    std::int64_t Lines = 0;
};

// Keyed by the absolute path: names differ in letter case on this system.
std::map<std::string, TCachedCount>& Cache() {
    static std::map<std::string, TCachedCount> cache;
    return cache;
}

// Pages count on the window's thread, runs on their worker.
std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::int64_t TFileLineCountCache::GetLineCount(const std::string& fileName) {
    return GetLineCount(fileName, [&] { return UFileUtil::CountLines(fileName); });
}

std::int64_t TFileLineCountCache::GetLineCount(const std::string& fileName,
                                               const std::function<std::int64_t()>& count) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return count();
    const std::int64_t modified =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::error_code ec;
    const std::string key = std::filesystem::absolute(fileName, ec).lexically_normal().string();
    {
        const std::lock_guard guard(CacheLock());
        auto found = Cache().find(key);
        if (found != Cache().end() && found->second.ModifiedNs == modified && found->second.Size == st.st_size)
            return found->second.Lines;
    }
    // Counted outside the lock: a count can take long, and may be stopped.
    const TCachedCount counted{modified, static_cast<std::int64_t>(st.st_size), count()};
    const std::lock_guard guard(CacheLock());
    Cache()[key] = counted;
    return counted.Lines;
}

}  // namespace qm
