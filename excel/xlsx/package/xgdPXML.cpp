/*
 * Reads XML from a stream as a series of events and writes XML to a stream through a buffer. The
 * reader looks for the next '<', scans one complete construct into offsets within its buffer,
 * raises the matching event and moves on; if the construct is cut off, it loads more bytes and
 * scans again from the start. Handlers read names, attributes and text through those offsets, so
 * what they see belongs to the current event. The writer collects attributes first, and the next
 * tag opened takes them. A stack of open names tells it what to close and when the output can go
 * to the stream.
 */
#include "excel/xlsx/package/xgdPXML.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A byte that may be a one-byte element name: '<v>' and '</v>' take the short road.
inline bool IsShortName(char c) {
    return !IsSpace(c) && c != '/' && c != '>' && c != '<' && c != '!' && c != '?' && c != '=' && c != '"' &&
           c != '\'';
}

// Tag and attribute names are written as they stand, so one that is not an XML name would
// make the part unreadable.
void CheckName(std::string_view name) {
    // The general test runs only for names that the ASCII test refuses.
    if (!XgdIsAsciiXmlName(name) && !XgdIsXmlName(name)) throw Exception("Invalid XML name \"" + std::string(name) + "\"");
}

// The next c in [from, end), or end: short distances (a value, a cell's text) without the cost
// of a call, long ones through memchr.
inline std::size_t FindByte(const char* buf, std::size_t from, std::size_t end, char c) {
    const std::size_t quick = std::min(end, from + 16);
    for (std::size_t i = from; i < quick; ++i)
        if (buf[i] == c) return i;
    // The short loop has then covered the whole range. Returning end means "not found", which the
    // callers test with >= end.
    if (quick >= end) return end;
    const void* hit = std::memchr(buf + quick, c, end - quick);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buf) : end;
}

// What a byte means inside a tag: one table look-up per byte instead of a chain of compares.
enum : std::uint8_t { kPlain = 0, kSpace = 1, kClose = 2, kSlash = 3, kQuestion = 4, kColon = 5, kQuote = 6, kEquals = 7 };
constexpr std::array<std::uint8_t, 256> kTagBytes = [] {
    // Bytes not listed stay 0, which is kPlain, so a '<' inside a tag has no special meaning.
    std::array<std::uint8_t, 256> t{};
    t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
    t['>'] = kClose;
    t['/'] = kSlash;
    t['?'] = kQuestion;
    t[':'] = kColon;
    t['"'] = t['\''] = kQuote;
    t['='] = kEquals;
    return t;
}();

inline std::uint8_t TagByte(char c) {
    // The cast keeps bytes above 0x7F from becoming negative indexes.
    return kTagBytes[static_cast<unsigned char>(c)];
}

std::size_t Find(const char* buf, std::size_t from, std::size_t end, std::string_view what) {
    // Without this test end - from could wrap round to a huge length. A hit is returned as a
    // position in buf, not relative to from.
    if (from >= end) return std::string_view::npos;
    const std::size_t i = std::string_view(buf + from, end - from).find(what);
    return i == std::string_view::npos ? i : from + i;
}

}  // namespace

// ---- reader ----

TXgdReadXML::TXgdReadXML() = default;

TXgdReadXML::~TXgdReadXML() = default;

void TXgdReadXML::UnexpectedEnd() {
    throw Exception("Unexcpected end of file in XML");
}

std::string_view TXgdReadXML::GetLocalTag() const {
    const std::string_view name = GetQualifiedTag();
    // colon_ counts from the start of the name. For "a:b:c" it is 3, the last colon, so the local
    // name is "c" and the prefix "a:b".
    return colon_ == kNone ? name : name.substr(colon_ + 1);
}

std::string_view TXgdReadXML::GetPrefix() const {
    return colon_ == kNone ? std::string_view() : GetQualifiedTag().substr(0, colon_);
}

char TXgdReadXML::FirstLocalByte() const {
    const std::string_view local = GetLocalTag();
    return local.empty() ? '\0' : local.front();
}

