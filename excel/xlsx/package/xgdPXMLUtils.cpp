/*
 * Decodes and escapes the text of package XML, and keeps the attribute records of a tag. Decoding
 * works in place: a write index follows a read index through the caller's bytes, and no step
 * writes more than it has read. The result is a view of those bytes, unless they are not valid
 * UTF-8, in which case the text is rebuilt in a fallback string. The attribute list turns recorded
 * offsets into views through the same decoder, while added attributes own their strings.
 */
#include "excel/xlsx/package/xgdPXMLUtils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "excel/base/XLSClasses.h"
#include "foundation/Exception.h"
#include "foundation/UUtf8.h"
#include "foundation/UXmlEscape.h"

namespace qm {

namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
// The longest reference worth reading: "&#x0010FFFF;" with a few leading zeros.
constexpr std::size_t kMaxReference = 32;

// Writes the UTF-8 form of cp at p; returns its length.
std::size_t PutUtf8(char* p, char32_t cp) {
    std::string bytes;
    UUtf8::Append(bytes, cp);
    std::memcpy(p, bytes.data(), bytes.size());
    return bytes.size();
}

// Decodes the reference at p[r] == '&' (p[r, n) holds the rest of the text) into p[w];
// returns false when it is not a reference we know, which then stays as written.
bool DecodeReference(char* p, std::size_t n, std::size_t& r, std::size_t& w) {
    // The search for ';' stops 32 bytes after the '&', so a stray ampersand in a long text costs a
    // short look and not a scan to its end.
    const std::size_t limit = std::min(n, r + 1 + kMaxReference);
    const void* semi = std::memchr(p + r + 1, ';', limit - r - 1);
    if (!semi) return false;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(semi) - p);
    const std::string_view name(p + r + 1, end - r - 1);
    // A zero from either lookup means the name is unknown. On that path r and w are unchanged, so
    // the caller can copy the '&' as an ordinary byte and go on.
    if (const char single = UXmlEscape::PredefinedEntity(name)) {
        p[w++] = single;
    } else {
        const char32_t cp = UXmlEscape::CharReference(name);
        if (cp == 0) return false;
        // Every reference is at least as long as the UTF-8 bytes it stands for.
        w += PutUtf8(p + w, cp);
    }
    r = end + 1;
    return true;
}

}  // namespace

bool XgdIsXmlName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t pos = 0; pos < name.size();) {
        const auto b = static_cast<unsigned char>(name[pos]);
        // Bit 1 of the table marks bytes that may start a name, bit 2 those that may follow.
        if (b < 0x80) {
            // The common case, tag names of ASCII letters.
            if (!(xgdtables::AsciiName[b] & (pos == 0 ? 1 : 2))) return false;
            ++pos;
            continue;
        }
        const std::size_t at = pos;
        const char32_t c = UUtf8::Decode(name, pos);
        // U+FFFD is itself allowed in XML names, so the character alone cannot show an error.
        // Properly encoded it takes three bytes; an advance of one byte means malformed input.
        if (c == 0xFFFD && pos == at + 1) return false;  // not UTF-8
        if (!(at == 0 ? UXmlEscape::IsNameStartChar(c) : UXmlEscape::IsNameChar(c))) return false;
    }
    return true;
}

// Turns CR LF and lone CR into LF and returns the new length: the six bytes a CR LF b CR c become
// the five bytes a LF b LF c. Bytes past the returned length are leftovers.
std::size_t XgdNormaliseLineEnds(char* p, std::size_t n) {
    const void* cr = std::memchr(p, '\r', n);
    if (!cr) return n;
    std::size_t r = static_cast<std::size_t>(static_cast<const char*>(cr) - p), w = r;
    while (r < n) {
        char c = p[r++];
        if (c == '\r') {
            c = '\n';
            if (r < n && p[r] == '\n') ++r;
        }
        p[w++] = c;
    }
    return w;
}

