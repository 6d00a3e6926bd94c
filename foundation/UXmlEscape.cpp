/*
 * Does the less frequent part of XML escaping and the character checks for reading XML. Append
 * copies plain runs itself and hands each byte that needs care to AppendSpecial, with its kind
 * from the rule table; AppendSpecial writes the replacement and returns the index where the scan
 * resumes. Malformed UTF-8 is told apart by length: Decode then gives U+FFFD after moving one
 * byte, whereas a real U+FFFD takes three. No state is kept between calls.
 */
#include "foundation/UXmlEscape.h"

#include <charconv>

#include "foundation/UUtf8.h"

namespace qm::UXmlEscape::detail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Writes exactly four hex digits, so cp must not exceed 0xFFFF; the callers pass single bytes,
// U+FFFE or U+FFFF. 0x0B gives "_x000B_".
void AppendHexEscape(std::string& out, char32_t cp) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char buf[7] = {'_', 'x', kHex[(cp >> 12) & 15], kHex[(cp >> 8) & 15], kHex[(cp >> 4) & 15], kHex[cp & 15],
                         '_'};
    out.append(buf, 7);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// _xHHHH_ at text[i].
bool IsLiteralEscape(std::string_view text, std::size_t i) {
    // The size test comes first, so that the reads up to text[i + 6] stay inside the text. The
    // caller has already seen the "_" at i.
    if (i + 7 > text.size() || text[i + 1] != 'x' || text[i + 6] != '_') return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (!IsHexDigit(text[i + k])) return false;
    return true;
}

void AppendUnfit(std::string& out, std::string_view bytes, char32_t cp, TXmlEscapeRules::TUnfit unfit) {
    switch (unfit) {
        case TXmlEscapeRules::TUnfit::Keep: out += bytes; break;
        case TXmlEscapeRules::TUnfit::Replace: out += kReplacement; break;
        case TXmlEscapeRules::TUnfit::HexEscape: AppendHexEscape(out, cp); break;
    }
}

}  // namespace

bool IsFitCharacter(std::string_view text, std::size_t& i) {
    // Decoding works on a copy of the index: on failure i still names the offending byte, which
    // Append then passes to AppendSpecial.
    std::size_t pos = i;
    const char32_t cp = UUtf8::Decode(text, pos);
    if ((cp == 0xFFFD && pos == i + 1) || cp == 0xFFFE || cp == 0xFFFF) return false;
    i = pos;
    return true;
}

std::size_t AppendSpecial(std::string& out, std::string_view text, std::size_t i, std::uint8_t kind,
                          const TXmlEscapeRules& rules) {
    const char c = text[i];
    switch (kind) {
        case kEntity:
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '\'': out += "&apos;"; break;
                default: out += "&quot;"; break;
            }
            return i + 1;
        // The look back is at the source text, not at out: "a]]>b" goes out as
        // "a]]]]><![CDATA[>b", and a ">" elsewhere is copied.
        case kCDataEnd:
            // A ">" after "]]" would end the section: close it and open another.
            out += i >= 2 && text[i - 1] == ']' && text[i - 2] == ']' ? "]]><![CDATA[>" : ">";
            return i + 1;
        case kWhitespace:
            if (rules.WhitespaceRefs || (c == '\r' && rules.RefCR))
                out += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
            else
                AppendHexEscape(out, static_cast<unsigned char>(c));
            return i + 1;
        case kUnfit: AppendUnfit(out, text.substr(i, 1), static_cast<unsigned char>(c), rules.Unfit); return i + 1;
        // Only the leading "_" is replaced, and the scan goes on at the "x": "_x0041_" becomes
        // "_x005F_x0041_", which reads back as "_x0041_".
        case kUnderscore: out += IsLiteralEscape(text, i) ? "_x005F_" : "_"; return i + 1;
        default: {
            // A multi-byte character: copied when well-formed and allowed.
            std::size_t pos = i;
            const char32_t cp = UUtf8::Decode(text, pos);
            // Just the one bad byte is replaced, so decoding starts afresh at the byte after it.
            if (cp == 0xFFFD && pos == i + 1)
                out += kReplacement;
            else if (cp == 0xFFFE || cp == 0xFFFF)
                AppendUnfit(out, text.substr(i, pos - i), cp, rules.Unfit);
            else
                out.append(text.data() + i, pos - i);
            return pos;
        }
    }
}

}  // namespace qm::UXmlEscape::detail

namespace qm::UXmlEscape {

bool IsXmlText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
        } else if (!detail::IsFitCharacter(text, i)) {
            return false;
        }
    }
    return true;
}

}  // namespace qm::UXmlEscape

namespace qm::UXmlEscape {

bool IsNameStartChar(char32_t c) {
    // The gaps between the ranges are deliberate exclusions, such as U+00D7 and U+00F7, the
    // multiplication and division signs.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

char PredefinedEntity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    if (name == "quot") return '"';
    return 0;
}

char32_t CharReference(std::string_view ref) {
    if (ref.size() < 2 || ref[0] != '#') return 0;
    const bool hex = ref[1] == 'x';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    std::uint32_t cp = 0;
    // The digits must be used up to the end, so "#65a" gives 0, as does a number too large for 32
    // bits. "#x41" parses in base 16 to 65; "#X41" is taken as decimal and fails at the "X".
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    if (cp == 0 || cp > 0x10FFFF || UUtf8::IsSurrogate(cp)) return 0;
    return cp;
}

}  // namespace qm::UXmlEscape
