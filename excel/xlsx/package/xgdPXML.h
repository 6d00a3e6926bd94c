#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/xlsx/package/xgdPXMLUtils.h"

namespace qm {

// Reads the content of one element in place of the reader's events, where one element holds
// nearly all of a part's bytes (a sheet's cells). After every event the reader asks Wants; while
// it answers true, Take is handed the unread bytes from the reader's position (always at a '<'
// or in text between constructs) and consumes whole constructs from their front. What it takes
// must leave the objects as the events would have; what it leaves goes on through the events.
class TXgdContentReader {
public:
    virtual ~TXgdContentReader() = default;
    virtual bool Wants() = 0;
    // Returns the bytes consumed. Sets `more` when the next construct does not end within the
    // bytes (it is handed the same bytes and more next time; with `eof` there are no more, and a
    // reader that asked for more is handed them once with `eof`), or `done` to hand the rest back
    // to the events. The bytes consumed may be changed in place.
    virtual std::size_t Take(char* bytes, std::size_t size, bool eof, bool& more, bool& done) = 0;
};

// The one streaming XML reader of the workbook engine. It reads UTF-8 XML from a stream into
// one reused buffer and raises an event per start tag, end tag, processing instruction and
// comment; subclasses build objects from the events. Names, texts and values are byte ranges
// of the buffer, valid while the event runs, and are decoded in place on request.
//
// It reads what spreadsheet packages hold: elements, quoted attributes, text with the five
// predefined entities and numeric character references, CDATA sections (delivered as text),
// comments, processing instructions and the XML declaration; a DOCTYPE is skipped. A prefix is
// split off a name, never resolved.
class TXgdReadXML {
public:
    static constexpr std::size_t ChunkSize = 32768;
    // A part starts in a small buffer; one that does not fit it moves to the full size.
    static constexpr std::size_t InitialBufferSize = 4096;
    static constexpr std::size_t BufferSize = 65536;
    // No single tag with its text may need more memory than this.
    static constexpr std::size_t MaxConstructSize = 256u << 20;

    TXgdReadXML();
    virtual ~TXgdReadXML();
    TXgdReadXML(const TXgdReadXML&) = delete;
    TXgdReadXML& operator=(const TXgdReadXML&) = delete;

    // Set by a handler to end the parse after the current tag; Reset clears it.
    bool Stop = false;
    // Asked after every event whether it reads on in place of the events; nullptr for none.
    TXgdContentReader* Content = nullptr;
    // The decoded attributes of the current start tag; kept until the next one.
    TXgdXMLAttributeList Attributes;

    virtual void Reset() { Stop = false; }
    // Parses from the stream's position; returns the bytes read from it. Raises
    // "Unexcpected end of file in XML", `Syntax error in XML: can not find "<"` and
    // `Unsupported encoding of xml: "<name>". Must be utf-8`; handlers' exceptions pass through.
    virtual int64_t Parse(TStream& stream);
    // The same events for looser markup: attributes after LF, CR or blanks only, blanks around
    // '=', unquoted values (up to LF, CR, blank or '>'), '/' right after a value, '<!' constructs
    // that end at the first '>' not preceded by '-', and leading LF and CR bytes of texts dropped.
    virtual int64_t ParseRelaxed(TStream& stream);

    // The base checks the encoding of the XML declaration.
    virtual void OnProcessingInstruction();
    // Every start tag and empty-element tag.
    virtual void OnBeginTag() {}
    // Every end tag, and right after OnBeginTag of an empty-element tag.
    virtual void OnEndTag() {}
    virtual void OnComment() {}

    // The tag of the current event, as written.
    std::string_view GetQualifiedTag() const { return {buf_.get() + nameStart_, nameLen_}; }
    std::string_view GetLocalTag() const;
    std::string_view GetPrefix() const;
    bool HasPrefix() const { return colon_ != kNone; }
    // Byte sum and RS hash of the qualified name.
    int32_t GetTagHashSum() const { return XgdByteHashSum(GetQualifiedTag()); }
    int32_t GetTagHashRS() const { return XgdByteHashRS(GetQualifiedTag()); }
    bool TagStartsWithC() const { return FirstLocalByte() == 'c'; }
    bool TagStartsWithV() const { return FirstLocalByte() == 'v'; }
    bool TagEquals(std::string_view name) const { return GetLocalTag() == name; }
    // The undecoded value of the first raw attribute of the current tag with exactly this name
    // ('' when there is none); used for the XML declaration.
    std::string GetRawAttributeValue(std::string_view name) const;