// The returned view points into p or into fallback, so it lasts only while both stay unchanged.
// fallback is written only for malformed UTF-8; callers tell the cases apart by comparing data
// pointers.
std::string_view XgdDecodeText(char* p, std::size_t n, bool cdata, std::string& fallback) {
    // The common case, ASCII without references or CR: nothing to do. Short texts byte by byte,
    // long ones eight bytes at a time.
    if (n <= 16) {
        unsigned char seen = 0;
        std::size_t plain = 0;
        while (plain < n && p[plain] != '&' && p[plain] != '\r' && !(cdata && p[plain] == '<'))
            seen |= static_cast<unsigned char>(p[plain++]);
        if (plain == n && seen < 0x80) return {p, n};
    } else if (!std::memchr(p, '&', n) && !(cdata && std::memchr(p, '<', n)) && !std::memchr(p, '\r', n)) {
        // ORing the words keeps any high bit that was set, so one test at the end finds a
        // non-ASCII byte anywhere, including the tail bytes folded into the low byte.
        std::uint64_t seen = 0;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            seen |= word;
        }
        for (; i < n; ++i) seen |= static_cast<unsigned char>(p[i]);
        if (!(seen & 0x8080808080808080ull)) return {p, n};
    }
    // Line ends first, so that a CR from a reference stays a CR.
    n = XgdNormaliseLineEnds(p, n);
    std::size_t r = 0, w = 0;
    while (r < n) {
        // A run of plain bytes.
        std::size_t run = r;
        if (cdata) {
            while (run < n && p[run] != '&' && p[run] != '<') ++run;
        } else {
            // Without CDATA a '<' is an ordinary byte, so only '&' ends a run.
            const void* amp = std::memchr(p + r, '&', n - r);
            run = amp ? static_cast<std::size_t>(static_cast<const char*>(amp) - p) : n;
        }
        // Until something has shrunk, the run is already in place. Afterwards source and target
        // may overlap, hence memmove.
        if (w != r) std::memmove(p + w, p + r, run - r);
        w += run - r;
        r = run;
        if (r >= n) break;
        if (p[r] == '<') {
            // A CDATA section: its content as it stands.
            const std::size_t start = r + kCdataOpen.size();
            // With cdata set, each remaining '<' is taken to open a section; the opening marker is
            // skipped by length, not compared. For example, a<![CDATA[&lt;]]>&lt; gives a&lt;<
            // because the content is copied past the reference decoder. An unclosed section runs
            // to the end of the text.
            const std::string_view rest(p + start, start < n ? n - start : 0);
            const std::size_t close = rest.find(kCdataClose);
            const std::size_t len = close == std::string_view::npos ? rest.size() : close;
            std::memmove(p + w, p + start, len);
            w += len;
            r = close == std::string_view::npos ? n : start + len + kCdataClose.size();
        } else if (!DecodeReference(p, n, r, w)) {
            p[w++] = p[r++];
        }
    }
    const std::string_view text(p, w);
    if (UUtf8::IsValid(text)) return text;
    fallback.clear();
    // A replacement character takes three bytes where the bad input may have one, so the repaired
    // text might not fit in p.
    for (std::size_t pos = 0; pos < text.size();) UUtf8::Append(fallback, UUtf8::Decode(text, pos));
    return fallback;
}

// Unlike XgdDecodeText, this treats '<' as plain text and does not check UTF-8, so the result
// always stays in p and a length is enough: x&amp;y goes from 7 bytes to 3.
std::size_t XgdDecodeReferences(char* p, std::size_t n) {
    n = XgdNormaliseLineEnds(p, n);
    std::size_t r = 0, w = 0;
    while (r < n) {
        const void* amp = std::memchr(p + r, '&', n - r);
        const std::size_t run = amp ? static_cast<std::size_t>(static_cast<const char*>(amp) - p) : n;
        if (w != r) std::memmove(p + w, p + r, run - r);
        w += run - r;
        r = run;
        if (r < n && !DecodeReference(p, n, r, w)) p[w++] = p[r++];
    }
    return w;
}

void XgdAppendEscaped(std::string& out, std::string_view text, bool attribute, bool keepLiteral, bool escapeCR) {
    constexpr TXmlEscapeRules kAttribute = kXgdAttributeRules;
    constexpr TXmlEscapeRules kText{
        .Unfit = TXmlEscapeRules::TUnfit::HexEscape, .CheckUtf8 = true, .ProtectLiteral = true};
    // The rules are template arguments, so these variants must be built at compile time, and each
    // flag combination needs its own call below.
    constexpr auto kept = [](TXmlEscapeRules rules) {
        rules.ProtectLiteral = false;
        return rules;
    };
    constexpr auto withCR = [](TXmlEscapeRules rules) {
        rules.HexEscapeCR = true;
        return rules;
    };
    // escapeCR has no effect on attributes.
    if (attribute) {
        if (keepLiteral)
            UXmlEscape::Append<kept(kAttribute)>(out, text);
        else
            UXmlEscape::Append<kAttribute>(out, text);
    } else if (escapeCR) {
        if (keepLiteral)
            UXmlEscape::Append<kept(withCR(kText))>(out, text);
        else
            UXmlEscape::Append<withCR(kText)>(out, text);
    } else {
        if (keepLiteral)
            UXmlEscape::Append<kept(kText)>(out, text);
        else
            UXmlEscape::Append<kText>(out, text);
    }
}

