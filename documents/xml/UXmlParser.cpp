/*
 * Turns a byte stream, or text already decoded, into the nodes of an XML document. Chunks are
 * converted to UTF-8 behind the text read so far, and the reading primitives move readIndex_
 * through it, fetching more on demand. The constructor's first chunk becomes text in
 * DetectEncoding, so that comes before any parsing of a stream. ParseDocument drives the root
 * level and each node's ParseStream reads its own syntax; in an element's content an answer other
 * than the child itself ends that list too. In a deferred load the element children of the
 * document element are checked in a scratch pool and kept as places.
 */
#include "documents/xml/UXmlParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "documents/xml/UXmlDocument.h"
#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

using T = TXmlElementType;

// After the first chunk the stream is read in growing pieces, up to this size; the first
// stays small so that a declared encoding re-decodes what it always did.
constexpr std::size_t kReadAhead = 256 * 1024;

// One bit per element type makes a set of allowed tags a single word. The types used here must
// have values below 32, since a wider shift is undefined.
constexpr uint32_t Bit(T t) {
    return 1u << static_cast<unsigned>(t);
}

// DocType, Declaration and Stylesheet are not in the set, so meeting one inside an element ends
// its content. EndTag has to be in it, because ParseElementList tests the set before it handles
// the end tag.
constexpr uint32_t kElementContent = Bit(T::Element) | Bit(T::Comment) | Bit(T::CData) | Bit(T::Instruction) |
                                     Bit(T::Attribute) | Bit(T::CharData) | Bit(T::WhiteSpace) |
                                     Bit(T::QuotedText) | Bit(T::Unknown) | Bit(T::EndTag);
// Element and EndTag are left out: "<x" or "</x" between the brackets of a document type ends the
// list with a warning.
constexpr uint32_t kInternalSubset = Bit(T::Comment) | Bit(T::DtdElement) | Bit(T::DtdAttList) |
                                     Bit(T::DtdEntity) | Bit(T::DtdNotation) | Bit(T::Instruction) |
                                     Bit(T::CharData);

bool IsBlank(char c) {
    // Tab, line feed, carriage return and space as bits of one word.
    const auto u = static_cast<unsigned char>(c);
    // Bits 9, 10, 13 and 32 are set. The comparison has to come first: it keeps the shift count at
    // 32 or less, while a byte of 200 would shift past the 64 bits of the word.
    return u <= ' ' && ((0x100002600ULL >> u) & 1);
}

// '=' is no name end here, since attribute names are read up to '=' by ReadStringUntilChar. '[' is
// one, so in "<!DOCTYPE a[" the name stops at "a".
constexpr std::array<bool, 256> kNameEnds = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'\t', '\n', '\r', ' ', '/', '>', '['}) t[c] = true;
    return t;
}();
bool IsNameEnd(char c) {
    return kNameEnds[static_cast<unsigned char>(c)];
}

// Scanning 16 bytes at a time: the text between tags is most of a document.
// The first byte equal to c in [p, end), or end.
const char* FindByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    // A vector is loaded only while 16 bytes are left, so no load reaches past end; the last 15 or
    // fewer bytes go through the byte loop.
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bit k of the mask stands for byte k, so the trailing zeros give the first match: hits at
        // bytes 3 and 9 make the mask 0x208 and the offset 3.
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, needle))) return p + __builtin_ctz(mask);
    }
#endif
    while (p < end && *p != c) ++p;
    return p;
}

// The first byte in [p, end) that ends a name, or end.
inline const char* FindNameEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Candidates: "/", ">", "[" and every byte up to the space; the table decides.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);
        // The minimum above is unsigned, so bytes of 0x80 and more, the parts of multi-byte
        // characters, do not count as low. A signed comparison would take them for negative
        // numbers.
        const __m128i marks = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
            _mm_cmpeq_epi8(v, _mm_set1_epi8('[')));
        // A control byte such as 0x01 passes the coarse test but ends no name, so the candidates
        // are looked up from the first on; mask & (mask - 1) clears the lowest bit and goes on to
        // the next.
        for (int mask = _mm_movemask_epi8(_mm_or_si128(low, marks)); mask; mask &= mask - 1)
            if (IsNameEnd(p[__builtin_ctz(mask)])) return p + __builtin_ctz(mask);
    }
#endif
    while (p < end && !IsNameEnd(*p)) ++p;
    return p;
}

// The number of line feeds in [p, end).
int64_t CountLineFeeds(const char* p, const char* end) {
    int64_t count = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    const auto at = [&](int k) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k), lf);
    };
    while (end - p >= 16) {
        // Byte counters, summed before any of them can overflow: at most 63 steps of 4.
        __m128i counters = zero;
        if (end - p >= 64) {
            // A comparison gives -1 in each byte that is a line feed, and subtracting it adds one.
            // A step adds at most 4 to a byte counter, so 63 steps reach at most 252; a 64th could
            // reach 256 and wrap to 0.
            for (int i = 0; i < 63 && end - p >= 64; ++i, p += 64)
                counters = _mm_sub_epi8(_mm_sub_epi8(counters, _mm_add_epi8(at(0), at(1))),
                                        _mm_add_epi8(at(2), at(3)));
        } else {
            // Fewer than 64 bytes are left here, so at most three vectors are added and no counter
            // can overflow.
            for (; end - p >= 16; p += 16) counters = _mm_sub_epi8(counters, at(0));
        }
        // The sum of differences to zero adds up the 8 counters of each half, at most 8 * 252 =
        // 2016, which fits the 16 bits read from word 4 for the upper half.
        const __m128i sums = _mm_sad_epu8(counters, zero);
        count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; p < end; ++p) count += *p == '\n';
    return count;
}

// The first byte in [p, end) that is no blank, or end.
inline const char* SkipBlankBytes(const char* p, const char* end) {
    // Mostly none or one blank: a vector pays only for indentation.
    for (int i = 0; i < 2; ++i, ++p)
        if (p == end || !IsBlank(*p)) return p;
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i blank = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        // The inverted mask marks the bytes that are no blanks. Without the cut to 16 bits the
        // inversion would also set the upper half of the int, and a vector full of blanks would
        // look like a hit at offset 16.
        if (const int mask = ~_mm_movemask_epi8(blank) & 0xFFFF) return p + __builtin_ctz(mask);
    }
#endif
    while (p < end && IsBlank(*p)) ++p;
    return p;
}

// The bytes that stop an attribute list or a list of quoted texts. The list answers the byte it
// stopped at, already consumed, and the caller decides whether it is a proper end.
bool IsListEnd(char c) {
    return c == '!' || c == '/' || c == '>' || c == '?';
}
// Folds ASCII letters only; the bytes of multi-byte characters stay as they are.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Reads text.size() bytes from p with no bound of its own, so callers first make sure that many
// are decoded. Both sides are folded, and "<!doctype" is taken like "<!DOCTYPE".
bool SameFolded(const char* p, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Lower(p[i]) != Lower(text[i])) return false;
    return true;
}

// The 0 that SkipBlanks answers at the end of the stream becomes an empty string, so a message
// shows "" instead of a zero byte.
std::string ByteText(char c) {
    return c ? std::string(1, c) : std::string();
}

// The formats use %lld, which needs a long long, while int64_t is a plain long on some platforms.
long long L(int64_t v) {
    return static_cast<long long>(v);
}

// For an element this is called by its own ParseStream once the name is read, so the code that
// creates nodes from a tag skips elements.
void FireCreated(const TxnXmlParser& p, TXmlDocument& doc, TXmlNode* node) {
    if (doc.OnNodeCreated && p.Events()) doc.OnNodeCreated(doc, node);
}

void FireParsed(const TxnXmlParser& p, TXmlDocument& doc, TXmlNode* node) {
    if (doc.OnNodeParsed && p.Events()) doc.OnNodeParsed(doc, node);
}

