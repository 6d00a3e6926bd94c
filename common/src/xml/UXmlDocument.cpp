/*
 * Manages the life of an XML document: it sets up defaults, builds an initial tree, replaces the
 * tree from a stream and answers queries on the root level. Loading drops the old nodes and
 * strings first, then lets a TxnXmlParser fill this document, and takes over the encoding details
 * once parsing succeeds. Nodes refer to the document's node pool and string table, so the tree is
 * always dropped before the table is cleared.
 */
#include "common/src/xml/UXmlDocument.h"

#include <algorithm>

#include "common/src/xml/UXmlParser.h"

namespace qm {

namespace {

constexpr int32_t kParserChunkSize = 256;

TXmlNodePtr NewAttribute(TXmlDocument* document, std::string_view name, std::string_view value) {
    auto attribute = NewNode<TxnAttribute>(document);
    attribute->SetNameUtf8(name);
    attribute->SetValueUtf8(value);
    return attribute;
}

}  // namespace

// The default document has no declaration but does have one unnamed root element.
TXmlDocument::TXmlDocument(TxnDebugComponent* owner) : TXmlDocument(false, true, owner) {}

TXmlDocument::TXmlDocument(bool withDeclaration, bool withRootElement, TxnDebugComponent* owner)
    : TxnDebugComponent(owner), nodePool_(this), stringTable_(std::make_unique<TxnStringTable>(owner)) {
    ResetDefaults();
    // Set here and not in ResetDefaults, so a later reset leaves the caller's choice alone.
    RepairEndTags = false;
    if (withDeclaration) {
        auto declaration = NewNode<TxnDeclaration>(this);
        declaration->NodeAdd(NewAttribute(this, "version", "1.0"));
        declaration->NodeAdd(NewAttribute(this, "encoding", "UTF-8"));
        rootNodes_.Add(std::move(declaration));
    }
    if (withRootElement) rootNodes_.Add(NewNode<TxnElement>(this));
}

TXmlDocument::~TXmlDocument() {
    DropTree();
}

// The root list and both lookup structures are emptied before the pool releases its memory, so
// none of them is left holding a released node. The flag is cleared only after it has chosen how
// the list is emptied.
void TXmlDocument::DropTree() {
    if (foreignNodes_)
        rootNodes_.Clear();
    else
        rootNodes_.Abandon();
    foreignNodes_ = false;
    childIndexes_.clear();
    valueNodes_.clear();
    nodePool_.Release();
}

void TXmlDocument::ResetDefaults() {
    DropTree();
    stringTable_->Clear();
    DropCommentsOnParse = false;
    LineEndStyle = 1;
    KeepWhiteSpace = false;
    OutputLayout = 0;
    IndentText.assign(1, '\t');
    ShortCloseText.assign({'/', '>'});
    ClosingStyleOverride = 2;
    FloatSignificantDigits = 6;
    FloatExponentAllowed = true;
    UseLocalTimeBias = false;
    WriteDefaultValues = true;
    Encoding = TXmlStreamEncoding::Utf8;
}

void TXmlDocument::LoadFromFile(const std::string& fileName) {
    TxnFileStream file(fileName);
    LoadFromStream(file);
}

void TXmlDocument::LoadFromStream(TxnStream& stream) {
    DropTree();
    stringTable_->Clear();
    // Room for the strings of a typical document of this size, so the table rarely regrows.
    const int64_t left = stream.Size() - stream.Position();
    // Estimates one string per 64 bytes left: 120,000,000 bytes reserve 1,875,000 entries. The cap
    // of 4,194,304 is reached at 256 MiB, which bounds the memory taken up front for huge streams.
    if (left > 0) stringTable_->Reserve(static_cast<std::size_t>(std::min<int64_t>(left / 64, 1 << 22)));
    TxnXmlParser parser(stream, kParserChunkSize, *this);
    parser.DetectEncoding();
    try {
        parser.ParseDocument();
    } catch (...) {
        parser.SettleIds();  // the nodes read so far keep their values
        throw;
    }
    // Reached only after a complete parse; when parsing throws, these three properties keep their
    // earlier values.
    Encoding = parser.Encoding;
    CodePage = parser.CodePage();
    ByteOrderMark = parser.ByteOrderMark();
    if (OnStreamProgress) OnStreamProgress(*this, stream.Size());
}

TXmlNode* TXmlDocument::FirstRootElement() const {
    return rootNodes_.FindFirstOfType(TXmlElementType::Element);
}

int32_t TXmlDocument::RootContainerCount() const {
    int32_t count = 0;
    for (TXmlNode* n : rootNodes_)
        if (n->AsContainer()) ++count;
    return count;
}

// The index is zero-based and is decremented only for containers, so other nodes don't use one up.
// With a non-container followed by two containers, index 1 gives the third node; an index past the
// last gives null.
TXmlNode* TXmlDocument::GetRootContainers(int64_t index) const {
    if (index < 0) return nullptr;
    for (TXmlNode* n : rootNodes_)
        if (n->AsContainer() && index-- == 0) return n;
    return nullptr;
}

}  // namespace qm