// Order does not count: "ab" and "ba" both give 195.
int32_t XgdByteHashSum(std::string_view bytes) {
    uint32_t sum = 0;
    for (unsigned char c : bytes) sum += c;
    return static_cast<int32_t>(sum);
}

// The multiplier changes after each byte, so order counts here. Arithmetic wraps in 32 unsigned
// bits, and large results come out negative after the cast.
int32_t XgdByteHashRS(std::string_view bytes) {
    uint32_t h = 0, a = 63689;
    for (unsigned char c : bytes) {
        h = h * a + c;
        a *= 378551u;
    }
    return static_cast<int32_t>(h);
}

void TXgdXMLAttributeList::Grow(TXgdXmlAttributeArray& records) {
    records.resize(std::max<std::size_t>(8, records.size() * 2));
}

// Expects the first count records to hold offsets into buffer. End offsets are inclusive: start 5
// and end 7 is three bytes, and an end one below the start is empty. The views last only while the
// buffer's bytes stay put.
void TXgdXMLAttributeList::SetRawAttributes(char* buffer, int32_t count) {
    count_ = 0;
    if (count > static_cast<int32_t>(records_.size())) records_.resize(static_cast<std::size_t>(count));
    std::string fallback;
    for (int32_t i = 0; i < count; ++i) {
        TXgdXmlAttribute& a = records_[static_cast<std::size_t>(i)];
        // Views of the buffer: a large sheet part copies no attribute text.
        a.NameView = std::string_view(buffer + a.NameStart, static_cast<std::size_t>(a.NameEnd - a.NameStart + 1));
        a.NameOwned = false;
        const std::size_t len = static_cast<std::size_t>(a.ValueEnd - a.ValueStart + 1);
        const std::string_view value = XgdDecodeText(buffer + a.ValueStart, len, false, fallback);
        a.ValueOwned = !fallback.empty() && value.data() == fallback.data();
        if (a.ValueOwned) {
            // Swapping hands over the repaired text without a copy; clearing then readies the
            // string for the next value.
            a.Value.swap(fallback);
            fallback.clear();
        } else {
            a.ValueView = value;
        }
        a.Tag = 0;
    }
    // Set last, so the list reads as empty if decoding throws partway.
    count_ = count;
}

void TXgdXMLAttributeList::Add(std::string_view name, std::string_view value) {
    if (count_ >= static_cast<int32_t>(records_.size())) Grow(records_);
    TXgdXmlAttribute& a = records_[static_cast<std::size_t>(count_)];
    // An empty range under the inclusive convention, since this text lies in no buffer.
    a.NameStart = a.ValueStart = 0;
    a.NameEnd = a.ValueEnd = -1;
    a.Name.assign(name);
    a.Value.assign(value);
    a.NameOwned = a.ValueOwned = true;
    a.Tag = 0;
    ++count_;
}

void TXgdXMLAttributeList::AddFrom(const TXgdXmlAttributeArray& records, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const TXgdXmlAttribute& a = records.at(static_cast<std::size_t>(i));
        Add(a.GetName(), a.GetValue());
    }
}

const TXgdXmlAttribute& TXgdXMLAttributeList::At(int32_t i) const {
    // Checked against count_, because records beyond it may be left over from an earlier tag.
    if (i < 0 || i >= count_) throw EListError(i);
    return records_[static_cast<std::size_t>(i)];
}

std::string TXgdXMLAttributeList::GetNameValueText(int32_t i) const {
    const TXgdXmlAttribute& a = At(i);
    std::string text(a.GetName());
    text += "=\"";
    XgdAppendEscaped(text, a.GetValue(), true);
    text += '"';
    return text;
}

int32_t TXgdXMLAttributeList::GetNameHashSum(int32_t i) const {
    return XgdByteHashSum(At(i).GetName());
}

int32_t TXgdXMLAttributeList::GetNameHashRS(int32_t i) const {
    return XgdByteHashRS(At(i).GetName());
}

}  // namespace qm