std::string TXgdReadXML::GetRawAttributeValue(std::string_view name) const {
    const TXgdXmlAttributeArray& raw = Attributes.Records();
    // RaiseEvents sets rawCount_ to 0 before OnBeginTag, so this finds nothing there; it serves
    // processing instructions. The value comes back as written, without decoding.
    for (int32_t i = 0; i < rawCount_; ++i) {
        const TXgdXmlAttribute& a = raw[static_cast<std::size_t>(i)];
        // NameEnd and ValueEnd name the last byte, hence the + 1. An empty value has ValueEnd one
        // below ValueStart and gives length 0.
        const std::string_view n(buf_.get() + a.NameStart, static_cast<std::size_t>(a.NameEnd - a.NameStart + 1));
        if (n == name)
            return std::string(buf_.get() + a.ValueStart, static_cast<std::size_t>(a.ValueEnd - a.ValueStart + 1));
    }
    return {};
}

std::string_view TXgdReadXML::GetText() {
    if (!HasText()) return {};
    if (!textDecoded_) {
        // Decoding waits for the first request, and the result is kept until Scan clears
        // textDecoded_. Text that no handler asks for is never decoded.
        text_ = XgdDecodeText(buf_.get() + textStart_, textEnd_ - textStart_, textCdata_, textFallback_);
        textDecoded_ = true;
    }
    return text_;
}

void TXgdReadXML::OnProcessingInstruction() {
    if (!TagEquals("xml")) return;
    // A declaration without an encoding passes. The comparison ignores case, so "UTF-8" passes
    // too.
    const std::string encoding = GetRawAttributeValue("encoding");
    if (!encoding.empty() && UUtf8::AsciiLower(encoding) != "utf-8")
        throw Exception("Unsupported encoding of xml: \"" + encoding + "\". Must be utf-8");
}

bool TXgdReadXML::Refill(std::size_t keepFrom) {
    if (eof_) return false;
    // Bytes before keepFrom are given up and the rest moves to the front, with pos_ moved to
    // match. Offsets from an unfinished scan are stale after this, so the caller has to scan
    // again.
    if (keepFrom > 0) {
        std::memmove(buf_.get(), buf_.get() + keepFrom, end_ - keepFrom);
        end_ -= keepFrom;
        pos_ -= std::min(pos_, keepFrom);
    }
    // The buffer grows when it is full, or when it still has its small first size and the last
    // read filled all the room offered, a sign that more is to come.
    if (end_ == cap_ || (cap_ < BufferSize && lastReadFilled_)) {
        if (cap_ >= MaxConstructSize)
            throw Exception("XML tag or text longer than " + std::to_string(MaxConstructSize) + " bytes");
        // The first growth goes straight to BufferSize; later ones double the size up to
        // MaxConstructSize.
        const std::size_t cap = cap_ < BufferSize ? BufferSize : std::min(cap_ * 2, MaxConstructSize);
        auto grown = std::make_unique_for_overwrite<char[]>(cap);
        std::memcpy(grown.get(), buf_.get(), end_);
        buf_ = std::move(grown);
        cap_ = cap;
    }
    const std::size_t room = std::min(cap_ - end_, std::max(ChunkSize, cap_ / 2));
    const int64_t n = stream_->Read(buf_.get() + end_, static_cast<int64_t>(room));
    lastReadFilled_ = n == static_cast<int64_t>(room);
    // Zero or less counts as the end of the stream. eof_ then stays set, and further calls return
    // false without reading.
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(n);
    // Counts the bytes read, not the bytes parsed. After Stop the total can lie beyond the last
    // tag handled.
    consumed_ += n;
    return true;
}

bool TXgdReadXML::SkipToTag() {
    for (;;) {
        if (pos_ < end_) {
            const std::size_t lt = FindByte(buf_.get(), pos_, end_, '<');
            if (lt < end_) {
                pos_ = lt;
                return true;
            }
        }
        // Nothing in the buffer is needed any more, so it is emptied to give the next read its
        // full room. Text passed over here raises no event.
        pos_ = end_ = 0;
        if (!Refill(0)) return false;
    }
}

