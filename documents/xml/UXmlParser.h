#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "documents/xml/UXmlDocument.h"
#include "documents/xml/UXmlEncoding.h"
#include "documents/xml/UXmlNodes.h"
#include "documents/xml/UXmlStreams.h"

namespace qm {

// Thrown inside a deferred load when the document element does not parse into whole elements:
// the load starts again and builds the whole tree.
struct TxnRestart {};

// The name of the element whose name starts at position, as the parser reads it.
std::string_view XmlElementNameAt(std::string_view text, std::size_t position);

// Turns a byte stream into the tree of a document. Reads the stream in chunks, detects the
// encoding and decodes everything into one UTF-8 buffer; each node class parses its own
// syntax from it. Positions count bytes of the decoded text, lines count line feeds from 0.
class TxnXmlParser : public TxnDebugPersistent {
public:
    TxnXmlParser(TxnStream& source, int32_t chunkSize, TXmlDocument& document);
    // Parses text already decoded (a deferred document's), from position, into pool's memory
    // and string table; no events and no messages.
    TxnXmlParser(std::string_view text, uint64_t position, TXmlDocument& document, TxnNodePool& pool,
                 bool keepWhiteSpace);
    ~TxnXmlParser() override;

    // The decoded text is kept whole (about size bytes) instead of being dropped as parsing goes on.
    void KeepText(std::size_t size);
    // The text read, and its size; the parser keeps none.
    TxnTextBuffer TakeText(std::size_t& size);
    // After DetectEncoding: the room of a kept text that needs no decoding is faulted in on
    // another thread while the reads fill it (TxnTextBuffer::Prefault).
    void PrefaultText();
    // A NUL byte was decoded into the kept text.
    bool SawNul() const { return sawNul_; }
    // The document element's children, and the children of every element larger than
    // elementSize below it, are kept in tree as their places in the text: each is parsed with
    // its sub-tree to check it and to find where it ends, then dropped. Needs KeepText. Throws
    // TxnRestart when an element does not end where its own end tag is.
    void DeferElements(TxnDeferredTree& tree, uint64_t elementSize);
    TXmlDocument* Document() const final { return document_; }

    // The byte-order-mark step; run first.
    void DetectEncoding();
    // The root level of the document.
    void ParseDocument();

    // Bytes left in the buffer, reading chunks while none are.
    int64_t EnsureData();
    // The next byte, consumed; 0 at the end of the stream.
    char NextChar() {
        if (readIndex_ >= decodedLength_ && EnsureData() <= 0) return 0;
        return decoded_[readIndex_++];
    }
    void MoveBack() {
        if (readIndex_ > 0) --readIndex_;
    }
    // Consumes blanks (into blanks when given) and answers the first other byte, consumed; 0 at the end.
    char SkipBlanks(std::string* blanks = nullptr);
    // The text up to the byte, which is consumed; the text read so far at the end of the stream.
    // Views live until the next read.
    std::string_view ReadStringUntilChar(char stop);
    // The text up to the terminator, which is consumed; empty (with a warning) at the end.
    std::string_view ReadStringUntilString(std::string_view terminator);
    // The text up to the first name end, not consumed; empty (with a warning) at the end.
    std::string_view ReadName();
    // Consumes the text when the next bytes match it, folding A to Z.
    bool CheckString(std::string_view text);
    // After "<": the type of the tag.
    TXmlElementType ReadOpenTag();
    // The last byte consumed (the next one when none is).
    char LastChar() { return readIndex_ > 0 ? decoded_[readIndex_ - 1] : NextChar(); }
    // Drops the decoded text before the most recent chunk, unless it is kept.
    void Flush() {
        if (readIndex_ > decodedStart_ && decodedStart_ > 0 && !keepText_) Compact();
    }
    // Consumes blanks and the "<" after them when both are at hand; otherwise consumes nothing.
    bool SkipBlankText();
    void SetCodePage(int32_t codePage);

