#include "formats/UXmlDocCache.h"

#include <mutex>
#include <vector>

#include "formats/UFileStamp.h"

namespace qm {

namespace {

struct TEntry {
    std::string Key;
    TFileStamp Stamp;
    std::shared_ptr<TXmlDocument> Document;
};

// A page's read and a run may ask from threads of their own.
std::recursive_mutex& Lock() {
    static std::recursive_mutex lock;
    return lock;
}

std::vector<TEntry>& Entries() {
    static std::vector<TEntry> entries;  // in the order of first loading
    return entries;
}

std::vector<TEntry>::iterator Find(const std::string& key) {
    auto& entries = Entries();
    auto it = entries.begin();
    while (it != entries.end() && it->Key != key) ++it;
    return it;
}

std::shared_ptr<TXmlDocument> Load(const std::string& fileName) {
    auto document = std::make_shared<TXmlDocument>(nullptr);
    // Values keep their line breaks as the file holds them: a LF stays LF (and a CR written as
    // a reference stays CR) rather than each LF coming back as CR LF.
    document->LineEndStyle = 0;
    document->LoadFromFile(fileName);
    return document;
}

}  // namespace

std::shared_ptr<TXmlDocument> TXmlDocCache::Get(const std::string& fileName) {
    const std::lock_guard guard(Lock());
    const std::string key = TFileStamp::KeyOf(fileName);
    // The stamp is taken before loading, so a change during the load reloads next time.
    const TFileStamp stamp = TFileStamp::Of(fileName).value_or(TFileStamp{});
    auto it = Find(key);
    if (it == Entries().end()) {
        if (Entries().size() > MaxDocuments) EvictOldest();
        std::shared_ptr<TXmlDocument> document = Load(fileName);
        Entries().push_back(TEntry{key, stamp, document});
        return document;
    }
    if (it->Stamp == stamp) return it->Document;
    it->Document.reset();
    try {
        it->Document = Load(fileName);
    } catch (...) {
        Entries().erase(Find(key));
        throw;
    }
    it->Stamp = stamp;
    return it->Document;
}

void TXmlDocCache::EvictOldest() {
    const std::lock_guard guard(Lock());
    auto& entries = Entries();
    if (!entries.empty()) entries.erase(entries.begin());
}

void TXmlDocCache::Clear() {
    const std::lock_guard guard(Lock());
    Entries().clear();
}

std::size_t TXmlDocCache::Count() {
    const std::lock_guard guard(Lock());
    return Entries().size();
}

bool TXmlDocCache::IsCached(const std::string& fileName) {
    const std::lock_guard guard(Lock());
    const auto it = Find(TFileStamp::KeyOf(fileName));
    if (it == Entries().end()) return false;
    const std::optional<TFileStamp> stamp = TFileStamp::Of(fileName);
    return stamp && *stamp == it->Stamp;
}

}  // namespace qm