void TXgdReadXML::RecordAttribute(std::size_t nameStart, std::size_t eq, std::size_t quote, std::size_t close) {
    // Nothing may stand between the name, '=' and the quote.
    if (eq <= nameStart || eq + 1 != quote) return;
    RecordRaw(nameStart, eq, quote + 1, close);
}

void TXgdReadXML::RecordRaw(std::size_t nameStart, std::size_t nameEnd, std::size_t valueStart, std::size_t valueEnd) {
    TXgdXmlAttributeArray& raw = Attributes.Records();
    // The array is used again from tag to tag, and rawCount_ tells how many of its records belong
    // to this one.
    if (static_cast<std::size_t>(rawCount_) >= raw.size()) TXgdXMLAttributeList::Grow(raw);
    TXgdXmlAttribute& a = raw[static_cast<std::size_t>(rawCount_++)];
    a.NameStart = static_cast<int32_t>(nameStart);
    // Ends are stored as the last byte, so an empty value gets an end one below its start.
    a.NameEnd = static_cast<int32_t>(nameEnd - 1);
    a.ValueStart = static_cast<int32_t>(valueStart);
    a.ValueEnd = static_cast<int32_t>(valueEnd - 1);
}

TXgdReadXML::TScan TXgdReadXML::ScanAttributesRelaxed(std::size_t& i) {
    const char* b = buf_.get();
    // TAB is not in this set, unlike in IsSpace, so it stays part of the name or unquoted value it
    // touches.
    const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    for (;;) {
        while (i < end_ && blank(b[i])) ++i;
        if (i >= end_) return TScan::Incomplete;
        const char c = b[i];
        if (c == '>') return TScan::Complete;
        if (c == '/' || c == '?' || c == '=') {
            // A '/' marks the tag as empty only if no attribute follows, because the next name
            // clears the flag again.
            if (c == '/') empty_ = true;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A stray quoted text: passed over whole.
            const std::size_t q = FindByte(b, i + 1, end_, c);
            if (q >= end_) return TScan::Incomplete;
            i = q + 1;
            continue;
        }
        empty_ = false;
        const std::size_t nameStart = i;
        while (i < end_ && !blank(b[i]) && b[i] != '=' && b[i] != '>' && b[i] != '/') ++i;
        const std::size_t nameEnd = i;
        while (i < end_ && blank(b[i])) ++i;
        if (i >= end_) return TScan::Incomplete;
        if (b[i] != '=') continue;  // a name without a value is not recorded
        ++i;
        while (i < end_ && blank(b[i])) ++i;
        if (i >= end_) return TScan::Incomplete;
        if (b[i] == '"' || b[i] == '\'') {
            const std::size_t q = FindByte(b, i + 1, end_, b[i]);
            if (q >= end_) return TScan::Incomplete;
            RecordRaw(nameStart, nameEnd, i + 1, q);
            i = q + 1;
            continue;
        }
        // An unquoted value runs to a blank or '>', so a '/' within it, as in a/b, is kept.
        const std::size_t valueStart = i;
        while (i < end_ && !blank(b[i]) && b[i] != '>') ++i;
        if (i >= end_) return TScan::Incomplete;
        std::size_t valueEnd = i;
        // '/' right after a value closes an empty-element tag.
        if (b[i] == '>' && valueEnd > valueStart && b[valueEnd - 1] == '/') {
            // In <br clear=all/> the value is first read as "all/"; the slash is cut off and the
            // tag counts as empty.
            --valueEnd;
            empty_ = true;
        }
        RecordRaw(nameStart, nameEnd, valueStart, valueEnd);
    }
}

