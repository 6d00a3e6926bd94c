#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UXmlEscape.h"

namespace qm {

// One attribute of the current start tag. The positions are byte offsets into the reader's
// chunk buffer, valid only during the event that delivers the tag. A tag's attributes are
// views of the decoded bytes of that buffer; Name and Value hold a text only where it could
// not stay there (an added attribute, a value whose invalid UTF-8 became U+FFFD).
struct TXgdXmlAttribute {
    int32_t NameStart = 0;
    int32_t NameEnd = -1;  // inclusive
    int32_t ValueStart = 0;
    int32_t ValueEnd = -1;  // inclusive
    std::string Name;
    std::string Value;
    int32_t Tag = 0;
    std::string_view NameView;   // unless NameOwned
    std::string_view ValueView;  // unless ValueOwned
    bool NameOwned = false;
    bool ValueOwned = false;

    std::string_view GetName() const { return NameOwned ? std::string_view(Name) : NameView; }
    std::string_view GetValue() const { return ValueOwned ? std::string_view(Value) : ValueView; }
};
using TXgdXmlAttributeArray = std::vector<TXgdXmlAttribute>;

// The decoded attributes of the current start tag. The records are reused from tag to tag, so
// their strings keep their capacity and a large sheet part allocates nothing per attribute.
class TXgdXMLAttributeList {
public:
    TXgdXMLAttributeList() = default;
    // Makes room for at least one more record than the array holds, doubling it.
    static void Grow(TXgdXmlAttributeArray& records);

    // Takes the first count raw records of the array (the reader fills Records() directly) and
    // decodes them from the bytes of buffer: names as they stand, values like element text.
    void SetRawAttributes(char* buffer, int32_t count);
    void Add(std::string_view name, std::string_view value);
    void AddFrom(const TXgdXmlAttributeArray& records, int32_t count);
    void Clear() { count_ = 0; }

    int32_t GetCount() const { return count_; }
    // Raise "List index out of bounds (<i>)" outside 0..GetCount()-1. The views are valid
    // until the list changes (for a reader's list: during the event that delivers the tag).
    std::string_view NameView(int32_t i) const { return At(i).GetName(); }
    std::string_view ValueView(int32_t i) const { return At(i).GetValue(); }
    std::string GetName(int32_t i) const { return std::string(NameView(i)); }
    std::string GetValue(int32_t i) const { return std::string(ValueView(i)); }
    // name="value", the value escaped for an attribute, ready to be written back raw.
    std::string GetNameValueText(int32_t i) const;
    // Byte sum and RS hash of the name as written (prefix and ':' included).
    int32_t GetNameHashSum(int32_t i) const;
    int32_t GetNameHashRS(int32_t i) const;

    TXgdXmlAttributeArray& Records() { return records_; }
    const TXgdXmlAttributeArray& Records() const { return records_; }

private:
    const TXgdXmlAttribute& At(int32_t i) const;

    TXgdXmlAttributeArray records_;
    int32_t count_ = 0;
};

// CR LF and a lone CR as LF, in place, as XML reads line ends before anything else; the new
// length.
std::size_t XgdNormaliseLineEnds(char* p, std::size_t n);
// Normalises the line ends of bytes [p, p + n), then replaces the five predefined entities and
// numeric character references in place, copies the content of CDATA sections (when cdata) unchanged, and
// returns the decoded text: a view of the buffer, or of `fallback` when invalid UTF-8 had to become U+FFFD.
std::string_view XgdDecodeText(char* p, std::size_t n, bool cdata, std::string& fallback);
// The line ends and references of a plain text (no CDATA) decoded in place, as XgdDecodeText
// does; the new length. The UTF-8 is not checked, so that a text read in pieces can be checked whole.
std::size_t XgdDecodeReferences(char* p, std::size_t n);

// Appends text escaped so that any XML reader takes it back: '"', '&', an apostrophe, '<' and
// '>' as entities; characters XML 1.0 forbids as _xHHHH_ (and the underscore of a literal
// _xHHHH_ as _x005F_, so that it survives the decoding readers apply); invalid UTF-8 as
// U+FFFD. In an attribute value TAB, LF and CR become character references, which readers do
// not normalise to blanks. With keepLiteral a literal _xHHHH_ goes out as it stands: the text
// is in its escaped form already. With escapeCR a CR in element text becomes _x000D_, which
// survives the line-end normalisation of XML readers.
void XgdAppendEscaped(std::string& out, std::string_view text, bool attribute, bool keepLiteral = false,
                      bool escapeCR = false);
// The rules of an attribute value, the strictest of them.
inline constexpr TXmlEscapeRules kXgdAttributeRules{.WhitespaceRefs = true,
                                                    .Unfit = TXmlEscapeRules::TUnfit::HexEscape,
                                                    .CheckUtf8 = true,
                                                    .ProtectLiteral = true};
// Text that XgdAppendEscaped copies unchanged, whatever its flags.
inline bool XgdIsPlainText(std::string_view text) {
    return UXmlEscape::IsPlain<kXgdAttributeRules>(text);
}

// True when the text is an XML name (letters, digits, '_', ':', '-', '.' and the other name
// characters of XML 1.0, not starting with a digit, '-' or '.').
bool XgdIsXmlName(std::string_view name);

namespace xgdtables {

// ASCII name characters: bit 0 may start a name, bit 1 may follow.
constexpr std::array<unsigned char, 128> MakeAsciiName() {
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 128; ++c) {
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        const bool follow = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
        t[c] = static_cast<unsigned char>((start ? 1 : 0) | (follow ? 2 : 0));
    }
    return t;
}
inline constexpr std::array<unsigned char, 128> AsciiName = MakeAsciiName();

}  // namespace xgdtables

// An XML name of ASCII characters: the quick test of the tag names the writers use; false for
// anything else, which XgdIsXmlName then decides.
inline bool XgdIsAsciiXmlName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 || !(xgdtables::AsciiName[c] & (i == 0 ? 1 : 2))) return false;
    }
    return true;
}

// Byte sum and RS hash of raw name bytes, as the reader and the attribute list give them.
int32_t XgdByteHashSum(std::string_view bytes);
int32_t XgdByteHashRS(std::string_view bytes);

}  // namespace qm
