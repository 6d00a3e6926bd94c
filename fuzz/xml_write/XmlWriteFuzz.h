#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "documents/xml/UXmlDocument.h"
#include "foundation/Exception.h"

namespace qm::fuzz {

// Reads every node's value and attributes as the typed readers do; the readers with a default
// never raise, whatever the text.
inline void ReadTypedValues(const TXmlNode& node, int depth) {
    if (depth > TXmlDocument::MaxDepth + 2) throw std::logic_error("tree deeper than the parser allows");
    (void)node.ValueAsBoolDef(false);
    (void)node.ValueAsIntegerDef(0);
    (void)node.ValueAsInt64Def(0);
    (void)node.ValueAsFloatDef(0);
    (void)node.ValueAsDateTimeDef(0);
    for (int32_t i = 0; i < node.AttributeNodeCount(); ++i) {
        const std::string name = node.GetAttributeName(i);
        (void)node.ReadAttributeBool(name);
        (void)node.ReadAttributeInt64(name);
        (void)node.ReadAttributeFloat(name);
        (void)node.ReadAttributeDateTime(name);
        (void)node.ReadAttributeUnicodeString(name);
    }
    for (int32_t i = 0; i < node.SubNodeCount(); ++i) ReadTypedValues(*node.GetNodes(i), depth + 1);
}

// One fuzz input: loads the bytes, reads the typed values, writes the document in its own
// encoding and as UTF-8, and loads what was written again. The parser's errors and an encoding
// the writer refuses are expected; anything else escaping is a finding. (Written text need not
// read back the same: a document of four bytes or fewer loads empty, and a repaired tree may
// write what the parser repairs once more.)
inline int WriteXmlInput(const uint8_t* data, std::size_t size) {
    TXmlDocument doc;
    TxnStringStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        doc.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    for (const TXmlNode* root : doc.RootNodes()) ReadTypedValues(*root, 0);
    TxnFastMemStream saved;
    try {
        doc.SaveToStream(saved);
    } catch (const Exception&) {
    }
    TXmlDocument again;
    try {
        again.ReadFromString(doc.WriteToUtf8());
    } catch (const Exception&) {
        return 0;
    }
    for (const TXmlNode* root : again.RootNodes()) ReadTypedValues(*root, 0);
    return 0;
}

}  // namespace qm::fuzz