void FireProgress(TxnXmlParser& p, TXmlDocument& doc, int64_t position) {
    if (!doc.OnStreamProgress || !p.Events()) return;
    p.SettleIds();  // the handler may read the tree
    doc.OnStreamProgress(doc, position);
}

void WarnIllegalEndTag(TxnXmlParser& p, char c) {
    if (p.DebugOn())
        p.Debug(TxnDebugLevel::Warning, XmlFormat("illegal end tag (\"%s\") at line %lld (streampos %lld)",
                                                  ByteText(c).c_str(), L(p.LineNumber()), L(p.Position())));
}

void WarnIllegalTag(TxnXmlParser& p, TxnDebugLevel level, const std::string& what) {
    if (p.DebugOn())
        p.Debug(level, XmlFormat("illegal tag (\"%s\") at pos %lld", what.c_str(), L(p.Position())));
}

// No blanks or one space count as the normal form and give no hint. Callers test DebugOn
// themselves.
void HintBlanks(TxnXmlParser& p, const std::string& blanks) {
    if (!blanks.empty() && blanks != " ")
        p.Debug(TxnDebugLevel::Hint, XmlFormat("non-default chardata at line %lld (pos %lld)",
                                               L(p.LineNumber()), L(p.Position())));
}

// Skips blanks and answers the byte after them, with the hint at blanks other than one space.
char SkipBlanksHinted(TxnXmlParser& p) {
    // Collecting the blanks forces SkipBlanks onto its byte-by-byte path, so that is done only
    // when a hint could be given.
    if (!p.DebugOn()) return p.SkipBlanks();
    std::string blanks;
    const char c = p.SkipBlanks(&blanks);
    HintBlanks(p, blanks);
    return c;
}

// Skips blanks and leaves the first other byte unread.
void SkipBlanksBefore(TxnXmlParser& p) {
    const char c = p.SkipBlanks();
    // At the end of the stream SkipBlanks answers 0 without consuming a byte, and a step back
    // would then unread something that came before.
    if (c || !p.EndOfStream()) p.MoveBack();
}

}  // namespace

// ---- buffering and decoding

TxnXmlParser::TxnXmlParser(TxnStream& source, int32_t chunkSize, TXmlDocument& document)
    : document_(&document),
      source_(&source),
      chunkSize_(std::max<int32_t>(chunkSize, 16)),
      strings_(&document.StringTable()),
      pool_(&document.NodePool()) {
    debugOn_ = document.HasDebugHandler();
    // Ids can be left for later only while no handler sees nodes the moment they appear. A
    // progress handler is no obstacle, since FireProgress settles the ids before calling it.
    deferIds_ = !document.OnNodeCreated && !document.OnNodeParsed;
    keepWhiteSpace_ = document.KeepWhiteSpace;
    raw_.resize(static_cast<std::size_t>(chunkSize_));
    // The first chunk stays undecoded until DetectEncoding has looked at its first bytes. A failed
    // read counts as an empty stream.
    const int64_t n = source_->Read(raw_.data(), chunkSize_);
    rawCount_ = n > 0 ? static_cast<std::size_t>(n) : 0;
}

// decoded_ points into text, so the text must outlive the parser and keep its address. Without a
// source ReadChunk and SetCodePage return early, so neither writes through the pointer that the
// const_cast opens. A position behind the text starts at its end. Debug output is off, as
// BuildLarge uses this to go over text that has been parsed before.
TxnXmlParser::TxnXmlParser(std::string_view text, uint64_t position, TXmlDocument& document, TxnNodePool& pool,
                           bool keepWhiteSpace)
    : document_(&document),
      source_(nullptr),
      chunkSize_(16),
      decoded_(const_cast<char*>(text.data())),
      decodedLength_(text.size()),
      readIndex_(static_cast<std::size_t>(std::min<uint64_t>(position, text.size()))),
      endOfStream_(true),
      debugOn_(false),
      deferIds_(true),
      quiet_(true),
      keepWhiteSpace_(keepWhiteSpace),
      strings_(&pool.Strings()),
      pool_(&pool) {}

TxnXmlParser::~TxnXmlParser() = default;

// Growing may move the buffer, so decoded_ is taken afresh and the string table learns the new
// address when values stay in the kept text. Views taken before must not be used after it; the
// scanning methods therefore carry offsets, not pointers, across ReadChunk.
void TxnXmlParser::ReserveDecoded(std::size_t size) {
    decodedBuffer_.Reserve(size);
    decoded_ = decodedBuffer_.Data();
    if (keepText_) strings_->MoveText(decoded_);
}

void TxnXmlParser::KeepText(std::size_t size) {
    // Set before the reservation, so that ReserveDecoded already tells the string table where the
    // text is.
    keepText_ = true;
    // Room for the text as the stream's bytes give it (more is added when a conversion needs it).
    ReserveDecoded(size + 16);
}

void TxnXmlParser::PrefaultText() {
    // Only where the text is as long as the stream: other encodings would fault in unused room.
    if (keepText_ && PassesThrough()) decodedBuffer_.Prefault();
}

// Hands the text to the caller, who must keep it for as long as the string table has values in it.
// Ids are settled while decoded_ still points at the text, and the table gets the address after
// the shrinking, which may move the buffer. The parser has no text left afterwards.
TxnTextBuffer TxnXmlParser::TakeText(std::size_t& size) {
    SettleIds();
    size = decodedLength_;
    decodedBuffer_.Shrink(decodedLength_);
    if (keepText_) strings_->MoveText(decodedBuffer_.Data());
    decoded_ = nullptr;
    decodedLength_ = readIndex_ = decodedStart_ = 0;
    return std::move(decodedBuffer_);
}

// From here on ParseDocument keeps the element children of the document element as places. A child
// of more than elementSize decoded bytes gets a node at once, with a list of places for its own
// children.
void TxnXmlParser::DeferElements(TxnDeferredTree& tree, uint64_t elementSize) {
    tree_ = &tree;
    largeElement_ = elementSize;
}

