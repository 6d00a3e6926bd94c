#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "common/src/xml/UXmlDocument.h"

namespace qm {

// The parsed documents of recently read XML files, so that the page's
// previews and the run parse a file once. A file is parsed again when its
// modification time (to the nanosecond) or its size changed. More than
// MaxDocuments loads evict the first-loaded document; a document still held
// by a reader lives on with it. Callable from any thread (a page reads its file
// on a worker, a run on another; a load holds the others up); a document is
// used by one thread at a time (the page waits for its read, and the source
// pages are left alone while a run goes on).
class TXmlDocCache {
public:
    TXmlDocCache() = delete;
    static constexpr std::size_t MaxDocuments = 20;

    // The file's document, loaded or reloaded when needed. A failed load
    // leaves no entry for the file and raises the parser's error.
    static std::shared_ptr<TXmlDocument> Get(const std::string& fileName);
    // Frees the first-loaded document.
    static void EvictOldest();
    static void Clear();
    static std::size_t Count();
    // Cached and unchanged.
    static bool IsCached(const std::string& fileName);
};

}  // namespace qm
