#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// What one kind of markup output needs escaped. Every XML and HTML writer escapes through
// UXmlEscape with its rules, so that the same text always goes out the same way.
struct TXmlEscapeRules {
    // What becomes of a byte below 0x20 other than TAB, LF and CR (and, when UTF-8 is checked,
    // of U+FFFE and U+FFFF), which XML 1.0 cannot hold.
    enum class TUnfit : std::uint8_t {
        Keep,       // copied as it stands
        Replace,    // U+FFFD
        HexEscape,  // the workbook formats' _xHHHH_
    };
    bool Quote = true;            // '"' as &quot;
    bool Apostrophe = true;       // "'" as &apos;
    bool CData = false;           // the content of a CDATA section: no entities, "]]>" split
    bool WhitespaceRefs = false;  // TAB, LF and CR as &#9; &#10; &#13;, which attribute values need
    bool HexEscapeCR = false;     // CR as _x000D_, which XML readers would otherwise drop from CR LF
    bool RefCR = false;           // CR as &#13;, which XML readers would otherwise drop from CR LF
    TUnfit Unfit = TUnfit::Keep;
    bool CheckUtf8 = false;       // an invalid UTF-8 byte as U+FFFD
    bool ProtectLiteral = false;  // the "_" of a literal _xHHHH_ as _x005F_, so that it reads back
};

// The rules are a template argument: each writer's escaping compiles to a loop of its own, as
// fast as one written for it.
namespace UXmlEscape {

namespace detail {

enum : std::uint8_t { kPlain, kEntity, kCDataEnd, kWhitespace, kUnfit, kUnderscore, kMultiByte };

constexpr std::array<std::uint8_t, 256> Kinds(const TXmlEscapeRules& r) {
    std::array<std::uint8_t, 256> t{};
    if (r.Unfit != TXmlEscapeRules::TUnfit::Keep)
        for (int c = 0; c < 0x20; ++c) t[c] = kUnfit;
    t['\t'] = t['\n'] = t['\r'] = r.WhitespaceRefs ? kWhitespace : kPlain;
    if (r.HexEscapeCR || r.RefCR) t['\r'] = kWhitespace;
    if (r.CData) {
        t['>'] = kCDataEnd;
    } else {
        t['&'] = t['<'] = t['>'] = kEntity;
        if (r.Quote) t['"'] = kEntity;
        if (r.Apostrophe) t['\''] = kEntity;
    }
    if (r.ProtectLiteral) t['_'] = kUnderscore;
    if (r.CheckUtf8)
        for (int c = 0x80; c < 0x100; ++c) t[c] = kMultiByte;
    return t;
}

template <TXmlEscapeRules R>
inline constexpr std::array<std::uint8_t, 256> kKinds = Kinds(R);

// True when a well-formed character other than U+FFFE and U+FFFF starts at text[i]; i then
// moves past it.
bool IsFitCharacter(std::string_view text, std::size_t& i);

// The byte at text[i] of the given kind, escaped; returns the index after what it took.
std::size_t AppendSpecial(std::string& out, std::string_view text, std::size_t i, std::uint8_t kind,
                          const TXmlEscapeRules& rules);

}  // namespace detail

// True when Append would copy text unchanged.
template <TXmlEscapeRules R>
bool IsPlain(std::string_view text) {
    for (const unsigned char c : text)
        if (detail::kKinds<R>[c] != detail::kPlain) return false;
    return true;
}

// Appends text escaped by the rules.
template <TXmlEscapeRules R>
void Append(std::string& out, std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        for (;;) {
            while (j < n && detail::kKinds<R>[static_cast<unsigned char>(text[j])] == detail::kPlain) ++j;
            // A well-formed character XML allows stays in the run.
            if constexpr (R.CheckUtf8)
                if (j < n && detail::kKinds<R>[static_cast<unsigned char>(text[j])] == detail::kMultiByte &&
                    detail::IsFitCharacter(text, j))
                    continue;
            break;
        }
        out.append(text.data() + i, j - i);
        if (j >= n) break;
        i = detail::AppendSpecial(out, text, j, detail::kKinds<R>[static_cast<unsigned char>(text[j])], R);
    }
}

// True when the text is valid UTF-8 and holds only characters XML 1.0 can: no control
// character but TAB, LF and CR, no U+FFFE or U+FFFF.
bool IsXmlText(std::string_view text);

// The reading side: XML 1.0 (fifth edition) name characters, ':' included.
bool IsNameStartChar(char32_t c);
bool IsNameChar(char32_t c);
// The character a predefined entity's name ("amp", "lt", "gt", "apos", "quot") stands for; 0
// when it is none of them.
char PredefinedEntity(std::string_view name);
// The code point of a character reference's body ("#65", "#x41"); 0 when it is malformed or
// names a character XML does not allow (NUL, a surrogate, past U+10FFFF).
char32_t CharReference(std::string_view ref);

template <TXmlEscapeRules R>
std::string Escaped(std::string_view text) {
    if (IsPlain<R>(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    Append<R>(out, text);
    return out;
}

}  // namespace UXmlEscape

}  // namespace qm