// Decodes the current chunk to decodedStart_ and can run again on the same chunk, as SetCodePage
// does after a declaration. For that it starts by putting back the state from before the chunk:
// the text's length and whether a CR was held back.
void TxnXmlParser::Decode() {
    decodedLength_ = decodedStart_;
    pendingCr_ = pendingCrBeforeRaw_;
    carry_.clear();
    if (decodeNothing_) {
        pendingCr_ = false;
        return;
    }
    // The loops below write without checking for room, so all of it is reserved here. UTF-16 needs
    // at most 3 bytes for 2, well within three for one; the extra 8 cover the CR put in front.
    ReserveDecoded(decodedStart_ + rawCount_ * 3 + 8);
    char* const begin = decoded_ + decodedStart_;
    char* out = begin;
    // The CR held back from the last chunk goes first, so that it can meet the line feed this
    // chunk may start with.
    if (pendingCr_) *out++ = '\r';
    const char* in = raw_.data();
    const std::size_t n = rawCount_;
    switch (Encoding) {
        case TXmlStreamEncoding::Ansi:
            // Code page 65001 is UTF-8, so it needs no table and is copied like 0.
            if (ansi_ && codePage_ != 0 && codePage_ != 65001) {
                out += ansi_->Decode(in, n, out);
                break;
            }
            [[fallthrough]];
        case TXmlStreamEncoding::Utf8:
            std::memcpy(out, in, n);
            out += n;
            break;
        case TXmlStreamEncoding::Utf16:
        case TXmlStreamEncoding::UnicodeFFFE: {
            const bool bigEndian = Encoding == TXmlStreamEncoding::UnicodeFFFE;
            const auto* b = reinterpret_cast<const unsigned char*>(in);
            std::size_t i = 0;
            for (; i + 1 < n; i += 2) {
                char32_t u = bigEndian ? (b[i] << 8 | b[i + 1]) : (b[i + 1] << 8 | b[i]);
                if (u < 0x80) {
                    *out++ = static_cast<char>(u);
                    continue;
                }
                // A character beyond U+FFFF takes two units. The little-endian bytes 3D D8 00 DE
                // give u = 0xD83D and low = 0xDE00, which join to U+1F600 and are written as F0 9F
                // 98 80.
                if (UUtf8::IsHighSurrogate(u)) {
                    if (i + 3 >= n) break;  // the low half comes with the next chunk
                    const char32_t low = bigEndian ? (b[i + 2] << 8 | b[i + 3]) : (b[i + 3] << 8 | b[i + 2]);
                    if (UUtf8::IsLowSurrogate(low)) {
                        u = UUtf8::JoinSurrogates(u, low);
                        // Together with the loop's own step this passes both halves.
                        i += 2;
                    } else {
                        // A high half with no low half behind it becomes U+FFFD. i is not advanced
                        // further, because the unit after it is a character of its own and is read
                        // in the next round.
                        u = 0xFFFD;
                    }
                } else if (UUtf8::IsLowSurrogate(u)) {
                    u = 0xFFFD;
                }
                if (u < 0x800) {
                    *out++ = static_cast<char>(0xC0 | (u >> 6));
                    *out++ = static_cast<char>(0x80 | (u & 0x3F));
                } else if (u < 0x10000) {
                    *out++ = static_cast<char>(0xE0 | (u >> 12));
                    *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    *out++ = static_cast<char>(0x80 | (u & 0x3F));
                } else {
                    *out++ = static_cast<char>(0xF0 | (u >> 18));
                    *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                    *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    *out++ = static_cast<char>(0x80 | (u & 0x3F));
                }
            }
            // Between 0 and 3 bytes are left: an odd last byte, or a high half with at most one
            // byte of its partner. They go in front of the next chunk.
            carry_.assign(in + i, in + n);
            break;
        }
        default: break;
    }
    if (normaliseLineEnds_ && std::memchr(begin, '\r', static_cast<std::size_t>(out - begin))) {
        // Closes the gaps in place and drops only a CR directly before a line feed: "a\r\nb\rc"
        // becomes "a\nb\rc".
        char* w = begin;
        for (char* r = begin; r < out; ++r)
            if (!(*r == '\r' && r + 1 < out && r[1] == '\n')) *w++ = *r;
        out = w;
    }
    if (keepText_ && std::memchr(begin, 0, static_cast<std::size_t>(out - begin))) sawNul_ = true;
    // A CR at the end waits for the next chunk, which may start with its LF.
    pendingCr_ = normaliseLineEnds_ && out > begin && out[-1] == '\r';
    // With the chunks "x\r" and "\ny" the first gives "x"; the second then starts as "\r\ny" and
    // becomes "\ny".
    if (pendingCr_) --out;
    decodedLength_ = decodedStart_ + static_cast<std::size_t>(out - begin);
}

// True where the stream's bytes are the decoded text as they stand, so that a chunk can be read
// straight into it. Carried bytes or a held-back CR rule this out, since they have to go in front
// of the new bytes.
bool TxnXmlParser::PassesThrough() const {
    return !decodeNothing_ && carry_.empty() && !pendingCr_ &&
           (Encoding == TXmlStreamEncoding::Utf8 ||
            (Encoding == TXmlStreamEncoding::Ansi && !(ansi_ && codePage_ != 0 && codePage_ != 65001)));
}

// Appends the next chunk to the text and answers whether the stream gave any bytes. True need not
// mean new text, as a chunk may hold nothing but a CR or half a character, which is held back;
// false may still come with text released at the end. Callers therefore compare decodedLength_ as
// well.
bool TxnXmlParser::ReadChunk() {
    // A stop of the thread's work ends a long parse here, between chunks (EAbort).
    UCancel::Check();
    if (!source_) return false;  // the text was given whole
    SettleIds();  // the buffer may move
    // The size doubles with each call, from at least 4096 up to 262144 bytes; a larger chunkSize_
    // still wins.
    readSize_ = std::min(std::max<std::size_t>(readSize_ * 2, 4096), kReadAhead);
    const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(chunkSize_), readSize_);
    if (PassesThrough()) {
        // Bytes that need no decoding are read where the decoded text goes; raw_ is filled from
        // there only when a declared encoding asks for the chunk again.
        ReserveDecoded(decodedLength_ + size);
        char* const at = decoded_ + decodedLength_;
        const int64_t n = source_->Read(at, static_cast<int64_t>(size));
        // A chunk with a CR needs the line-end work in Decode. It is copied to raw_ below and
        // decoded over the same place, which works because decodedLength_ has not moved yet.
        if (n > 0 && !std::memchr(at, '\r', static_cast<std::size_t>(n))) {
            // Looked for while the chunk is at hand: a second pass over a large text costs more.
            if (keepText_ && std::memchr(at, 0, static_cast<std::size_t>(n))) sawNul_ = true;
            rawInDecoded_ = true;
            rawCount_ = static_cast<std::size_t>(n);
            decodedStart_ = decodedLength_;
            decodedLength_ += rawCount_;
            pendingCrBeforeRaw_ = false;
            return true;
        }
        rawInDecoded_ = false;
        if (n <= 0) {
            endOfStream_ = true;
            rawCount_ = 0;
            pendingCrBeforeRaw_ = false;
            return false;
        }
        raw_.assign(at, at + n);
        rawCount_ = static_cast<std::size_t>(n);
        decodedStart_ = decodedLength_;
        pendingCrBeforeRaw_ = false;
        Decode();
        return true;
    }
    rawInDecoded_ = false;
    raw_.resize(carry_.size() + size);
    std::copy(carry_.begin(), carry_.end(), raw_.begin());
    const int64_t n = source_->Read(raw_.data() + carry_.size(), static_cast<int64_t>(size));
    if (n <= 0) {
        endOfStream_ = true;
        // Two or more carried bytes start with a high surrogate whose low half never came, and
        // they end the text as one U+FFFD. A single odd byte is no character and is dropped.
        const bool loneSurrogate = carry_.size() >= 2;
        carry_.clear();
        rawCount_ = 0;
        if (decodeNothing_) return false;
        // What was held back for the next chunk ends the text.
        ReserveDecoded(decodedLength_ + 4);
        if (loneSurrogate) {
            std::memcpy(decoded_ + decodedLength_, "\xEF\xBF\xBD", 3);
            decodedLength_ += 3;
        }
        if (pendingCr_) decoded_[decodedLength_++] = '\r';
        pendingCr_ = false;
        pendingCrBeforeRaw_ = false;
        return false;
    }
    rawCount_ = carry_.size() + static_cast<std::size_t>(n);
    decodedStart_ = decodedLength_;
    // Decode changes pendingCr_, so its value from before the chunk is kept for a second decoding
    // of the same bytes.
    pendingCrBeforeRaw_ = pendingCr_;
    Decode();
    return true;
}

// Answers the number of unread bytes, 0 only at the end. One chunk may decode to nothing, hence
// the loop; after a failed read the length is looked at again, because the end may have released
// held-back text.
int64_t TxnXmlParser::EnsureData() {
    while (decodedLength_ <= readIndex_) {
        if (!ReadChunk() && decodedLength_ <= readIndex_) return 0;
    }
    return static_cast<int64_t>(decodedLength_ - readIndex_);
}

