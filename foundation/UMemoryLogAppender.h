#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ULogAppender.h"

namespace qm {

// Keeps timestamped lines in memory. With a MaxLength (characters) the text is
// cut back to its tail, prefixed "......", at every 1001st append.
class TMemoryLogAppender : public TLogAppender {
public:
    void Append(const std::string& message) override;
    // All entries, each followed by CR LF.
    std::string GetText() const;
    void Clear() { Lines.clear(); }

    std::int32_t AppendCount = 0;
    std::vector<std::string> Lines;
    std::int32_t MaxLength = 0;
};

}  // namespace qm
