#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "documents/xml/UXmlEncoding.h"
#include "documents/xml/UXmlStreams.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/USafeFileStream.h"

namespace qm {

class TXmlDocument;

// Writes a document's UTF-8 text to a stream in an encoding: UTF-8 as it is, UTF-16 in either
// byte order, or a legacy code page, where a character the page lacks becomes "?" with a
// warning. Passes the text on in 256-byte pieces; the last one when it is flushed or freed.
class TxnXmlWriter : public TxnBufferWriter {
public:
    static constexpr int32_t kChunkSize = 256;
    TxnXmlWriter(TXmlDocument& document, TxnStream& target, TXmlStreamEncoding encoding, int32_t codePage);
    ~TxnXmlWriter() override;
    TxnXmlWriter(const TxnXmlWriter&) = delete;
    TxnXmlWriter& operator=(const TxnXmlWriter&) = delete;

    // UTF-8 in; the converted bytes go on.
    int64_t Write(const void* buffer, int64_t count) override;
    void WriteText(std::string_view utf8) { Write(utf8.data(), static_cast<int64_t>(utf8.size())); }
    TXmlDocument& Document() const { return document_; }
    TXmlStreamEncoding Encoding() const { return encoding_; }
    // Bytes written so far, converted, counted from the writer's start.
    int64_t Written() const { return written_; }
    // Fires the document's OnStreamProgress with the bytes written so far.
    void Progress() const;

private:
    void WriteCodePage(std::string_view utf8);

    TXmlDocument& document_;
    TXmlStreamEncoding encoding_;
    int32_t codePage_;
    std::unique_ptr<UCharsetUtil::TCodeConverter> converter_;  // from UTF-8 to the code page
    std::string buffer_;         // converted text, kept at the largest size a write needed
    int64_t written_ = 0;
};

// The stream a document is saved through into the foundation's atomic file write, which the
// caller commits; failed writes raise EInOutError.
class TxnFileWriteStream : public TxnStream {
public:
    explicit TxnFileWriteStream(TSafeFileStream& file) : file_(file) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Only where the stream stands (its end) is known: it writes forward.
    int64_t Seek(int64_t offset, TxnSeekOrigin origin) override;
    int64_t Size() override;

private:
    TSafeFileStream& file_;
};

}  // namespace qm