void TxnXmlParser::DetectEncoding() {
    // The signatures are compared at the start of raw_ without a length check, so very short
    // streams are turned away first and count as having no text.
    if (rawCount_ <= 4) {
        if (debugOn_)
            Debug(TxnDebugLevel::Warning,
                  XmlFormat("stream terminated prematurely at pos %lld", L(static_cast<int64_t>(rawCount_))));
        decodeNothing_ = true;
        rawCount_ = 0;
        return;
    }
    const TBomInfo* match = nullptr;
    // The first row that matches wins, so a signature that begins with a shorter one has to stand
    // before it in the table.
    for (const TBomInfo& row : BomTable()) {
        if (std::memcmp(raw_.data(), row.bytes.data(), static_cast<std::size_t>(row.length)) == 0) {
            match = &row;
            break;
        }
    }
    if (!match) {
        if (debugOn_) Debug(TxnDebugLevel::Warning, "unknown encoding");
        Encoding = TXmlStreamEncoding::Utf8;
    } else {
        byteOrderMark_ = *match;
        Encoding = match->encoding;
        if (Encoding != TXmlStreamEncoding::Ansi && Encoding != TXmlStreamEncoding::Utf8 &&
            Encoding != TXmlStreamEncoding::Utf16 && Encoding != TXmlStreamEncoding::UnicodeFFFE) {
            if (debugOn_)
                Debug(TxnDebugLevel::Error,
                      XmlFormat("unsupported encoding (%s)", EncodingDisplayName(Encoding)));
            decodeNothing_ = true;
            rawCount_ = 0;
            return;
        }
        // Bytes of a signature that is not marked as dropped stay in the text and are parsed with
        // it.
        if (match->dropped) {
            const auto len = static_cast<std::size_t>(match->length);
            raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(len));
            rawCount_ -= len;
            if (debugOn_)
                Debug(TxnDebugLevel::Info, XmlFormat("BOM with encoding %s", EncodingDisplayName(Encoding)));
        }
    }
    decodedStart_ = 0;
    Decode();
}

// Decodes the last chunk again; Encoding has to be set before the call, and text before that chunk
// is not touched. readIndex_ is kept as a byte offset, so it stays at the same character only if
// everything before it in the chunk decodes to as many bytes as before, as ASCII does among the
// single-byte encodings and UTF-8.
void TxnXmlParser::SetCodePage(int32_t codePage) {
    if (!source_) {
        codePage_ = codePage;  // the text was given decoded
        return;
    }
    SettleIds();
    if (rawInDecoded_) {
        // The chunk was read straight into the text, which Decode is about to overwrite, so its
        // bytes are saved to raw_ first.
        const char* at = decoded_ + decodedStart_;
        raw_.assign(at, at + rawCount_);
        rawInDecoded_ = false;
    }
    codePage_ = codePage;
    if (Encoding == TXmlStreamEncoding::Ansi && codePage != 0 && codePage != 65001 &&
        (!ansi_ || ansi_->CodePage() != codePage))
        ansi_ = std::make_unique<TAnsiDecoder>(codePage);
    Decode();
    // The new decoding may be shorter than the old one.
    readIndex_ = std::min(readIndex_, decodedLength_);
}

// Drops the text before the last chunk, which stays whole because SetCodePage may need it. The
// dropped lines and bytes go into baseLine_ and basePosition_, and the lines must be counted
// before the text moves. readIndex_ has to be at decodedStart_ or beyond, or the unsigned
// subtraction would wrap.
void TxnXmlParser::Compact() {
    SettleIds();
    baseLine_ += CountLineFeeds(decoded_, decoded_ + decodedStart_);
    basePosition_ += static_cast<int64_t>(decodedStart_);
    std::memmove(decoded_, decoded_ + decodedStart_, decodedLength_ - decodedStart_);
    decodedLength_ -= decodedStart_;
    readIndex_ -= decodedStart_;
    decodedStart_ = 0;
}

// Counts from the start of the buffer on each call, so it suits messages and not a loop over the
// text.
int64_t TxnXmlParser::LineNumber() const {
    return baseLine_ + CountLineFeeds(decoded_, decoded_ + readIndex_);
}

// Every nesting level is another round of recursive ParseStream calls, so a limit on the depth
// also limits the stack in use.
void TxnXmlParser::TooDeep() {
    throw Exception(XmlFormat("element nesting deeper than %d levels at line %lld (pos %lld)",
                              TXmlDocument::MaxDepth, L(LineNumber()), L(Position())));
}

// Puts the name into its cache slot, pushing out whatever was there. The slot points at the
// table's copy of the characters, because name is a view into a buffer that may move.
uint32_t TxnXmlParser::NameIdSlow(std::string_view name, uint64_t word, CachedName& slot) {
    const uint32_t id = strings_->AddString(name);
    // A name as long as that may be a value that the table keeps in a text that moves.
    if (name.size() <= TxnStringTable::LongString)
        slot = CachedName{word, strings_->GetString(id).data(), static_cast<uint32_t>(name.size()), id};
    return id;
}

inline uint32_t TxnXmlParser::NameId(std::string_view name) {
    const std::size_t n = name.size();
    // The empty name has Id 0 without a lookup.
    if (n == 0) return 0;
    // Up to 8 bytes, the word and the length are the name.
    const uint64_t word = n >= 8 ? XmlLoad64(name.data()) : XmlLoadTail(name.data(), n);
    // The top 6 bits of the product give a slot from 0 to 63. Names that share a slot only push
    // each other out; a wrong Id cannot result, since length, word and, beyond 8 bytes, the
    // characters are compared before the slot is used.
    CachedName& slot = names_[((word ^ n) * 0x9e3779b97f4a7c15ULL) >> 58];
    if (slot.length == n && slot.word == word && (n <= 8 || XmlSameBytes(slot.text, name.data(), n)))
        return slot.id;
    return NameIdSlow(name, word, slot);
}

// ---- primitives: the common case inline, the end of the buffer out of line

char TxnXmlParser::SkipBlanksSlow(std::string* blanks) {
    for (;;) {
        // 0 stands for the end, but a zero byte in the text gives the same answer; callers that
        // must tell them apart ask EndOfStream as well.
        if (readIndex_ >= decodedLength_ && EnsureData() <= 0) return 0;
        const char c = decoded_[readIndex_++];
        if (!IsBlank(c)) return c;
        if (blanks) blanks->push_back(c);
    }
}

// Consumes the blanks and also the byte it answers, so a caller that needs that byte again has to
// step back.
inline char TxnXmlParser::SkipBlanks(std::string* blanks) {
    if (!blanks) {
        const char* base = decoded_;
        const char* at = SkipBlankBytes(base + readIndex_, base + decodedLength_);
        if (at != base + decodedLength_) {
            readIndex_ = static_cast<std::size_t>(at - base) + 1;
            return *at;
        }
        // All the bytes at hand were blanks; they count as read before the slow path asks for
        // another chunk.
        readIndex_ = decodedLength_;
    }
    return SkipBlanksSlow(blanks);
}

// Succeeds only if the blanks run up to a '<' that is already in the buffer, and consumes that '<'
// just as ReadStringUntilChar('<') would. Otherwise readIndex_ stays where it was and ParseText
// reads the text the ordinary way.
inline bool TxnXmlParser::SkipBlankText() {
    const char* base = decoded_;
    const char* at = SkipBlankBytes(base + readIndex_, base + decodedLength_);
    if (at == base + decodedLength_ || *at != '<') return false;
    readIndex_ = static_cast<std::size_t>(at - base) + 1;
    return true;
}

// Goes on behind the bytes the caller has searched, so none is looked at twice. If the stream ends
// first, the answer is everything from start on, and only the parser being at its end tells that
// the stop byte was missing.
std::string_view TxnXmlParser::ReadStringUntilCharSlow(char stop, std::size_t start) {
    std::size_t scan = decodedLength_;
    for (;;) {
        if (!ReadChunk() && decodedLength_ <= scan) {
            readIndex_ = decodedLength_;
            return {decoded_ + start, decodedLength_ - start};
        }
        if (scan < decodedLength_) {
            const char* base = decoded_;
            const char* hit = FindByte(base + scan, base + decodedLength_, stop);
            if (hit != base + decodedLength_) {
                const auto end = static_cast<std::size_t>(hit - base);
                readIndex_ = end + 1;
                return {base + start, end - start};
            }
            scan = decodedLength_;
        }
    }
}