    int64_t Position() const { return basePosition_ + static_cast<int64_t>(readIndex_); }
    // For a text given whole: parsing goes on at position.
    void MoveTo(uint64_t position) {
        readIndex_ = static_cast<std::size_t>(std::min<uint64_t>(position, decodedLength_));
    }
    int64_t LineNumber() const;
    bool EndOfStream() const { return endOfStream_; }
    // The stream has ended and every decoded byte is consumed.
    bool AtEnd() const { return endOfStream_ && readIndex_ >= decodedLength_; }
    TXmlStreamEncoding Encoding = TXmlStreamEncoding::Utf8;
    int32_t CodePage() const { return codePage_; }
    const TBomInfo& ByteOrderMark() const { return byteOrderMark_; }

    // Debug output of the node classes while they parse.
    bool DebugOn() const { return debugOn_; }
    // Node events and progress go to the document.
    bool Events() const { return !quiet_; }
    // The document's setting, or the one the load had when parsing a deferred element again.
    bool KeepWhiteSpace() const { return keepWhiteSpace_; }
    // Parsing elements only to check them and find their ends: their values are not stored.
    bool Checking() const { return checking_ > 0; }
    // An element child of parent (a container holding places, or an element being checked),
    // whose name starts at the current position: checked and recorded as a place, or taken
    // from what a check found; the parser continues after it.
    void DeferChild(TxnElement& parent);
    void Debug(TxnDebugLevel level, std::string_view text) const {
        TxnDebugPersistent::DebugOut(level, text);
    }
    // The string-table Id of an element or attribute name; names repeat, so a small cache
    // answers most of them without hashing.
    uint32_t NameId(std::string_view name);
    // Nesting of the element being parsed; raises past the document's limit.
    void EnterElement() {
        if (++depth_ > TXmlDocument::MaxDepth) TooDeep();
    }
    void LeaveElement() { --depth_; }

    // A new node in the memory being parsed into.
    template <class T>
    TXmlNodePtrOf<T> Create() {
        return NewNodeIn<T>(*pool_, document_);
    }
    // The same by element type; nil for types without a node class.
    TXmlNodePtr CreateOf(TXmlElementType type) { return NewXmlNodeIn(type, *pool_, document_); }
    // The Id of a value, now; 0 while checking.
    void StoreValue(std::string_view text, uint32_t& target) {
        target = checking_ ? 0 : InKeptText(text) ? strings_->AddInText(text, decoded_) : strings_->AddString(text);
    }
    // The Id of a value read from the buffer, written to target. Without node handlers it is
    // written a little later (before the buffer changes and after each root-level node), since
    // nothing reads it in between.
    void SetStringId(std::string_view text, uint32_t& target) {
        if (checking_)
            target = 0;
        else if (InKeptText(text))
            target = strings_->AddInText(text, decoded_);
        else if (deferIds_)
            strings_->AddStringLater(text, &target);
        else
            target = strings_->AddString(text);
    }
    // Writes the Ids that SetStringId still holds back.
    void SettleIds() { strings_->Settle(); }
    // The text of an Id.
    std::string_view StringOf(uint32_t id) { return strings_->GetString(id); }
    // Consumes the byte when it comes next.
    bool SkipIf(char c) {
        if (readIndex_ >= decodedLength_ || decoded_[readIndex_] != c) return false;
        ++readIndex_;
        return true;
    }
    // Consumes the name and ">" when they come next, as in most end tags.
    bool SkipEndTagOf(std::string_view name) {
        const std::size_t n = name.size();
        if (decodedLength_ - readIndex_ <= n) return false;
        const char* at = decoded_ + readIndex_;
        if (at[n] != '>' || !XmlSameBytes(at, name.data(), n)) return false;
        readIndex_ += n + 1;
        return true;
    }

private:
    struct CachedName {
        uint64_t word = 0;           // the first bytes, as NameId loads them
        const char* text = nullptr;  // the table's own bytes
        uint32_t length = 0;
        uint32_t id = 0;
    };
    // The same operations once the buffer's end is reached.
    char SkipBlanksSlow(std::string* blanks);
    std::string_view ReadStringUntilCharSlow(char stop, std::size_t start);
    std::string_view ReadNameSlow(std::size_t start);
    TXmlElementType ReadOpenTagSlow();
    uint32_t NameIdSlow(std::string_view name, uint64_t word, CachedName& slot);
    [[noreturn]] void TooDeep();
    void Compact();
    // A long value of a text that is kept whole: the string table refers to it there.
    bool InKeptText(std::string_view text) const {
        const auto at = reinterpret_cast<uintptr_t>(text.data()), begin = reinterpret_cast<uintptr_t>(decoded_);
        return text.size() > TxnStringTable::LongString && keepText_ && at >= begin &&
               at + text.size() <= begin + decodedLength_;
    }
    // Where an element child ends: its span and, for one too large to parse again, its node.
    struct TSpan {
        uint64_t start;
        uint64_t end;
        TXmlNode* large;
        uint32_t nameId;  // in the document's string table; 0 when unknown
    };
    // Parses the element whose name starts at start with its sub-tree, for its end only.
    TSpan CheckChild(uint64_t start);
    // A large element, checked: its own nodes parsed again for real into the document's memory,
    // its element children taken from children.
    TXmlNode* BuildLarge(uint64_t start, uint64_t end, const std::vector<TSpan>& children);
    // Reads and decodes one more chunk; false when the read brought nothing.
    bool ReadChunk();
    // The stream's bytes are the decoded text as they stand.
    bool PassesThrough() const;
    // Decodes raw_ into the decoded buffer at decodedStart_.
    void Decode();
    void ReserveDecoded(std::size_t size);

