/*
 * Helpers for the XML tests: a document that keeps its debug messages for later searching, and a
 * converter that builds UTF-16 input bytes.
 */
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "documents/xml/UXmlDocument.h"
#include "foundation/UCharsetUtil.h"

namespace qm::xmltest {

// A document that records its debug messages.
struct TLoggedDocument {
    TXmlDocument doc;
    std::vector<std::string> messages;
    TLoggedDocument() {
        // The handler captures this, so the object must stay where it was constructed.
        doc.OnDebugMessage = [this](TxnDebugComponent&, TxnDebugLevel, std::string_view text) {
            messages.emplace_back(text);
        };
    }
    void Load(std::string_view bytes) {
        TxnStringStream stream(bytes);
        doc.LoadFromStream(stream);
    }
    bool Logged(std::string_view part) const {
        for (const auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

// UTF-16 little-endian bytes of UTF-8 text.
inline std::string Utf16Le(std::string_view utf8) {
    std::string out;
    for (char16_t u : UCharsetUtil::Utf8ToUtf16(utf8, true)) {
        // Low byte first: the euro sign, 20AC, becomes AC 20.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

}  // namespace qm::xmltest