// The stop byte is consumed but is not part of the answer. The view points into the decoded text
// and holds only until a read that may move the buffer.
inline std::string_view TxnXmlParser::ReadStringUntilChar(char stop) {
    const char* base = decoded_;
    const char* begin = base + readIndex_;
    const char* end = base + decodedLength_;
    const char* hit = FindByte(begin, end, stop);
    if (hit == end) return ReadStringUntilCharSlow(stop, readIndex_);
    readIndex_ = static_cast<std::size_t>(hit - base) + 1;
    return {begin, static_cast<std::size_t>(hit - begin)};
}

// Looks for the first byte of the terminator, which must not be empty, and compares the rest
// without regard to case. Unlike ReadStringUntilChar it answers an empty view when the stream ends
// first, and the remaining text is used up.
std::string_view TxnXmlParser::ReadStringUntilString(std::string_view terminator) {
    const std::size_t start = readIndex_;
    std::size_t scan = start;
    for (;;) {
        const char* base = decoded_;
        const char* hit = scan < decodedLength_ ? FindByte(base + scan, base + decodedLength_, terminator[0])
                                                : base + decodedLength_;
        if (hit != base + decodedLength_) {
            const auto at = static_cast<std::size_t>(hit - base);
            // The terminator may be split between two chunks, so more is read until its full
            // length can be compared.
            while (decodedLength_ - at < terminator.size() && ReadChunk()) {
            }
            if (decodedLength_ - at >= terminator.size()) {
                if (SameFolded(decoded_ + at, terminator)) {
                    readIndex_ = at + terminator.size();
                    return {decoded_ + start, at - start};
                }
                // Goes on one byte further, not behind the compared text: in "a--->" the search
                // for "-->" fails at offset 1 and succeeds at 2, which gives the value "a-".
                scan = at + 1;
                continue;
            }
        } else {
            scan = decodedLength_;
            if (ReadChunk() || decodedLength_ > scan) continue;
        }
        readIndex_ = decodedLength_;
        if (debugOn_)
            Debug(TxnDebugLevel::Warning,
                  XmlFormat("stream terminated prematurely at pos %lld", L(Position())));
        return {};
    }
}

// Continues the search chunk by chunk. A name that runs into the end of the stream is answered as
// empty, with the text used up.
std::string_view TxnXmlParser::ReadNameSlow(std::size_t start) {
    std::size_t scan = decodedLength_;
    for (;;) {
        if (!ReadChunk() && decodedLength_ <= scan) {
            readIndex_ = decodedLength_;
            if (debugOn_)
                Debug(TxnDebugLevel::Warning,
                      XmlFormat("stream terminated prematurely at pos %lld", L(Position())));
            return {};
        }
        while (scan < decodedLength_ && !IsNameEnd(decoded_[scan])) ++scan;
        if (scan < decodedLength_) {
            readIndex_ = scan;
            return {decoded_ + start, scan - start};
        }
    }
}

// The byte that ends the name stays unread, so that the caller can tell '>' from '/' or a blank.
inline std::string_view TxnXmlParser::ReadName() {
    const char* base = decoded_;
    const char* begin = base + readIndex_;
    const char* end = base + decodedLength_;
    const char* at = FindNameEnd(begin, end);
    if (at == end) return ReadNameSlow(readIndex_);
    readIndex_ = static_cast<std::size_t>(at - base);
    return {begin, static_cast<std::size_t>(at - begin)};
}

// Consumes the text only on a match, ignoring case. After a mismatch readIndex_ is unchanged, so
// alternatives can be tried one after the other.
bool TxnXmlParser::CheckString(std::string_view text) {
    while (decodedLength_ - readIndex_ < text.size() && ReadChunk()) {
    }
    if (decodedLength_ - readIndex_ < text.size()) return false;
    if (!SameFolded(decoded_ + readIndex_, text)) return false;
    readIndex_ += text.size();
    return true;
}

inline TXmlElementType TxnXmlParser::ReadOpenTag() {
    // Start and end tags, without consuming the start tag's name.
    if (readIndex_ < decodedLength_) {
        const char c = decoded_[readIndex_];
        if (c == '/') {
            ++readIndex_;
            return T::EndTag;
        }
        if (c != '!' && c != '?') return T::Element;
    }
    return ReadOpenTagSlow();
}

// The '<' is already consumed. This reads on just far enough to know the type, so that each node's
// ParseStream starts right behind its opening, such as "<!--" or "<![CDATA[".
TXmlElementType TxnXmlParser::ReadOpenTagSlow() {
    if (readIndex_ >= decodedLength_ && EnsureData() <= 0) return T::Error;
    const char c = decoded_[readIndex_++];
    // Stays in place when an opening begins like a known one and then differs, as in "<!-x".
    T result = T::Error;
    switch (c) {
        case '!': {
            const char c2 = Lower(NextChar());
            switch (c2) {
                case '-':
                    if (CheckString("-")) result = T::Comment;
                    break;
                case '[':
                    if (CheckString("cdata[")) result = T::CData;
                    break;
                case 'a':
                    if (CheckString("ttlist")) result = T::DtdAttList;
                    break;
                case 'd':
                    if (CheckString("octype")) result = T::DocType;
                    break;
                case 'e':
                    if (CheckString("lement")) result = T::DtdElement;
                    if (CheckString("ntity")) result = T::DtdEntity;
                    break;
                case 'n':
                    if (CheckString("otation")) result = T::DtdNotation;
                    break;
                default: WarnIllegalTag(*this, TxnDebugLevel::Error, ByteText(c2));
            }
            break;
        }
        case '/': result = T::EndTag; break;
        case '?':
            // "<?xml-stylesheet" matches both strings, "<?xml version" only the first. With
            // "<?target" nothing is consumed, so the name is still there for the instruction's
            // value.
            if (CheckString("xml"))
                result = CheckString("-stylesheet") ? T::Stylesheet : T::Declaration;
            else
                result = T::Instruction;
            break;
        // The byte read is the first of the element's name and goes back for ReadName.
        default: MoveBack(); result = T::Element;
    }
    return result;
}

// ---- deferred parsing

std::string_view XmlElementNameAt(std::string_view text, std::size_t position) {
    // position is that of the name, behind the '<'; DeferChild records the place of a child in the
    // same way.
    if (position >= text.size()) return {};
    const char* begin = text.data() + position;
    const char* end = text.data() + text.size();
    const char* at = FindNameEnd(begin, end);
    // A name running into the end reads as none.
    if (at == end) return {};
    return TrimBlanksUtf8({begin, static_cast<std::size_t>(at - begin)});
}

// Passes over one element child and notes it, either in the list of a deferred parent or, when the
// parent is itself only being checked, in that parent's frame. On a second pass over a large
// element the spans found by the first are used, and the child's text is skipped.
void TxnXmlParser::DeferChild(TxnElement& parent) {
    const auto start = static_cast<uint64_t>(Position());
    TSpan span;
    if (known_) {
        // Parsing a large element again: its element children were checked before.
        if (nextKnown_ >= known_->size() || (*known_)[nextKnown_].start != start) throw TxnRestart();
        span = (*known_)[nextKnown_++];
        // Jumps behind the child's end tag. Spans hold stream positions, so the base is taken off
        // to get an index into the buffer.
        readIndex_ = static_cast<std::size_t>(span.end - static_cast<uint64_t>(basePosition_));
    } else {
        span = CheckChild(start);
    }
    if (parent.deferred_) {
        tree_->ListOf(parent).push_back(span.large ? TxnDeferredTree::NodeEntry(span.large)
                                                   : TxnDeferredTree::PlaceEntry(start, span.nameId));
        if (span.large) TXmlNode::SetParentOf(*span.large, &parent);
    } else {
        // checking_ counts the elements under check, and the child's own check is finished here,
        // so the last frame in use is that of parent.
        frames_[static_cast<std::size_t>(checking_ - 1)].push_back(span);
    }
}