std::size_t TXgdReadXML::RelaxedBangEnd(std::size_t from) const {
    const char* b = buf_.get();
    for (std::size_t k = from; k < end_; ++k) {
        if (b[k] != '>') continue;
        // A '>' ends the construct unless exactly one '-' stands before it. In "<!-- a -> b -->"
        // the first '>' is passed over and the second ends it. Both dashes must lie at or after
        // from, so the opening "<!--" cannot also serve as the end.
        if (b[k - 1] != '-' || (k >= from + 2 && b[k - 2] == '-')) return k;
    }
    return kNone;
}

TXgdReadXML::TScan TXgdReadXML::ScanText(std::size_t i) {
    const char* b = buf_.get();
    // Collects the text up to the next '<' that does not open a CDATA section. Sections are
    // included whole, so a<![CDATA[<b>]]>c is one text; textCdata_ tells the decoder about them.
    textStart_ = i;
    textCdata_ = false;
    for (;;) {
        const std::size_t q = i < end_ ? FindByte(b, i, end_, '<') : end_;
        if (q >= end_) {
            if (!eof_) return TScan::Incomplete;
            textEnd_ = end_;
            break;
        }
        // The buffer may end in the middle of "<![CDATA[". The bytes at hand are compared with as
        // much of the marker, and a partial match asks for more input unless the stream has ended.
        const std::size_t have = std::min(end_ - q, kCdataOpen.size());
        if (std::string_view(b + q, have) != kCdataOpen.substr(0, have)) {
            textEnd_ = q;
            break;
        }
        if (have < kCdataOpen.size()) {
            if (!eof_) return TScan::Incomplete;
            textEnd_ = q;
            break;
        }
        const std::size_t close = Find(b, q + kCdataOpen.size(), end_, "]]>");
        if (close == std::string_view::npos) {
            if (!eof_) return TScan::Incomplete;
            UnexpectedEnd();
        }
        textCdata_ = true;
        i = close + 3;
    }
    // Set before the trimming below, which moves only textStart_; the next scan goes on at the
    // '<'.
    next_ = textEnd_;
    if (relaxed_) {
        while (textStart_ < textEnd_ && (b[textStart_] == '\n' || b[textStart_] == '\r')) ++textStart_;
    }
    return TScan::Complete;
}

TXgdReadXML::TScan TXgdReadXML::ScanTag(std::size_t i) {
    const char* b = buf_.get();
    // A scan may be repeated after a refill, so everything from the earlier attempt is reset
    // first.
    empty_ = false;
    colon_ = kNone;
    rawCount_ = 0;
    std::size_t close;  // the tag's '>'
    // '<v>' and '</v>' without the general scan.
    if (i + 1 < end_ && b[i + 1] == '>' && IsShortName(b[i]) && kind_ != TKind::Instruction) {
        nameStart_ = i;
        nameLen_ = 1;
        close = i + 1;
    } else {
        while (i < end_ && TagByte(b[i]) == kSpace) ++i;
        nameStart_ = i;
        const bool instruction = kind_ == TKind::Instruction;
        for (; i < end_; ++i) {
            const std::uint8_t k = TagByte(b[i]);
            // Quotes and '=' do not end a name.
            if (k == kPlain || k == kQuote || k == kEquals) continue;
            if (k == kColon) {
                // Kept relative to the name, and a later colon replaces an earlier one.
                colon_ = i - nameStart_;
                continue;
            }
            // '?' ends the name only in an instruction, so <?xml?> yields "xml".
            if (k != kQuestion || instruction) break;
        }
        if (i >= end_) return TScan::Incomplete;
        nameLen_ = i - nameStart_;
        if (relaxed_) {
            if (ScanAttributesRelaxed(i) == TScan::Incomplete) return TScan::Incomplete;
            // Only a start tag is followed by text of its own; after an end tag or instruction the
            // text is left for SkipToTag to pass over.
            if (kind_ == TKind::Start) return ScanText(i + 1);
            next_ = i + 1;
            return TScan::Complete;
        }
        // attrName follows the byte after the last blank or closing quote, eq the last '='. In <c
        // r="A1"> with '<' at 0, attrName is 3, eq is 4 and the quotes are at 5 and 8, so the
        // value is bytes 6 to 7.
        std::size_t attrName = i;
        std::size_t eq = kNone;
        for (;;) {
            // Names and values' neighbours: only these bytes change anything.
            std::uint8_t k = kPlain;
            for (; i < end_; ++i) {
                k = TagByte(b[i]);
                if (k != kPlain && k != kColon && k != kQuestion) break;
            }
            if (i >= end_) return TScan::Incomplete;
            const char c = b[i];
            if (k == kClose) break;
            switch (k) {
                case kSpace: attrName = i + 1; break;
                case kQuote: {
                    const std::size_t qi = FindByte(b, i + 1, end_, c);
                    if (qi >= end_) return TScan::Incomplete;
                    // A quoted text with no '=' before it is passed over unrecorded. Jumping to
                    // the closing quote keeps a '>' or '/' inside a value from ending the tag.
                    if (eq != kNone) RecordAttribute(attrName, eq, i, qi);
                    eq = kNone;
                    i = qi;
                    attrName = i + 1;
                    break;
                }
                // The flag is not taken back by later bytes here, unlike in the relaxed scan. The
                // slash of "</" is never seen, as Scan starts behind it.
                case kSlash: empty_ = true; break;
                case kEquals: eq = i; break;
                default: break;
            }
            ++i;
        }
        close = i;
    }
    if (kind_ == TKind::Start) return ScanText(close + 1);
    next_ = close + 1;
    return TScan::Complete;
}

