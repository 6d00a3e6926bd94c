#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/UJsonObjectReader.h"

namespace qm {

// The object readers of recently read JSON files with their parsed first
// values, so that the page can reopen a file at every change without parsing
// it again. A file is read afresh when its modification time (to the
// nanosecond) or its size changed. At most MaxEntries readers and about
// MemoryLimit bytes are kept, the oldest going first; a reader still in use
// lives on with its user. Callable from any thread (a page reads its file on
// a worker, a run on another; a load holds the others up); a reader is used by
// one thread at a time (the page waits for its read, and the source pages are
// left alone while a run goes on).
class TJsonNodeCache {
public:
    TJsonNodeCache() = delete;
    static constexpr std::size_t MaxEntries = 50;
    static constexpr std::int64_t DefaultMemoryLimit = std::int64_t{512} << 20;

    // The cached reader of the file, or a new one that the cache keeps.
    static std::shared_ptr<TJsonObjectReader> Get(const std::string& fileName);
    // Listed, and the file is unchanged.
    static bool IsCached(const std::string& fileName);
    static void Put(const std::string& fileName, std::shared_ptr<TJsonObjectReader> reader);
    static void EvictOldest();
    static void Clear();
    static std::size_t Count();
    // Bytes held by the cached readers.
    static std::int64_t MemorySize();
    static void SetMemoryLimit(std::int64_t bytes);
};

}  // namespace qm