// Parses the child completely to find its end and to apply the same rules as an ordinary parse,
// then lets the nodes go. Its own element children come back here through DeferChild, one frame
// per level.
TxnXmlParser::TSpan TxnXmlParser::CheckChild(uint64_t start) {
    if (start > TxnDeferredTree::LastPlace) throw TxnRestart();
    // Only the outermost check switches to the scratch pool; nested ones already run in it, and
    // the outermost switches back at its end.
    if (!checking_) {
        if (!scratch_) scratch_ = std::make_unique<TxnNodePool>(document_, strings_);
        keptPool_ = pool_;
        pool_ = scratch_.get();
    }
    // Frames are addressed by number, not held by reference, because a nested check may grow
    // frames_ and move them.
    const auto frame = static_cast<std::size_t>(checking_++);
    if (frames_.size() <= frame) frames_.resize(frame + 1);
    frames_[frame].clear();
    auto element = Create<TxnElement>();
    // Any other answer means that the child was not closed in its own place, for instance after a
    // repaired end tag, so a start and an end would not describe it.
    if (element->ParseStream(*this) != element.get()) throw TxnRestart();
    // An Id from another table would mean nothing to the document, so 0 is recorded then. It has
    // to be read before the element is released.
    const uint32_t nameId = strings_ == &document_->StringTable() ? element->NameId() : 0;
    element.reset();
    const auto end = static_cast<uint64_t>(Position());
    // A length equal to largeElement_ does not count as large. The node is built now because the
    // frame holds the children's spans only until the next element at this level clears it.
    TXmlNode* large = end - start > largeElement_ ? BuildLarge(start, end, frames_[frame]) : nullptr;
    // A long list's room goes back; a short one's is kept for the next element.
    if (frames_[frame].capacity() > 4096) frames_[frame] = {};
    if (!--checking_) pool_ = keptPool_;
    return {start, end, large, nameId};
}

// Parses a checked element a second time, now into the pool that is kept. Only its own tag, text
// and other nodes are read again, since the spans in children let DeferChild jump over each
// element child.
TXmlNode* TxnXmlParser::BuildLarge(uint64_t start, uint64_t end, const std::vector<TSpan>& children) {
    TxnNodePool& pool = *keptPool_;
    // The second parser works on this one's text in place. That holds because this parser reads no
    // chunk, and so does not move the buffer, until it is done.
    TxnXmlParser again({decoded_, decodedLength_}, start - static_cast<uint64_t>(basePosition_), *document_, pool,
                       keepWhiteSpace_);
    // Its long values stay in this parser's kept text, in the table that follows the text.
    again.keepText_ = keepText_ && &pool.Strings() == strings_;
    again.tree_ = tree_;
    again.known_ = &children;
    auto element = NewNodeIn<TxnElement>(pool, document_);
    tree_->NewList(*element);
    const TXmlNode* answer = element->ParseStream(again);
    again.SettleIds();
    // Both passes must agree: the element closes itself, ends at the same position and has used up
    // every span.
    if (answer != element.get() || static_cast<uint64_t>(again.Position()) != end ||
        again.nextKnown_ != children.size())
        throw TxnRestart();
    // The span now carries the only pointer to the node. An element is longer than its child, so
    // the parent of a large child is large too and takes the node into its list on its own second
    // pass.
    return element.release();
}

// ---- the root level

void TxnXmlParser::ParseDocument() {
    TXmlDocument& doc = *document_;
    TxnNodeList& roots = doc.RootNodes();
    // Each round takes the text before the next '<' and then one node. A tag that cannot be used
    // ends the loop, and the roots read so far stay.
    while (!AtEnd()) {
        const int64_t position = Position();
        std::string_view text = ReadStringUntilChar('<');
        if (!keepWhiteSpace_) text = TrimBlanksUtf8(text);
        if (!text.empty()) {
            auto node = Create<TxnCharData>();
            node->StorePosition(position);
            node->SetValueUtf8(text);
            TXmlNode* raw = node.get();
            roots.Add(std::move(node));
            FireCreated(*this, doc, raw);
            FireParsed(*this, doc, raw);
        }
        // No '<' followed: the text just read was the last of the stream.
        if (AtEnd()) break;
        const T type = ReadOpenTag();
        if (type == T::Error) {
            WarnIllegalTag(*this, TxnDebugLevel::Warning, "<");
            break;
        }
        TXmlNodePtr node = CreateOf(type);
        if (!node) {
            if (debugOn_)
                Debug(TxnDebugLevel::Warning, XmlFormat("unsupported tag (\"%s\") at pos %lld",
                                                        ElementTypeDisplayName(type), L(Position())));
            break;
        }
        TXmlNode* raw = node.get();
        // Added before it is parsed, so that handlers find the node in the tree and
        // FindFirstOfType below can tell whether it is the document element.
        roots.Add(std::move(node));
        if (type != T::Element) FireCreated(*this, doc, raw);
        // The document element of a deferred load keeps its element children as places.
        const bool deferred = tree_ && type == T::Element && roots.FindFirstOfType(T::Element) == raw;
        if (deferred) tree_->NewList(static_cast<TxnElement&>(*raw));
        // Outside a deferred load an unclosed root is kept as it is; places cannot be relied on
        // then, so a deferred one starts over.
        if (raw->ParseStream(*this) != raw && deferred) throw TxnRestart();
        // Has to come before the handler and before the encoding is read from the node, as both
        // look at its strings.
        SettleIds();
        FireParsed(*this, doc, raw);
        if (type == T::Declaration) {
            const std::string encoding = raw->GetAttributeValueByName("encoding");
            // A UTF-16 document need not name its encoding: its first bytes already did, and
            // reading on as UTF-8 would garble every character.
            const bool keep = encoding.empty() && (Encoding == TXmlStreamEncoding::Utf16 ||
                                                   Encoding == TXmlStreamEncoding::UnicodeFFFE);
            if (!keep) {
                Encoding = EncodingByName(encoding);
                // Encoding is set first, because this call decodes the current chunk again with
                // it; text behind the declaration is read in the declared encoding from here on.
                SetCodePage(CodePageByName(encoding, 65001));
            }
            if (debugOn_)
                Debug(TxnDebugLevel::Info, XmlFormat("declaration with encoding \"%s\" and codepage %d",
                                                     encoding.c_str(), codePage_));
        } else if (type == T::Comment && doc.DropCommentsOnParse) {
            if (debugOn_) Debug(TxnDebugLevel::Info, "option DropCommentsOnParse is true, deleting comment");
            // Deleted only after its parsed event; raw must not be used from here on.
            roots.Delete(roots.IndexOf(raw));
        }
    }
    SettleIds();
}

// ---- node syntaxes

TXmlNode* TxnCharData::ParseStream(TxnXmlParser&) {
    // Text has no syntax of its own: the code that reads content finds where it ends and fills the
    // node.
    return this;
}

void TxnCharData::ParseCoreValue(TxnXmlParser& p, std::string_view text) {
    p.SetStringId(text, valueId_);
}

void TxnCharData::StoreCoreValue(TxnXmlParser& p, std::string_view text) {
    p.StoreValue(text, valueId_);
}