TXgdReadXML::TScan TXgdReadXML::ScanBang() {
    const char* b = buf_.get();
    const std::size_t s = pos_;
    kind_ = TKind::Skip;
    // Four bytes are needed to tell a comment from the rest. UnexpectedEnd throws, so the Complete
    // after the comma only gives the expression its type.
    if (end_ - s < 4) return eof_ ? (UnexpectedEnd(), TScan::Complete) : TScan::Incomplete;
    if (relaxed_) {
        const bool comment = b[s + 2] == '-' && b[s + 3] == '-';
        // The search starts behind "<!--" for a comment but right behind "<!" for other
        // declarations.
        const std::size_t close = RelaxedBangEnd(comment ? s + 4 : s + 2);
        if (close == kNone) return eof_ ? (UnexpectedEnd(), TScan::Complete) : TScan::Incomplete;
        if (!comment) {
            next_ = close + 1;
            return TScan::Complete;
        }
        kind_ = TKind::Comment;
        commentStart_ = s + 4;
        const bool dashes = close >= commentStart_ + 2 && b[close - 1] == '-' && b[close - 2] == '-';
        // A comment that ended at a plain '>' has no dashes to take off. In "<!--a-->" the '>' is
        // at 7 and the start at 4, so the length is 7 - 4 - 2 = 1.
        commentLen_ = close - commentStart_ - (dashes ? 2 : 0);
        return ScanText(close + 1);
    }
    if (b[s + 2] == '-' && b[s + 3] == '-') {
        const std::size_t close = Find(b, s + 4, end_, "-->");
        if (close == std::string_view::npos) return eof_ ? (UnexpectedEnd(), TScan::Complete) : TScan::Incomplete;
        kind_ = TKind::Comment;
        commentStart_ = s + 4;
        commentLen_ = close - commentStart_;
        // The text that goes on after the comment belongs to the element around it.
        return ScanText(close + 3);
    }
    const std::size_t have = std::min(end_ - s, kCdataOpen.size());
    if (std::string_view(b + s, have) == kCdataOpen.substr(0, have)) {
        // The bytes so far match the marker but do not complete it, so the kind is still open.
        if (have < kCdataOpen.size()) return eof_ ? (UnexpectedEnd(), TScan::Complete) : TScan::Incomplete;
        // A CDATA section between tags, where no text is delivered.
        const std::size_t close = Find(b, s + kCdataOpen.size(), end_, "]]>");
        if (close == std::string_view::npos) return eof_ ? (UnexpectedEnd(), TScan::Complete) : TScan::Incomplete;
        // kind_ is still Skip, so the section raises no event.
        next_ = close + 3;
        return TScan::Complete;
    }
    // A DOCTYPE or other declaration: up to its '>', past quoted text and an internal subset.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = s + 2; i < end_; ++i) {
        const char c = b[i];
        // In <!DOCTYPE a [<!ENTITY b ">">]> the quoted '>' is passed over, the next one is inside
        // the brackets at depth 1, and the last one ends the declaration.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            // A stray ']' must not take depth below zero, or the closing '>' would not be
            // recognised.
            depth = std::max(0, depth - 1);
        } else if (c == '>' && depth == 0) {
            next_ = i + 1;
            return TScan::Complete;
        }
    }
    return eof_ ? (UnexpectedEnd(), TScan::Complete) : TScan::Incomplete;
}

