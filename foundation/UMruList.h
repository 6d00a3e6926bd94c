#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// A most-recently-used list of file names kept in the user's settings store
// under SubKey (values "1", "2", ... with "1" the most recent).
class TMruList {
public:
    std::string SubKey;
    // Only an active list reads and writes the store.
    bool Active = false;
    std::int32_t MaxItems = 10;

    // Puts the entry on top; an equal entry further down goes. Nothing while
    // inactive or without a key.
    void Add(const std::string& entry);
    // Most recent first; empty while inactive or without a key.
    std::vector<std::string> Items() const;
};

}  // namespace qm
