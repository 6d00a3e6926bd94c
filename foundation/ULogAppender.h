#pragma once
#include <cstdint>
#include <string>

namespace qm {

// Receives level-prefixed messages at or above its Level.
class TLogAppender {
public:
    virtual ~TLogAppender() = default;
    virtual void Append(const std::string& message) = 0;

    void SetDebugLevel() { Level = 0; }
    void SetInfoLevel() { Level = 1; }
    void SetErrorLevel() { Level = 3; }

    std::uint8_t Level = 0;
};

}  // namespace qm