TXgdReadXML::TScan TXgdReadXML::Scan() {
    const std::size_t s = pos_;
    // The second byte decides the kind, so two bytes must be present. pos_ is not moved here,
    // which lets the caller repeat the scan after a refill.
    if (s + 1 >= end_) return TScan::Incomplete;
    textStart_ = textEnd_ = 0;
    textDecoded_ = false;
    switch (buf_[s + 1]) {
        // kind_ has to be set before ScanTag, which reads it to decide how names end and whether
        // text follows.
        case '/': kind_ = TKind::End; return ScanTag(s + 2);
        case '?': kind_ = TKind::Instruction; return ScanTag(s + 2);
        case '!': return ScanBang();
        default: kind_ = TKind::Start; return ScanTag(s + 1);
    }
}

void TXgdReadXML::RaiseEvents() {
    switch (kind_) {
        case TKind::Start:
            // The records hold offsets, so the list is given the current buffer together with
            // their count.
            Attributes.SetRawAttributes(buf_.get(), rawCount_);
            rawCount_ = 0;
            OnBeginTag();
            if (empty_) {
                // In <a/>text the scanned text belongs to the element around <a/>, so it is
                // cleared before the end event. That event follows even if OnBeginTag has set
                // Stop.
                textStart_ = textEnd_ = 0;
                OnEndTag();
            }
            break;
        case TKind::End: OnEndTag(); break;
        case TKind::Instruction: OnProcessingInstruction(); break;
        case TKind::Comment: OnComment(); break;
        case TKind::Skip: break;
    }
}

int64_t TXgdReadXML::Parse(TStream& stream) {
    relaxed_ = false;
    return ParseStream(stream);
}

int64_t TXgdReadXML::ParseRelaxed(TStream& stream) {
    relaxed_ = true;
    struct TStrict {
        bool& relaxed;
        // The destructor puts the reader back to strict mode even when parsing throws.
        ~TStrict() { relaxed = false; }
    } strict{relaxed_};
    return ParseStream(stream);
}