    TXmlDocument* document_;
    TxnStream* source_;  // nil for text already decoded
    int32_t chunkSize_;
    std::vector<char> raw_;        // bytes of the most recent chunk
    std::size_t rawCount_ = 0;     // valid bytes in raw_
    std::vector<char> carry_;      // bytes of the chunk before, not decodable yet
    char* decoded_ = nullptr;      // decoded UTF-8 text
    TxnTextBuffer decodedBuffer_;  // its memory, unless the text was given
    std::size_t decodedStart_ = 0;
    std::size_t decodedLength_ = 0;
    std::size_t readIndex_ = 0;
    int64_t basePosition_ = 0;
    int64_t baseLine_ = 0;
    int32_t codePage_ = 0;
    TBomInfo byteOrderMark_{};
    std::unique_ptr<TAnsiDecoder> ansi_;
    bool endOfStream_ = false;
    bool decodeNothing_ = false;
    bool normaliseLineEnds_ = true;
    bool rawInDecoded_ = false;        // the most recent chunk was read straight into the decoded text
    bool pendingCr_ = false;           // a CR held back from the end of the last chunk
    bool pendingCrBeforeRaw_ = false;  // the same, as it stood before the most recent chunk
    bool debugOn_;
    bool deferIds_;
    bool quiet_ = false;
    bool keepWhiteSpace_;
    bool keepText_ = false;
    bool sawNul_ = false;
    int32_t depth_ = 0;
    std::size_t readSize_ = 0;  // size of the next read after the first chunk
    TxnStringTable* strings_;
    TxnNodePool* pool_;
    CachedName names_[64];

    // Deferred parsing.
    TxnDeferredTree* tree_ = nullptr;
    uint64_t largeElement_ = 0;
    int32_t checking_ = 0;                      // depth of the elements being checked
    std::vector<std::vector<TSpan>> frames_;    // the element children of each
    std::unique_ptr<TxnNodePool> scratch_;      // memory of the nodes made while checking
    TxnNodePool* keptPool_ = nullptr;           // pool_ outside them
    const std::vector<TSpan>* known_ = nullptr;  // the children found by a check, when parsing again
    std::size_t nextKnown_ = 0;
};

}  // namespace qm
