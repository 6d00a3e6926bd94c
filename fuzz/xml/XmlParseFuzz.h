#pragma once
#include <cstddef>
#include <cstdint>
#include <climits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "documents/xml/UXmlDocument.h"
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
        if (node.NodeIndexOf(child) != i) throw std::logic_error("sub-node found at another index");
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

// Every node's kind, name, value, stored text, place and flags, one line each, depth first:
// two loads of the same bytes compare by it.
inline void DumpXmlNode(const TXmlNode& node, int depth, std::string& out) {
    out += std::to_string(depth) + ' ' + node.ElementTypeName() + " <" + node.GetNameUtf8() + "> =" +
           node.GetValueUtf8() + " @" + std::to_string(node.SourcePosition());
    if (const auto* attribute = dynamic_cast<const TxnAttribute*>(&node))
        out += std::string(" q") + attribute->QuoteChar() + " s" + std::string(attribute->StoredValue());
    else if (const auto* text = dynamic_cast<const TxnCharData*>(&node))
        out += " s" + std::string(text->GetCoreValue());
    if (const auto* element = dynamic_cast<const TxnElement*>(&node))
        out += " c" + std::to_string(element->GetClosingStyle());
    if (const TxnContainerNode* container = node.AsContainer())
        out += " d" + std::to_string(container->DirectNodeCount()) + " v" + std::to_string(container->ValueIndex());
    out += '\n';
    for (int32_t i = 0; i < node.SubNodeCount(); ++i) {
        const TXmlNode* child = node.GetNodes(i);
        if (node.SubNodeType(i) != child->ElementType() || node.SubNodeName(i) != child->NameView())
            throw std::logic_error("a sub-node's type or name read without building it disagrees");
        DumpXmlNode(*child, depth + 1, out);
    }
}

// Settings a load may change: each case sets them for one load.
struct TXmlLoadSettings {
    bool keepWhiteSpace = false;
    bool repairEndTags = false;
    bool dropComments = false;
    bool debugHandler = false;
    // Documents from this size on defer their elements, those no longer than elementSize.
    int64_t deferFrom = INT64_MAX;
    uint64_t elementSize = 0;
};

// Loads the bytes into doc with the settings; answers the error a load raised, if any.
inline std::string LoadXml(TXmlDocument& doc, std::string_view bytes, const TXmlLoadSettings& settings) {
    struct TSizes {
        int64_t from = TXmlDocument::DeferFrom;
        uint64_t size = TXmlDocument::DeferredElementSize;
        ~TSizes() {
            TXmlDocument::DeferFrom = from;
            TXmlDocument::DeferredElementSize = size;
        }
    } restore;
    TXmlDocument::DeferFrom = settings.deferFrom;
    TXmlDocument::DeferredElementSize = settings.elementSize;
    doc.KeepWhiteSpace = settings.keepWhiteSpace;
    doc.RepairEndTags = settings.repairEndTags;
    doc.DropCommentsOnParse = settings.dropComments;
    if (settings.debugHandler) doc.OnDebugMessage = [](TxnDebugComponent&, TxnDebugLevel, std::string_view) {};
    TxnStringStream stream(bytes);
    try {
        doc.LoadFromStream(stream);
    } catch (const Exception& e) {
        // A DTD declaration without ">" or nesting past the limit: the tree read so far stays.
        return e.what();
    }
    return {};
}

// The error, the encoding and every node of a loaded document.
inline std::string DumpXml(const TXmlDocument& doc, const std::string& error) {
    std::string out = "error: " + error + "\nencoding " + EncodingDisplayName(doc.Encoding) + " " +
                      std::to_string(doc.CodePage) + "\n";
    for (const TXmlNode* root : doc.RootNodes()) DumpXmlNode(*root, 0, out);
    return out;
}

// One fuzz input: loads the bytes with the default settings, with every parse option on
// (messages formatted too) and with the options a large document still defers its elements
// under, then walks the tree. Where elements are deferred (every element, elements of a few
// dozen bytes, or none but those as large as the document allows), the tree must be the one
// the whole parse builds, node for node, before and after an edit builds it whole. The parser's
// own errors are expected; anything else escaping is a finding.
inline int ParseXmlInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TXmlLoadSettings cases[] = {{}, {true, true, true, true}, {true, false, true, false}};
    for (const TXmlLoadSettings& settings : cases) {
        TXmlDocument doc;
        const std::string error = LoadXml(doc, bytes, settings);
        const std::string whole = DumpXml(doc, error);
        for (const TXmlNode* root : doc.RootNodes()) {
            if (root->Parent() != nullptr) throw std::logic_error("root node with a parent");
            WalkXmlNode(*root, 0);
        }
        if (TXmlNode* element = doc.FirstRootElement()) {
            TxnNodeRefs found;
            element->FindNodes(element->GetNameUtf8(), found);
            TXmlNode::CollectChildrenByName(element, "row", &found);
        }
        for (const uint64_t elementSize : {uint64_t{0}, uint64_t{40}, UINT64_MAX}) {
            TXmlLoadSettings deferring = settings;
            deferring.deferFrom = 0;
            deferring.elementSize = elementSize;
            TXmlDocument deferred;
            const std::string deferredError = LoadXml(deferred, bytes, deferring);
            if (DumpXml(deferred, deferredError) != whole) throw std::logic_error("a deferred load differs:\n" + whole);
            for (const TXmlNode* root : deferred.RootNodes()) WalkXmlNode(*root, 0);
            // An edit builds the whole tree, which is still the same.
            if (TXmlNode* element = deferred.FirstRootElement()) {
                element->SetSourcePosition(element->SourcePosition());
                if (DumpXml(deferred, deferredError) != whole)
                    throw std::logic_error("a deferred load built whole differs:\n" + whole);
            }
        }
    }
    return 0;
}

}  // namespace qm::fuzz
