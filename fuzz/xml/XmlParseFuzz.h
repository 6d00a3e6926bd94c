#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/src/xml/UXmlDocument.h"
#include "foundation/Exception.h"

namespace qm::fuzz {

// Nodes this deep and deeper skip the full-path check, which would make a deep tree's walk
// quadratic in its depth.
constexpr int kCheckedPathDepth = 32;

// Reads every node of a tree the way the XML source does and checks that the counts, the
// paths and indexed access agree.
inline void WalkXmlNode(const TXmlNode& node, int depth, const std::string& parentPath = {}) {
    if (depth > TXmlDocument::MaxDepth + 2) throw std::logic_error("tree deeper than the parser allows");
    (void)node.GetNameText();
    (void)node.GetValueText();
    std::string path;
    if (depth < kCheckedPathDepth) {
        path = node.FullPath();
        if (path != parentPath + "/" + node.GetNameUtf8()) throw std::logic_error("full path disagrees");
    }
    const int32_t containers = node.SubContainerCount();
    int32_t seenContainers = 0, seenAttributes = 0;
    for (int32_t i = 0; i < node.SubNodeCount(); ++i) {
        const TXmlNode* child = node.GetNodes(i);
        if (!child || child->Parent() != &node) throw std::logic_error("sub-node with a wrong parent");
        if (child->ElementType() == TXmlElementType::Attribute) ++seenAttributes;
        if (i >= node.DirectNodeCount() && child->AsContainer()) {
            if (node.GetContainers(seenContainers) != child)
                throw std::logic_error("container index disagrees");
            ++seenContainers;
        }
        WalkXmlNode(*child, depth + 1, path);
    }
    if (seenContainers != containers || seenAttributes != node.AttributeNodeCount())
        throw std::logic_error("counts disagree");
    if (node.GetContainers(containers) != nullptr) throw std::logic_error("container past the end");
    for (int32_t i = 0; i < seenAttributes; ++i) (void)node.GetAttributeValueByName(node.GetAttributeName(i));
}

// One fuzz input: loads the bytes with the default settings and with every parse option on
// (messages formatted too), then walks the tree. The parser's own errors are expected;
// anything else escaping is a finding.
inline int ParseXmlInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool options : {false, true}) {
        TXmlDocument doc;
        if (options) {
            doc.KeepWhiteSpace = true;
            doc.RepairEndTags = true;
            doc.DropCommentsOnParse = true;
            doc.OnDebugMessage = [](TxnDebugComponent&, TxnDebugLevel, std::string_view) {};
        }
        TxnStringStream stream(bytes);
        try {
            doc.LoadFromStream(stream);
        } catch (const Exception&) {
            // A DTD declaration without ">" or nesting past the limit: the tree read so far stays.
        }
        for (const TXmlNode* root : doc.RootNodes()) {
            if (root->Parent() != nullptr) throw std::logic_error("root node with a parent");
            WalkXmlNode(*root, 0);
        }
        if (TXmlNode* element = doc.FirstRootElement()) {
            TxnNodeRefs found;
            element->FindNodes(element->GetNameUtf8(), found);
            TXmlNode::CollectChildrenByName(element, "row", &found);
        }
    }
    return 0;
}

}  // namespace qm::fuzz
