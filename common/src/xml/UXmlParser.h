#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/src/xml/UXmlDocument.h"
#include "common/src/xml/UXmlEncoding.h"
#include "common/src/xml/UXmlNodes.h"
#include "common/src/xml/UXmlStreams.h"

namespace qm {

// Turns a byte stream into the tree of a document. Reads the stream in chunks, detects the
// encoding and decodes everything into one UTF-8 buffer; each node class parses its own
// syntax from it. Positions count bytes of the decoded text, lines count line feeds from 0.
class TxnXmlParser : public TxnDebugPersistent {
public:
    TxnXmlParser(TxnStream& source, int32_t chunkSize, TXmlDocument& document);
    ~TxnXmlParser() override;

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
    // Drops the decoded text before the most recent chunk.
    void Flush() {
        if (readIndex_ > decodedStart_ && decodedStart_ > 0) Compact();
    }
    // Consumes blanks and the "<" after them when both are at hand; otherwise consumes nothing.
    bool SkipBlankText();
    void SetCodePage(int32_t codePage);

    int64_t Position() const { return basePosition_ + static_cast<int64_t>(readIndex_); }
    int64_t LineNumber() const;
    bool EndOfStream() const { return endOfStream_; }
    // The stream has ended and every decoded byte is consumed.
    bool AtEnd() const { return endOfStream_ && readIndex_ >= decodedLength_; }
    TXmlStreamEncoding Encoding = TXmlStreamEncoding::Utf8;
    int32_t CodePage() const { return codePage_; }
    const TBomInfo& ByteOrderMark() const { return byteOrderMark_; }

    // Debug output of the node classes while they parse.
    bool DebugOn() const { return debugOn_; }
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

private:
    [[noreturn]] void TooDeep();
    void Compact();
    // Reads and decodes one more chunk; false when the read brought nothing.
    bool ReadChunk();
    // Decodes raw_ into the decoded buffer at decodedStart_.
    void Decode();
    void ReserveDecoded(std::size_t size);

    TxnStream& source_;
    int32_t chunkSize_;
    std::vector<char> raw_;      // bytes of the most recent chunk
    std::size_t rawCount_ = 0;   // valid bytes in raw_
    std::vector<char> carry_;    // bytes of the chunk before, not decodable yet
    std::vector<char> decoded_;  // decoded UTF-8 text; its size is the capacity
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
    bool pendingCr_ = false;           // a CR held back from the end of the last chunk
    bool pendingCrBeforeRaw_ = false;  // the same, as it stood before the most recent chunk
    bool debugOn_;
    int32_t depth_ = 0;
    std::size_t readSize_ = 0;  // size of the next read after the first chunk
    struct CachedName {
        const char* text = nullptr;  // the table's own bytes
        uint32_t length = 0;
        uint32_t id = 0;
    };
    CachedName names_[64];
};

}  // namespace qm
