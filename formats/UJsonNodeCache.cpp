/*
 * Keeps parsed JSON readers in one list for the whole process, found by path key and checked
 * against a file stamp. Get returns the stored reader while the stamp still matches; otherwise it
 * creates one and hands it to Put, which replaces or appends the entry and then shrinks the list.
 * The public methods share one recursive lock, so they can call each other while holding it.
 */
#include "formats/UJsonNodeCache.h"

#include <mutex>
#include <optional>
#include <vector>

#include "formats/UFileStamp.h"

namespace qm {

namespace {

struct TEntry {
    std::string Key;
    TFileStamp Stamp;
    std::shared_ptr<TJsonObjectReader> Reader;
    std::int64_t Memory = 0;
};

struct TState {
    // A page's read and a run may ask from threads of their own.
    std::recursive_mutex Lock;
    std::vector<TEntry> Entries;  // oldest first
    std::int64_t MemoryLimit = TJsonNodeCache::DefaultMemoryLimit;
};

TState& State() {
    // Created at the first call; threads that arrive together wait until it is built.
    static TState state;
    return state;
}

// The result points into the vector, so it holds only until the next insert or erase, and the
// caller must have the lock.
TEntry* Find(const std::string& key) {
    for (TEntry& entry : State().Entries)
        if (entry.Key == key) return &entry;
    return nullptr;
}

// Drops the oldest entries, never the one of keepKey, until both bounds hold.
void Shrink(std::string_view keepKey) {
    auto& entries = State().Entries;
    auto over = [&entries] {
        return entries.size() > TJsonNodeCache::MaxEntries ||
               TJsonNodeCache::MemorySize() > State().MemoryLimit;
    };
    // The kept entry may exceed the limit by itself: with a limit of 512 MB, a new reader of 600
    // MB pushes out all others and stays alone.
    for (auto it = entries.begin(); it != entries.end() && over();) {
        if (it->Key == keepKey)
            ++it;
        else
            it = entries.erase(it);
    }
}

}  // namespace

std::shared_ptr<TJsonObjectReader> TJsonNodeCache::Get(const std::string& fileName) {
    const std::lock_guard guard(State().Lock);
    // The lock is held across both calls, so the entry cannot go between the test and the lookup.
    if (IsCached(fileName)) return Find(TFileStamp::KeyOf(fileName))->Reader;
    std::shared_ptr<TJsonObjectReader> reader = TJsonObjectReader::CreateForFile(fileName);
    Put(fileName, reader);
    return reader;
}

bool TJsonNodeCache::IsCached(const std::string& fileName) {
    const std::lock_guard guard(State().Lock);
    const TEntry* entry = Find(TFileStamp::KeyOf(fileName));
    if (!entry) return false;
    const std::optional<TFileStamp> stamp = TFileStamp::Of(fileName);
    // A file that is gone or cannot be read counts as not cached, even while its entry is still
    // listed.
    return stamp && *stamp == entry->Stamp;
}

void TJsonNodeCache::Put(const std::string& fileName, std::shared_ptr<TJsonObjectReader> reader) {
    const std::lock_guard guard(State().Lock);
    const std::string key = TFileStamp::KeyOf(fileName);
    const TFileStamp stamp = TFileStamp::Of(fileName).value_or(TFileStamp{});
    // Measured before the reader is moved away below; the total uses this figure from then on, so
    // later growth of the reader is not counted.
    const std::int64_t memory = reader ? reader->MemorySize() : 0;
    if (TEntry* entry = Find(key)) {
        // Replaced in place, so the entry keeps its position: age counts from the first insert,
        // not from the last use or reload.
        entry->Stamp = stamp;
        entry->Reader = std::move(reader);
        entry->Memory = memory;
    } else {
        State().Entries.push_back(TEntry{key, stamp, std::move(reader), memory});
    }
    Shrink(key);
}

void TJsonNodeCache::EvictOldest() {
    const std::lock_guard guard(State().Lock);
    auto& entries = State().Entries;
    if (!entries.empty()) entries.erase(entries.begin());
}

void TJsonNodeCache::Clear() {
    const std::lock_guard guard(State().Lock);
    State().Entries.clear();
}

std::size_t TJsonNodeCache::Count() {
    const std::lock_guard guard(State().Lock);
    return State().Entries.size();
}

std::int64_t TJsonNodeCache::MemorySize() {
    const std::lock_guard guard(State().Lock);
    std::int64_t total = 0;
    for (const TEntry& entry : State().Entries) total += entry.Memory;
    return total;
}

void TJsonNodeCache::SetMemoryLimit(std::int64_t bytes) {
    const std::lock_guard guard(State().Lock);
    State().MemoryLimit = bytes;
    // Applies the new bound at once instead of at the next Put.
    Shrink({});
}

}  // namespace qm