namespace {

// A quoted value: the quote read (stored whatever it is) and the value's Id.
[[gnu::always_inline]] inline void ParseQuotedValue(TxnXmlParser& p, uint8_t& quote, uint32_t& id) {
    const char c = p.SkipBlanks();
    quote = static_cast<uint8_t>(c);
    // The value ends at the same kind of quote that opened it, so "it's" in double quotes keeps
    // its apostrophe.
    if (c == '"' || c == '\'') {
        p.SetStringId(p.ReadStringUntilChar(c), id);
        return;
    }
    // The byte that should have been a quote is consumed all the same, and the value gets Id 0.
    id = 0;
    if (p.DebugOn())
        p.Debug(TxnDebugLevel::Warning, XmlFormat("quote char expected at pos %lld", L(p.Position())));
}

}  // namespace

TXmlNode* TxnQuotedText::ParseStream(TxnXmlParser& p) {
    ParseQuotedValue(p, small_, valueId_);
    return this;
}

TXmlNode* TxnAttribute::ParseStream(TxnXmlParser& p) {
    ParseNameAndValue(p);
    return this;
}

[[gnu::always_inline]] inline void TxnAttribute::ParseNameAndValue(TxnXmlParser& p) {
    StorePosition(p.Position());
    // The name is everything up to '=' without its outer blanks, so a = "1" gives the name a. Its
    // Id is taken at once, since reading the value may move the text that the view points into.
    nameId_ = p.NameId(TrimBlanksUtf8(p.ReadStringUntilChar('=')));
    if (held_)
        ValueNode().ParseStream(p);
    else
        ParseQuotedValue(p, small_, valueId_);
}

// The opening is already consumed, so the value is all text up to the first "-->". Without one the
// value is empty and the rest of the stream is used up.
TXmlNode* TxnComment::ParseStream(TxnXmlParser& p) {
    p.StoreValue(p.ReadStringUntilString("-->"), valueId_);
    return this;
}

TXmlNode* TxnCData::ParseStream(TxnXmlParser& p) {
    p.StoreValue(p.ReadStringUntilString("]]>"), valueId_);
    return this;
}

TXmlNode* TxnInstruction::ParseStream(TxnXmlParser& p) {
    p.StoreValue(p.ReadStringUntilString("?>"), valueId_);
    return this;
}

TXmlNode* TxnStyleSheet::ParseStream(TxnXmlParser& p) {
    SetValueUtf8(p.ReadStringUntilString("?>"));
    return this;
}

// With KeepWhiteSpace, blanks other than a single space become a node of their own between the
// attributes; a single space or none leaves no trace.
char TxnContainerNode::SkipAttributeBlanks(TxnXmlParser& p) {
    std::string blanks;
    const char c = p.SkipBlanks(&blanks);
    if (!blanks.empty() && blanks != " ") {
        if (p.DebugOn()) HintBlanks(p, blanks);
        if (p.KeepWhiteSpace()) {
            auto space = p.Create<TxnWhiteSpace>();
            space->StoreCoreValue(p, blanks);
            Add(std::move(space));
        }
    }
    return c;
}

// Answers the consumed byte that ended the list, or 0 at the end of the stream; judging it is left
// to the caller.
char TxnContainerNode::ParseAttributeList(TxnXmlParser& p) {
    TXmlDocument& doc = *p.Document();
    const bool wantBlanks = p.DebugOn() || p.KeepWhiteSpace();
    while (!p.AtEnd()) {
        const char c = wantBlanks ? SkipAttributeBlanks(p) : p.SkipBlanks();
        if (IsListEnd(c)) return c;
        if (c == 0 && p.EndOfStream()) return 0;
        // The byte just read is the first of an attribute's name.
        p.MoveBack();
        auto attribute = p.Create<TxnAttribute>();
        TxnAttribute* raw = attribute.get();
        // raw stays usable after the move because the element now owns the attribute. The created
        // event comes before the name and value are read, the parsed event after.
        AddToAttributeBlock(std::move(attribute));
        FireCreated(p, doc, raw);
        raw->ParseNameAndValue(p);
        FireParsed(p, doc, raw);
    }
    return 0;
}

// Unlike an attribute, a quoted text is read before it joins the node, and both events come after
// that.
char TxnContainerNode::ParseQuotedTextList(TxnXmlParser& p) {
    TXmlDocument& doc = *p.Document();
    while (!p.AtEnd()) {
        const char c = SkipBlanksHinted(p);
        if (IsListEnd(c)) return c;
        if (c == 0 && p.EndOfStream()) return 0;
        p.MoveBack();
        auto text = p.Create<TxnQuotedText>();
        TXmlNode* raw = text.get();
        raw->ParseStream(p);
        Add(std::move(text));
        FireCreated(p, doc, raw);
        FireParsed(p, doc, raw);
    }
    return 0;
}

TXmlNode* TxnDeclaration::ParseStream(TxnXmlParser& p) {
    // A list that does not end in "?>" gives only a warning, and the declaration is kept with the
    // attributes read so far.
    const char c = ParseAttributeList(p);
    if (c == '?') {
        const char c2 = p.NextChar();
        if (c2 != '>') WarnIllegalEndTag(p, c2);
    } else {
        WarnIllegalEndTag(p, c);
    }
    return this;
}

// Reads the name, the attributes and, unless the tag closes itself, the content. The answer is
// this when the element ends here, and another node or null when the lists above it have to end as
// well.
TXmlNode* TxnElement::ParseStream(TxnXmlParser& p) {
    TXmlDocument& doc = *p.Document();
    p.Flush();
    valueIndex_ = -1;
    StorePosition(p.Position());
    nameId_ = p.NameId(TrimBlanksUtf8(p.ReadName()));
    FireCreated(p, doc, this);
    // Most tags have no attributes.
    const char c = p.SkipIf('>') ? '>' : ParseAttributeList(p);
    // Taken before any content is added, so it marks where the attributes and the white space
    // between them end in the node list.
    directNodeCount_ = NodeCount();
    if (c == '/') {
        const char c2 = p.NextChar();
        if (c2 == '>') {
            // small_ keeps how the element was closed: 2 for "/>", and 1 once ParseElementList
            // meets an end tag.
            small_ = 2;
            FireProgress(p, doc, p.Position());
        } else {
            WarnIllegalEndTag(p, c2);
        }
        return this;
    }
    if (c != '>') {
        WarnIllegalEndTag(p, c);
        return this;
    }
    p.EnterElement();
    TXmlNode* answer = ParseElementList(p, kElementContent);
    p.LeaveElement();
    FireProgress(p, doc, p.Position());
    return answer;
}

void TxnElement::ParseIntermediateData(TxnXmlParser& p) {
    ParseText(p);
}

[[gnu::always_inline]] inline void TxnElement::ParseText(TxnXmlParser& p) {
    TXmlDocument& doc = *p.Document();
    // Most text between tags is indentation: it makes no node.
    if (!p.KeepWhiteSpace() && p.SkipBlankText()) return;
    // The position is that of the first byte behind the last tag, blanks included, even though the
    // value is trimmed.
    const int64_t position = p.Position();
    std::string_view text = p.ReadStringUntilChar('<');
    if (!p.KeepWhiteSpace()) text = TrimBlanksUtf8(text);
    if (text.empty()) return;
    auto node = p.Create<TxnCharData>();
    node->StorePosition(position);
    node->ParseCoreValue(p, text);
    TXmlNode* raw = node.get();
    const int32_t index = AddContent(std::move(node));
    // The first text or CDATA section becomes the element's value; later ones leave the index
    // alone.
    if (valueIndex_ == -1) valueIndex_ = index;
    FireCreated(p, doc, raw);
    FireParsed(p, doc, raw);
}

