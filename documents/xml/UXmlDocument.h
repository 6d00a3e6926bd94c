#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "documents/xml/UXmlDebug.h"
#include "documents/xml/UXmlDeferred.h"
#include "documents/xml/UXmlEncoding.h"
#include "documents/xml/UXmlNodes.h"
#include "documents/xml/UXmlStreams.h"
#include "documents/xml/UXmlStringTable.h"
#include "documents/xml/UXmlWriter.h"

namespace qm {

// An XML document: the root-level nodes, the string table they share, and the settings
// of parsing. Malformed XML loads as far as it can be read; problems go to OnDebugMessage.
class TXmlDocument : public TxnDebugComponent {
public:
    // A document with one empty element.
    explicit TXmlDocument(TxnDebugComponent* owner = nullptr);
    // A declaration (version 1.0, encoding UTF-8) and an empty element, each when asked.
    TXmlDocument(bool withDeclaration, bool withRootElement, TxnDebugComponent* owner = nullptr);
    ~TXmlDocument() override;

    TxnNodeList& RootNodes() { return rootNodes_; }
    const TxnNodeList& RootNodes() const { return rootNodes_; }
    TxnStringTable& StringTable() { return *stringTable_; }
    // Memory of the nodes; it outlives every node of the document.
    TxnNodePool& NodePool() { return nodePool_; }
    // Called when a node made outside the pool joins the tree.
    void KeepNodeDestructors() { foreignNodes_ = true; }
    // Child indexes of the long lists, built when first asked for, dropped on change.
    std::unordered_map<const TxnContainerNode*, TxnChildIndex>& ChildIndexes() { return childIndexes_; }
    // Value nodes of the attributes that were asked for one.
    std::unordered_map<const TxnAttribute*, TXmlNodePtrOf<TxnQuotedText>>& ValueNodes() {
        return valueNodes_;
    }

    // Settings, restored by ResetDefaults.
    bool DropCommentsOnParse = false;
    uint8_t LineEndStyle = 1;  // 0 LF, 1 CR LF
    bool KeepWhiteSpace = false;
    uint8_t OutputLayout = 0;  // 0 compact, 1 readable
    std::string IndentText = "\t";
    std::string ShortCloseText = "/>";
    uint8_t ClosingStyleOverride = 2;
    int32_t FloatSignificantDigits = 6;
    bool FloatExponentAllowed = true;
    bool UseLocalTimeBias = false;
    bool WriteDefaultValues = true;
    TXmlStreamEncoding Encoding = TXmlStreamEncoding::Utf8;

    // Moves elements whose end tag is missing out to their grandparent.
    bool RepairEndTags = false;
    // Set by each load.
    int32_t CodePage = 0;
    TBomInfo ByteOrderMark{};

    std::function<void(TXmlDocument&, TXmlNode*)> OnNodeCreated;
    std::function<void(TXmlDocument&, TXmlNode*)> OnNodeParsed;
    std::function<void(TXmlDocument&, int64_t)> OnStreamProgress;

    // Empties the tree and the string table and restores every setting.
    void ResetDefaults();
    // Raises EInOutError when the file cannot be opened; the document then stays as it was.
    void LoadFromFile(const std::string& fileName);
    // Replaces the tree with the stream's content. Raises only for a DTD declaration that does
    // not end with ">" and for nesting deeper than MaxDepth. Nodes taken out of the old tree
    // must be freed or put back first.
    //
    // A stream of DeferFrom bytes or more (loaded without node events, debug handler or end-tag
    // repair) is parsed whole once, to check it and to find its elements, and its decoded text
    // kept: an element whose text is no longer than DeferredElementSize and whose parent's is is
    // kept only as its place in that text, parsed again when GetNodes asks for it, into memory of
    // its own, of which the newest are kept (TxnDeferredTree::KeptElements). Such a document
    // costs little more than its text. A node got that way stays valid while fewer than
    // KeptElements others have been parsed since; an edit anywhere in the document, or
    // BuildWholeTree, keeps every node from then on. Since reading may parse, such a document is
    // read by one thread at a time. Tests lower the sizes.
    void LoadFromStream(TxnStream& stream);
    static inline int64_t DeferFrom = int64_t{16} << 20;
    static inline uint64_t DeferredElementSize = 64 << 10;
    // Builds every node that is kept only as a place, so that every node stays valid.
    void BuildWholeTree();
    // The memory of the elements parsed again, from a deferred load on.
    TxnDeferredTree* DeferredTree() const { return deferred_.get(); }
    // The part of the tree kept as places, while there is one.
    TxnDeferredTree* Deferred() const { return deferred_ && deferred_->Lazy() ? deferred_.get() : nullptr; }
    // Called before a change of the tree: the whole tree first, unless the change is a parser's.
    void BeforeEdit() {
        if (deferred_ && !deferred_->Busy() && deferred_->Lazy()) BuildWholeTree();
    }
    // Bytes held by the tree's nodes, strings and kept text.
    std::size_t MemorySize() const;

    // Starts again (ResetDefaults) with a declaration (version 1.0, encoding UTF-8) and one empty element.
    void New();
    void ReadFromString(std::string_view utf8);
    // GET of an http or https URL (certificates verified), loaded as LoadFromStream does;
    // answers the bytes read. Failures are error messages to OnDebugMessage and answer 0.
    // Defined in documents/xmlurl (qm_documents_xmlurl), which alone links the HTTP client.
    int64_t LoadFromUrl(const std::string& url);
    // Writes a file beside the target and renames it into place; raises EInOutError and leaves
    // an existing file unchanged when that fails.
    void SaveToFile(const std::string& fileName);
    // The byte-order mark of Encoding (none for ansi and utf-8), then the document in that
    // encoding. Raises for an encoding it cannot write.
    void SaveToStream(TxnStream& stream);
    // The document written as UTF-8, whatever Encoding says, and that as UTF-16.
    std::string WriteToUtf8();
    std::u16string WriteToText();
    // The same through the tree's own converter (malformed sequences dropped).
    std::u16string WriteToTextByConverter();

    // The first root-level element (the document element after a load), or nil.
    TXmlNode* FirstRootElement() const;
    int32_t RootContainerCount() const;
    TXmlNode* GetRootContainers(int64_t index) const;

    // Element nesting a load accepts.
    static constexpr int32_t MaxDepth = 1000;

private:
    void WriteDocument(TxnXmlWriter& writer);
    // Frees the whole tree; with only pool nodes in it, at once. Nodes taken out of the tree
    // must be freed or put back before this.
    void DropTree();

    // Parses the stream with the elements of long lists kept as places; a text that does not
    // parse cleanly that way is parsed again whole.
    bool LoadDeferred(TxnStream& stream, int64_t size);

    TxnNodePool nodePool_;
    bool foreignNodes_ = false;
    std::unique_ptr<TxnDeferredTree> deferred_;
    std::unordered_map<const TxnContainerNode*, TxnChildIndex> childIndexes_;
    std::unordered_map<const TxnAttribute*, TXmlNodePtrOf<TxnQuotedText>> valueNodes_;
    std::unique_ptr<TxnStringTable> stringTable_;
    TxnNodeList rootNodes_;
};

}  // namespace qm