    // The text after the current tag's (or comment's) '>' up to the next tag, decoded; ''
    // without text.
    std::string_view GetText();
    bool HasText() const { return textEnd_ > textStart_; }
    // The current start tag is an empty-element tag ('<a/>'): its text, if any, follows it.
    bool IsEmptyTag() const { return kind_ == TKind::Start && empty_; }
    // The text of the current comment, as written.
    std::string_view GetComment() const { return {buf_.get() + commentStart_, commentLen_}; }

private:
    enum class TScan { Complete, Incomplete };
    enum class TKind { Start, End, Instruction, Comment, Skip };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    char FirstLocalByte() const;
    // Reads at the end of the buffer after moving [keepFrom, end) to its start, growing it when
    // that fills it; false at the end of the stream.
    bool Refill(std::size_t keepFrom);
    // Moves pos_ to the next '<', dropping what lies before it; false at the end of the stream.
    bool SkipToTag();
    // Scans the construct at pos_ ('<') without raising events.
    TScan Scan();
    TScan ScanTag(std::size_t i);
    TScan ScanText(std::size_t i);
    TScan ScanBang();
    // The attributes of a tag in relaxed markup, from the first byte after its name.
    TScan ScanAttributesRelaxed(std::size_t& i);
    // The end of a '<!' construct in relaxed markup: '-->' or the first '>' not after '-'.
    std::size_t RelaxedBangEnd(std::size_t from) const;
    void RecordAttribute(std::size_t nameStart, std::size_t eq, std::size_t quote, std::size_t close);
    // Name [nameStart, nameEnd) and value [valueStart, valueEnd).
    void RecordRaw(std::size_t nameStart, std::size_t nameEnd, std::size_t valueStart, std::size_t valueEnd);
    int64_t ParseStream(TStream& stream);
    void RaiseEvents();
    // Hands the bytes to Content for as long as it takes them.
    void TakeContent();
    [[noreturn]] static void UnexpectedEnd();

    TStream* stream_ = nullptr;
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = 0;
    bool lastReadFilled_ = false;  // the last read took all the room it asked for: more may follow
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool relaxed_ = false;
    int64_t consumed_ = 0;

    // The current construct.
    TKind kind_ = TKind::Skip;
    std::size_t next_ = 0;
    std::size_t nameStart_ = 0;
    std::size_t nameLen_ = 0;
    std::size_t colon_ = kNone;  // offset of the last ':' in the name
    bool empty_ = false;
    int32_t rawCount_ = 0;
    std::size_t textStart_ = 0;
    std::size_t textEnd_ = 0;
    bool textCdata_ = false;
    bool textDecoded_ = false;
    std::string_view text_;
    std::string textFallback_;
    std::size_t commentStart_ = 0;
    std::size_t commentLen_ = 0;
};

// The names of the open elements of a writer.
class TXgdStrStack {
public:
    void Push(std::string_view name) { items_.emplace_back(name); }
    // Raises "Empty stack".
    std::string Pop();
    // The innermost name, and its removal without a copy (Top raises "Empty stack").
    const std::string& Top() const;
    void Drop() { items_.pop_back(); }
    std::size_t Count() const { return items_.size(); }

private:
    std::vector<std::string> items_;
};

// Writes the XML parts of the package tag by tag. Attributes gather in a buffer that the next
// tag write consumes; tags, markup and element text go straight to the output. Every line ends
// in CR alone and every attribute is followed by one blank. A tag or attribute name that is
// not an XML name raises `Invalid XML name "<name>"`. Output is buffered and handed to
// the stream whenever no element is open (a part is complete), when the buffer fills, and on
// Flush.
class TXgdWriteXML {
public:
    static constexpr std::size_t AttributeBufferSize = 65535;
    static constexpr std::size_t AttributeLimit = 32767;
    static constexpr std::size_t OutputBufferSize = 65536;

    TXgdWriteXML();
    ~TXgdWriteXML() = default;
    TXgdWriteXML(const TXgdWriteXML&) = delete;
    TXgdWriteXML& operator=(const TXgdWriteXML&) = delete;

    // Pending element text: written by WriteSimpleTag or EndTag, then cleared.
    std::string Text;
    // Texts and attribute values are in their escaped form already: a literal _xHHHH_ in them
    // is written as it stands (characters XML cannot carry are still escaped).
    bool KeepLiteralEscapes = false;
    // CR in element text is written as _x000D_ (spreadsheet text, where readers must get it back).
    bool EscapeCR = false;

    // Binds the stream (dropping whatever an unfinished document left) and writes the
    // declaration line.
    void BeginDocument(TStream& stream);
    void AddAttribute(std::string_view name, std::string_view value);
    // Ready-made attribute text, appended as it stands (namespace declarations of a root).
    void AddRawAttributes(std::string_view text);
    void BeginTag(std::string_view name);
    // Writes Text (after the children), then the end tag of the innermost open element;
    // raises "Empty stack" when none is open.
    void EndTag();
    void WriteSimpleTag(std::string_view name);
    void WriteTextTag(std::string_view name, std::string_view value);
    // '<name/>'; the attribute buffer and Text stay as they are.
    void WriteEmptyTag(std::string_view name);
    void WriteDeclaration();
    void WriteStr(std::string_view text);
    void WriteBuffer(const void* bytes, std::size_t count);
    // Attribute buffer appends; both raise "Write XML buffer owerflow" at the limit.
    void AppendRaw(std::string_view text);
    void AppendEscaped(std::string_view text);
    // Hands the buffered output to the stream.
    void Flush();
    // Open elements.
    std::size_t Depth() const { return stack_.Count(); }

private:
    void Out(std::string_view bytes) {
        if (out_.size() + bytes.size() > OutputBufferSize)
            Spill(bytes);
        else
            out_ += bytes;
    }
    // Makes room by handing the buffer to the stream; a piece larger than the buffer goes
    // straight after it.
    void Spill(std::string_view bytes);
    void OutEscaped(std::string_view text);
    // '<name' and the attributes; the buffer is emptied.
    void OpenTag(std::string_view name);
    void CloseTag(std::string_view name);
    // Flushes a complete part or a full buffer.
    void Settle();

    TStream* stream_ = nullptr;
    std::string attributes_;
    std::string out_;  // grows with what is written, up to OutputBufferSize
    std::string scratch_;  // escaped text on its way out
    TXgdStrStack stack_;
};

}  // namespace qm