// Alternates between text up to a '<' and the tag behind it until the end tag comes. Null means
// that the content broke off: the stream ended, a tag was not allowed, or the ']' of a document
// type was reached.
TXmlNode* TxnElement::ParseElementList(TxnXmlParser& p, uint32_t supportedTags) {
    TXmlDocument& doc = *p.Document();
    // Only a document type reads its content differently; elements skip the virtual call.
    const bool docType = ElementType() == T::DocType;
    while (!p.AtEnd()) {
        if (docType)
            ParseIntermediateData(p);
        else
            ParseText(p);
        if (p.AtEnd()) {
            if (p.DebugOn())
                p.Debug(TxnDebugLevel::Error,
                        XmlFormat("stream terminated prematurely at pos %lld", L(p.Position())));
            return nullptr;
        }
        const char c = p.LastChar();
        if (c == ']' && docType) return nullptr;
        if (c != '<') continue;
        const T type = p.ReadOpenTag();
        if (!(supportedTags & Bit(type))) {
            WarnIllegalTag(p, TxnDebugLevel::Warning, ElementTypeDisplayName(type));
            return nullptr;
        }
        if (type == T::EndTag) {
            small_ = 1;
            const std::string_view name = p.StringOf(nameId_);
            // Most end tags match the name at once. The way below reads up to '>' and trims, so
            // "</a >" closes a as well.
            if (p.SkipEndTagOf(name)) {
                nodes_.Pack();
                return this;
            }
            const std::string_view endView = TrimBlanksUtf8(p.ReadStringUntilChar('>'));
            if (endView.size() == name.size() && XmlSameBytes(endView.data(), name.data(), name.size())) {
                nodes_.Pack();
                return this;
            }
            const std::string endName(endView);
            if (p.DebugOn())
                p.Debug(
                    TxnDebugLevel::Warning,
                    XmlFormat("begin and end tag mismatch: \"%s\" and \"%s\" at line %lld (pos %lld)",
                              GetNameUtf8().c_str(), endName.c_str(), L(p.LineNumber()), L(p.Position())));
            // Without repair a wrong end tag closes this element as if it had the right name.
            if (!doc.RepairEndTags) return this;
            return RepairEndTag(p, endName);
        }
        // Children of a deferred element, and everything below an element under check, get no node
        // in this list.
        if (type == T::Element && (deferred_ || p.Checking())) {
            p.DeferChild(*this);
            continue;
        }
        TXmlNodePtr node = type == T::Element ? p.Create<TxnElement>() : p.CreateOf(type);
        if (!node) {
            WarnIllegalTag(p, TxnDebugLevel::Warning, ElementTypeDisplayName(type));
            return nullptr;
        }
        TXmlNode* created = node.get();
        // Tags give no attribute or white-space nodes.
        const int32_t index = AddContent(std::move(node));
        if (type != T::Element) FireCreated(p, doc, created);
        TXmlNode* answer = created->ParseStream(p);
        // The answer travels up unchanged until it meets its own element. In "<a><b></a>" with
        // repair on, b answers a; the list of a sees that this is not b and returns it, and a's
        // caller takes a as properly closed.
        if (answer != created) {
            if (p.DebugOn())
                p.Debug(
                    TxnDebugLevel::Warning,
                    XmlFormat(
                        "level mismatch between subnode \"%s\" and endnode \"%s\" at line %lld (pos %lld)",
                        created->GetNameUtf8().c_str(), answer ? answer->GetNameUtf8().c_str() : "nil",
                        L(p.LineNumber()), L(p.Position())));
            return answer;
        }
        if (type == T::CData && valueIndex_ < 0) valueIndex_ = index;
        FireParsed(p, doc, created);
    }
    return nullptr;
}

// Moves this element up one level at a time until its parent has the end tag's name or there is no
// grandparent. In "<a><b><c></a>" c goes from b to a and becomes a sibling of b, and the answer a
// closes both b and a in the lists above.
TXmlNode* TxnElement::RepairEndTag(TxnXmlParser& p, std::string_view endTagName) {
    for (int32_t counter = 0;; ++counter) {
        TXmlNode* parent = Parent();
        const std::string parentName = parent ? parent->GetNameUtf8() : std::string();
        if (parentName == endTagName) {
            if (p.DebugOn())
                p.Debug(TxnDebugLevel::Hint,
                        XmlFormat("parent%d = \"%s\", this endtag = \"%s\": maybe \"%s\" should be closed",
                                  counter, parentName.c_str(), std::string(endTagName).c_str(),
                                  GetNameUtf8().c_str()));
            break;
        }
        TXmlNode* grandparent = parent ? parent->Parent() : nullptr;
        if (grandparent) {
            if (p.DebugOn())
                p.Debug(
                    TxnDebugLevel::Info,
                    XmlFormat("moving node \"%s\" from parent \"%s\" to grandparent \"%s\"",
                              GetNameUtf8().c_str(), parentName.c_str(), grandparent->GetNameUtf8().c_str()));
            // Extracting and adding are one step: the element is handed from parent to grandparent
            // and stays alive while its own method runs.
            grandparent->NodeAdd(parent->NodeExtract(this));
        }
        if (parentName.empty() || !grandparent) break;
    }
    nodes_.Pack();
    return Parent();
}

TXmlNode* TxnDocType::ParseStream(TxnXmlParser& p) {
    SkipBlanksBefore(p);
    nameId_ = AddString(TrimBlanksUtf8(p.ReadName()));
    SkipBlanksBefore(p);
    char c = p.NextChar();
    if (c != '>' && c != '[') {
        // The byte was read only to look for '>' or '['; it goes back so that the keyword is
        // matched from its first letter.
        if (c || !p.EndOfStream()) p.MoveBack();
        if (p.CheckString("SYSTEM")) {
            externalId_.SetCoreValue("SYSTEM");
            systemLiteral_.ParseStream(p);
        } else if (p.CheckString("PUBLIC")) {
            externalId_.SetCoreValue("PUBLIC");
            // PUBLIC is followed by two literals, the public one first; SYSTEM has only the second
            // kind.
            publicLiteral_.ParseStream(p);
            systemLiteral_.ParseStream(p);
        } else {
            WarnIllegalTag(p, TxnDebugLevel::Warning, ByteText(c));
            return this;
        }
        c = p.SkipBlanks();
    }
    TXmlNode* answer = this;
    if (c == '[') {
        // The answer is not used, as the list also gives null when it ends properly at ']'.
        ParseElementList(p, kInternalSubset);
        c = p.SkipBlanks();
        // With an internal subset the answer is null even after a proper '>'; ParseDocument acts
        // on the answer only for the document element of a deferred load.
        answer = nullptr;
    }
    if (c != '>') WarnIllegalTag(p, TxnDebugLevel::Warning, ByteText(c));
    return answer;
}

// Passes over whatever stands between declarations, word by word. The '<' or ']' it stops at is
// consumed, and ParseElementList finds it through LastChar.
void TxnDocType::ParseIntermediateData(TxnXmlParser& p) {
    for (;;) {
        const char c = SkipBlanksHinted(p);
        if (c == '<' || c == ']') return;
        if (c == 0 && p.EndOfStream()) return;
        // The word is dropped. SkipBlanksHinted has already consumed its first byte, so the loop
        // moves on even when ReadName stops at once.
        p.ReadName();
    }
}

TXmlNode* TxnDtdElement::ParseStream(TxnXmlParser& p) {
    SkipBlanksBefore(p);
    nameId_ = AddString(TrimBlanksUtf8(p.ReadName()));
    SkipBlanksBefore(p);
    const char c = ParseQuotedTextList(p);
    if (c == '>') return this;
    // A declaration that does not end in '>' ends the whole parse here, while most other wrong
    // ends give only a warning.
    throw Exception(XmlFormat("illegal end tag (\"%s\") at line %lld (streampos %lld)", ByteText(c).c_str(),
                              L(p.LineNumber()), L(p.Position())));
}

}  // namespace qm