int64_t TXgdReadXML::ParseStream(TStream& stream) {
    stream_ = &stream;
    consumed_ = 0;
    pos_ = end_ = 0;
    eof_ = false;
    nameStart_ = nameLen_ = 0;
    colon_ = kNone;
    textStart_ = textEnd_ = 0;
    commentStart_ = commentLen_ = 0;
    lastReadFilled_ = false;
    // The buffer is kept for later parses, so it is made only the first time or after a grown one
    // was released.
    if (!buf_) {
        buf_ = std::make_unique_for_overwrite<char[]>(InitialBufferSize);
        cap_ = InitialBufferSize;
    }
    struct TRelease {
        TXgdReadXML& reader;
        // Runs on errors too, so no pointer to the caller's stream is left behind.
        ~TRelease() {
            // A buffer grown for one long text is not kept for the next part.
            if (reader.cap_ > BufferSize) {
                reader.buf_.reset();
                reader.cap_ = 0;
            }
            reader.stream_ = nullptr;
        }
    } release{*this};

    // Fewer than three bytes hold no document.
    while (end_ < 3 && Refill(0)) {
    }
    // An empty or tiny stream ends without events and without an error.
    if (end_ < 3) return consumed_;
    if (!SkipToTag()) throw Exception("Syntax error in XML: can not find \"<\"");
    // Stop is not cleared here; if it is already set on entry, no event is raised.
    while (!Stop) {
        while (Scan() == TScan::Incomplete) {
            // Keeps the bytes from the start of the construct, since the next scan reads it again
            // from there.
            if (!Refill(pos_)) {
                // Text may end with the stream; a tag may not.
                if (Scan() == TScan::Incomplete) UnexpectedEnd();
                break;
            }
        }
        RaiseEvents();
        // The position moves only after the events, so the buffer stays in place while the
        // handlers use it.
        pos_ = next_;
        // After an event another reader may take over the raw bytes that follow; tag scanning then
        // resumes where it stopped.
        if (Content && !Stop && Content->Wants()) TakeContent();
        if (Stop || !SkipToTag()) break;
    }
    return consumed_;
}

void TXgdReadXML::TakeContent() {
    for (;;) {
        bool more = false, done = false;
        // Noted before Take, because Refill below may set eof_ in this same round, before the
        // reader has been told of the end.
        const bool atEnd = eof_;
        const std::size_t taken = Content->Take(buf_.get() + pos_, end_ - pos_, eof_, more, done);
        // Bytes taken are dropped from the buffer by the next Refill.
        pos_ += taken;
        // Taking nothing without asking for more counts as finished, which keeps the loop from
        // running on.
        if (done || (!more && taken == 0)) return;
        // A reader that wants more bytes is told once that the stream has ended; if it still
        // wants more, it hands back.
        if (more && !Refill(pos_) && taken == 0 && atEnd) return;
    }
}

// ---- writer ----

const std::string& TXgdStrStack::Top() const {
    if (items_.empty()) throw Exception("Empty stack");
    return items_.back();
}

std::string TXgdStrStack::Pop() {
    if (items_.empty()) throw Exception("Empty stack");
    std::string name = std::move(items_.back());
    items_.pop_back();
    return name;
}

TXgdWriteXML::TXgdWriteXML() = default;

void TXgdWriteXML::BeginDocument(TStream& stream) {
    stream_ = &stream;
    // Output, attributes and open tags left from an unfinished document are thrown away, not
    // written to the old stream.
    out_.clear();
    attributes_.clear();
    Text.clear();
    stack_ = TXgdStrStack();
    WriteDeclaration();
}

void TXgdWriteXML::WriteDeclaration() {
    Out("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r");
    // No element is open yet, so this sends the declaration to the stream at once.
    Settle();
}

void TXgdWriteXML::AppendRaw(std::string_view text) {
    // The first test looks at what is already collected, the second at the total after this text.
    if (attributes_.size() >= AttributeLimit || attributes_.size() + text.size() > AttributeBufferSize)
        throw Exception("Write XML buffer owerflow");
    attributes_ += text;
}

void TXgdWriteXML::AppendEscaped(std::string_view text) {
    if (XgdIsPlainText(text))
        attributes_ += text;
    else
        XgdAppendEscaped(attributes_, text, true, KeepLiteralEscapes);
    // Escaping can lengthen the text by an amount not known before, so the limit is tested
    // afterwards.
    if (attributes_.size() >= AttributeLimit) throw Exception("Write XML buffer owerflow");
}

void TXgdWriteXML::AddAttribute(std::string_view name, std::string_view value) {
    // AppendRaw of the name and '="', AppendEscaped of the value, AppendRaw of '" ', with
    // their checks.
    CheckName(name);
    // The 2 stands for the '=' and the opening quote.
    if (attributes_.size() >= AttributeLimit || attributes_.size() + name.size() + 2 > AttributeBufferSize)
        throw Exception("Write XML buffer owerflow");
    attributes_ += name;
    attributes_ += "=\"";
    AppendEscaped(value);
    // The blank separates this attribute from the next one.
    attributes_ += "\" ";
}

