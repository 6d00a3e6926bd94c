#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "documents/json/jsnJSON.h"
#include "documents/json/jsnXPlatform.h"
#include "foundation/UUtf8.h"

namespace qm::fuzz {

// A document parsed again and again, in place of the inputs before.
inline TjsnJSONDocument& ReusedDocument() {
    static TjsnJSONDocument document;
    return document;
}

// The compact text of text parsed in place of the reused document's tree, or
// the parse error's message.
inline std::string ParsedInPlace(const std::string& text, TjsnDuplicates duplicates) {
    try {
        ReusedDocument().Parse(text, duplicates);
        return TjsnJSONValue::ToString(ReusedDocument().Root());
    } catch (const EjsnJSONParseError& e) {
        return std::string("error: ") + e.what();
    }
}

// The same as ParsedInPlace, with a root array kept as the places of its elements and each
// element parsed when asked for, as a large file's is.
inline std::string ParsedDeferred(const std::string& text, TjsnDuplicates duplicates) {
    struct TDeferAll {
        std::size_t old = TjsnJSONDocument::DeferArraysFrom;
        TDeferAll() { TjsnJSONDocument::DeferArraysFrom = 0; }
        ~TDeferAll() { TjsnJSONDocument::DeferArraysFrom = old; }
    } all;
    try {
        return TjsnJSONValue::ToString(TjsnJSONValue::ParseText(text, duplicates).Root());
    } catch (const EjsnJSONParseError& e) {
        return std::string("error: ") + e.what();
    }
}

// One fuzz input: loads the bytes as file text, parses them both ways, walks
// the tree, and checks that what the writer makes parses back to the same text
// (for UTF-8 input: bytes that are no UTF-8 all write as U+FFFD, so two such
// names may become one), and that a parse into a reused document gives what a
// fresh one gives. Parse errors are expected; anything else escaping, or a
// changed text, is a finding; so is a root array parsed element by element that
// gives another text or error.
inline int ParseJsonInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& text : {bytes, jsnXPlatform::LoadTextFromBuffer(bytes)}) {
        for (const auto duplicates : {TjsnDuplicates::KeepAll, TjsnDuplicates::KeepLast}) {
            const std::string inPlace = ParsedInPlace(text, duplicates);
            if (ParsedDeferred(text, duplicates) != inPlace)
                throw std::logic_error("a deferred root array parses otherwise: " + inPlace);
            std::string written;
            try {
                const TjsnJSONDocument document = TjsnJSONValue::ParseText(text, duplicates);
                const TjsnJSONValue* root = document.Root();
                for (std::int64_t i = 0; i < TjsnJSONValue::ChildCount(root); ++i) {
                    const TjsnJSONValue* item = TjsnJSONValue::GetItem(root, TjsnJSONValue::GetName(root, i));
                    if (duplicates == TjsnDuplicates::KeepLast &&
                        item != TjsnJSONValue::GetElement(root, i)) {
                        throw std::logic_error("member not found by its name");
                    }
                    (void)TjsnJSONValue::AsText(item);
                }
                written = TjsnJSONValue::ToString(root);
            } catch (const EjsnJSONParseError& e) {
                if (inPlace != std::string("error: ") + e.what())
                    throw std::logic_error("a reused document parses otherwise: " + inPlace);
                continue;
            }
            if (inPlace != written) throw std::logic_error("a reused document parses otherwise: " + inPlace);
            if (!UUtf8::IsValid(text)) continue;
            const TjsnJSONDocument again = TjsnJSONValue::ParseText(written, duplicates);
            if (TjsnJSONValue::ToString(again.Root()) != written) {
                throw std::logic_error("written text does not parse back to itself: " + written);
            }
        }
    }
    return 0;
}

}  // namespace qm::fuzz
