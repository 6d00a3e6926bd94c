/*
 * Sends a debug message to the nearest component on the owner chain that has a handler, and
 * formats message texts. The handler receives the component that spoke, not the one it is attached
 * to.
 */
#include "documents/xml/UXmlDebug.h"

#include <cstdio>

namespace qm {

bool TxnDebugComponent::HasDebugHandler() const {
    for (const TxnDebugComponent* c = this; c; c = c->owner_)
        if (c->OnDebugMessage) return true;
    return false;
}

void TxnDebugComponent::DebugOut(TxnDebugLevel level, std::string_view text) {
    for (TxnDebugComponent* c = this; c; c = c->owner_) {
        if (c->OnDebugMessage) {
            c->OnDebugMessage(*this, level, text);
            return;
        }
    }
}

std::string XmlFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it runs on a copy and the original serves the real
    // write.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

}  // namespace qm
