#include "documents/xml/UXmlDocument.h"

#include <algorithm>
#include <cstring>

#include "documents/xml/UXmlParser.h"
#include "foundation/Exception.h"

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

TXmlDocument::TXmlDocument(TxnDebugComponent* owner) : TXmlDocument(false, true, owner) {}

TXmlDocument::TXmlDocument(bool withDeclaration, bool withRootElement, TxnDebugComponent* owner)
    : TxnDebugComponent(owner), nodePool_(this), stringTable_(std::make_unique<TxnStringTable>(owner)) {
    nodePool_.SetStrings(stringTable_.get());
    ResetDefaults();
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

void TXmlDocument::DropTree() {
    if (foreignNodes_)
        rootNodes_.Clear();
    else
        rootNodes_.Abandon();
    foreignNodes_ = false;
    childIndexes_.clear();
    valueNodes_.clear();
    deferred_.reset();
    nodePool_.Release();
}

void TXmlDocument::BuildWholeTree() {
    if (deferred_) deferred_->BuildWholeTree();
}

std::size_t TXmlDocument::MemorySize() const {
    std::size_t bytes = sizeof(*this) + nodePool_.Bytes() + stringTable_->Bytes();
    for (const auto& [container, index] : childIndexes_)
        bytes += (index.containers.capacity() + index.attributes.capacity()) * sizeof(int32_t) + 8 * sizeof(void*);
    return bytes + valueNodes_.size() * 8 * sizeof(void*) + (deferred_ ? deferred_->Bytes() : 0);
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
    const int64_t start = stream.Position();
    const int64_t left = stream.Size() - start;
    if (left >= DeferFrom && left > 0 && !OnNodeCreated && !OnNodeParsed && !HasDebugHandler() && !RepairEndTags) {
        if (LoadDeferred(stream, left)) return;
        // Parsed again as a whole, as any other stream: the tree, and any error, are the usual ones.
        DropTree();
        stringTable_->Clear();
        stream.Seek(start, TxnSeekOrigin::Beginning);
    }
    // Room for the strings of a typical document of this size, so the table rarely regrows.
    if (left > 0) stringTable_->Reserve(static_cast<std::size_t>(std::min<int64_t>(left / 64, 1 << 22)));
    TxnXmlParser parser(stream, kParserChunkSize, *this);
    parser.DetectEncoding();
    try {
        parser.ParseDocument();
    } catch (...) {
        parser.SettleIds();  // the nodes read so far keep their values
        throw;
    }
    Encoding = parser.Encoding;
    CodePage = parser.CodePage();
    ByteOrderMark = parser.ByteOrderMark();
    if (OnStreamProgress) OnStreamProgress(*this, stream.Size());
}

bool TXmlDocument::LoadDeferred(TxnStream& stream, int64_t size) {
    deferred_ = std::make_unique<TxnDeferredTree>(*this, KeepWhiteSpace);
    // What the load itself changes makes no whole tree.
    deferred_->SetBusy(true);
    TxnXmlParser parser(stream, kParserChunkSize, *this);
    parser.KeepText(static_cast<std::size_t>(size));
    parser.DeferElements(*deferred_, DeferredElementSize);
    parser.DetectEncoding();
    parser.PrefaultText();
    try {
        parser.ParseDocument();
    } catch (const TxnRestart&) {
        return false;  // a fault inside the document element: its tree is not the sum of its elements
    } catch (const EAbort&) {
        // The work was stopped: nothing is parsed again, and the values read so far outlive the text.
        stringTable_->CopyText();
        throw;
    } catch (const Exception&) {
        return false;  // raised again by the whole parse, with the tree read so far
    } catch (...) {
        stringTable_->CopyText();  // as for a stop
        throw;
    }
    deferred_->SetBusy(false);
    std::size_t textSize = 0;
    TxnTextBuffer text = parser.TakeText(textSize);
    // A NUL byte reads as the end of the stream once the stream has been read to its end, which
    // only the whole parse knows: an element parsed again alone could end elsewhere.
    if (parser.SawNul()) return false;
    if (deferred_->Lazy()) {
        deferred_->SetText(std::move(text), textSize);
    } else {
        stringTable_->CopyText();
        deferred_.reset();
    }
    Encoding = parser.Encoding;
    CodePage = parser.CodePage();
    ByteOrderMark = parser.ByteOrderMark();
    if (OnStreamProgress) OnStreamProgress(*this, stream.Size());
    return true;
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

TXmlNode* TXmlDocument::GetRootContainers(int64_t index) const {
    if (index < 0) return nullptr;
    for (TXmlNode* n : rootNodes_)
        if (n->AsContainer() && index-- == 0) return n;
    return nullptr;
}

}  // namespace qm