void TXgdWriteXML::AddRawAttributes(std::string_view text) {
    AppendRaw(text);
}

void TXgdWriteXML::Spill(std::string_view bytes) {
    // Earlier output goes first to keep the order. A large piece is then written directly, and a
    // smaller one starts the buffer anew.
    Flush();
    if (bytes.size() >= OutputBufferSize) {
        stream_->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    } else {
        out_.assign(bytes);
    }
}

void TXgdWriteXML::WriteStr(std::string_view text) {
    Out(text);
    Settle();
}

void TXgdWriteXML::WriteBuffer(const void* bytes, std::size_t count) {
    Out({static_cast<const char*>(bytes), count});
    Settle();
}

void TXgdWriteXML::OutEscaped(std::string_view text) {
    if (XgdIsPlainText(text)) {
        Out(text);
        return;
    }
    // scratch_ is a member so that its memory is used again from text to text.
    scratch_.clear();
    XgdAppendEscaped(scratch_, text, false, KeepLiteralEscapes, EscapeCR);
    Out(scratch_);
}

void TXgdWriteXML::OpenTag(std::string_view name) {
    CheckName(name);
    Out("<");
    Out(name);
    if (!attributes_.empty()) {
        Out(" ");
        Out(attributes_);
        // Cleared so that the attributes go to this tag and not to the next one as well.
        attributes_.clear();
    }
}

void TXgdWriteXML::CloseTag(std::string_view name) {
    Out("</");
    Out(name);
    Out(">\r");
}

void TXgdWriteXML::Settle() {
    // With no element open the output goes out at once, so a closed root leaves nothing behind.
    // Inside an element it waits until the buffer is half full.
    if (stack_.Count() == 0 || out_.size() >= OutputBufferSize / 2) Flush();
}

void TXgdWriteXML::Flush() {
    if (out_.empty()) return;
    if (!stream_) throw Exception("XML writer has no stream");
    // What a failed write could not take is dropped, as a written part would be.
    struct TEmpty {
        std::string& out;
        ~TEmpty() { out.clear(); }
    } empty{out_};
    stream_->WriteBuffer(out_.data(), static_cast<int64_t>(out_.size()));
}

void TXgdWriteXML::BeginTag(std::string_view name) {
    OpenTag(name);
    Out(">\r");
    // Pushed before Settle; with an empty stack the root's start tag would be flushed on its own.
    // Text set beforehand is not written here but waits for a later EndTag or WriteSimpleTag.
    stack_.Push(name);
    Settle();
}

void TXgdWriteXML::EndTag() {
    // name refers into the stack, so the tag must be written before Drop. Settle comes after Drop,
    // which makes the last end tag flush the document.
    const std::string& name = stack_.Top();
    if (!Text.empty()) {
        OutEscaped(Text);
        Text.clear();
    }
    CloseTag(name);
    stack_.Drop();
    Settle();
}

void TXgdWriteXML::WriteSimpleTag(std::string_view name) {
    if (!Text.empty()) {
        // Text is emptied first, so a later EndTag does not write it again.
        const std::string text = std::exchange(Text, {});
        WriteTextTag(name, text);
        return;
    }
    OpenTag(name);
    Out("/>\r");
    Settle();
}

void TXgdWriteXML::WriteTextTag(std::string_view name, std::string_view value) {
    OpenTag(name);
    // No line break here, unlike in BeginTag, because it would become part of the value. The
    // element is closed at once and never enters the stack.
    Out(">");
    OutEscaped(value);
    CloseTag(name);
    Settle();
}

void TXgdWriteXML::WriteEmptyTag(std::string_view name) {
    // Does not go through OpenTag, so attributes already collected, and Text, stay for a later
    // tag.
    CheckName(name);
    Out("<");
    Out(name);
    Out("/>\r");
    Settle();
}

}  // namespace qm
