/*
 * Translates between the ways an encoding is named and turns single-byte text into UTF-8. A name
 * is looked up as a code page number, which either selects a stream encoding or, through
 * IconvName, opens a converter. TAnsiDecoder uses that converter only while it is constructed, to
 * fill a table for the bytes from 0x80 up; decoding afterwards is plain lookup. The tables here
 * are constant, so the functions share no changing state.
 */
#include "documents/xml/UXmlEncoding.h"

#include <cstring>

#include <string>

#include "foundation/UCharsetUtil.h"
#include "foundation/UStringList.h"

namespace qm {

namespace {

using E = TXmlStreamEncoding;

// Each row holds the bytes, how many of them count, the encoding, and whether they are a real mark
// or just the way a document without one begins. Order matters to a search that takes the first
// match: two byte patterns stand here with length 4 and again with length 2, and the longer row
// must come first or it would never be reached.
const std::array<TBomInfo, 15> kBoms = {{
    {{0x3C, 0x3F, 0x78, 0x6D}, 4, E::Ansi, false},
    {{0xEF, 0xBB, 0xBF, 0x00}, 3, E::Utf8, true},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, E::Utf32BE, true},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, E::Utf32, true},
    {{0x00, 0x00, 0xFF, 0xFE}, 4, E::Ucs4_2143, true},
    {{0xFE, 0xFF, 0x00, 0x00}, 4, E::Ucs4_3412, true},
    {{0xFE, 0xFF, 0x00, 0x00}, 2, E::UnicodeFFFE, true},
    {{0xFF, 0xFE, 0x00, 0x00}, 2, E::Utf16, true},
    {{0x00, 0x00, 0x00, 0x3C}, 4, E::Utf32BE, false},
    {{0x3C, 0x00, 0x00, 0x00}, 4, E::Utf32, false},
    {{0x00, 0x00, 0x3C, 0x00}, 4, E::Ucs4_2143, false},
    {{0x00, 0x3C, 0x00, 0x00}, 4, E::Ucs4_3412, false},
    {{0x00, 0x3C, 0x00, 0x3F}, 4, E::UnicodeFFFE, false},
    {{0x3C, 0x00, 0x3F, 0x00}, 4, E::Utf16, false},
    {{0x4C, 0x6F, 0xA7, 0x94}, 4, E::Ebcdic, false},
}};

// Searched from the top, and the first matching name wins: "iso-2022-jp" stands for both 50220 and
// 50222 and gives 50220. A number may also have several names, as 709 has. Raise the array size
// with each new row; a size larger than the list would leave blank rows at the end to be searched
// too.
const std::array<TCodepageInfo, 143> kCodepages = {{
    {"IBM037", 37},
    {"IBM437", 437},
    {"IBM500", 500},
    {"ASMO-708", 708},
    {"ASMO-449+", 709},
    {"BCON V4", 709},
    {"Arabic", 710},
    {"DOS-720", 720},
    {"ibm737", 737},
    {"ibm775", 775},
    {"ibm850", 850},
    {"ibm852", 852},
    {"IBM855", 855},
    {"ibm857", 857},
    {"IBM00858", 858},
    {"IBM860", 860},
    {"ibm861", 861},
    {"DOS-862", 862},
    {"IBM863", 863},
    {"IBM864", 864},
    {"IBM865", 865},
    {"cp866", 866},
    {"ibm869", 869},
    {"IBM870", 870},
    {"windows-874", 874},
    {"cp875", 875},
    {"shift_jis", 932},
    {"gb2312", 936},
    {"ks_c_5601-1987", 949},
    {"big5", 950},
    {"IBM1026", 1026},
    {"IBM01047", 1047},
    {"IBM01140", 1140},
    {"IBM01141", 1141},
    {"IBM01142", 1142},
    {"IBM01143", 1143},
    {"IBM01144", 1144},
    {"IBM01145", 1145},
    {"IBM01146", 1146},
    {"IBM01147", 1147},
    {"IBM01148", 1148},
    {"IBM01149", 1149},
    {"utf-16", 1200},
    {"unicodeFFFE", 1201},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"Johab", 1361},
    {"macintosh", 10000},
    {"x-mac-japanese", 10001},
    {"x-mac-chinesetrad", 10002},
    {"x-mac-korean", 10003},
    {"x-mac-arabic", 10004},
    {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006},
    {"x-mac-cyrillic", 10007},
    {"x-mac-chinesesimp", 10008},
    {"x-mac-romanian", 10010},
    {"x-mac-ukrainian", 10017},
    {"x-mac-thai", 10021},
    {"x-mac-ce", 10029},
    {"x-mac-icelandic", 10079},
    {"x-mac-turkish", 10081},
    {"x-mac-croatian", 10082},
    {"utf-32", 12000},
    {"utf-32BE", 12001},
    {"x-Chinese_CNS", 20000},
    {"x-cp20001", 20001},
    {"x_Chinese-Eten", 20002},
    {"x-cp20003", 20003},
    {"x-cp20004", 20004},
    {"x-cp20005", 20005},
    {"x-IA5", 20105},
    {"x-IA5-German", 20106},
    {"x-IA5-Swedish", 20107},
    {"x-IA5-Norwegian", 20108},
    {"us-ascii", 20127},
    {"x-cp20261", 20261},
    {"x-cp20269", 20269},
    {"IBM273", 20273},
    {"IBM277", 20277},
    {"IBM278", 20278},
    {"IBM280", 20280},
    {"IBM284", 20284},
    {"IBM285", 20285},
    {"IBM290", 20290},
    {"IBM297", 20297},
    {"IBM420", 20420},
    {"IBM423", 20423},
    {"IBM424", 20424},
    {"x-EBCDIC-KoreanExtended", 20833},
    {"IBM-Thai", 20838},
    {"koi8-r", 20866},
    {"IBM871", 20871},
    {"IBM880", 20880},
    {"IBM905", 20905},
    {"IBM00924", 20924},
    {"EUC-JP", 20932},
    {"x-cp20936", 20936},
    {"x-cp20949", 20949},
    {"cp1025", 21025},
    {"koi8-u", 21866},
    {"iso-8859-1", 28591},
    {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"x-Europa", 29001},
    {"iso-8859-8-i", 38598},
    {"iso-2022-jp", 50220},
    {"csISO2022JP", 50221},
    {"iso-2022-jp", 50222},
    {"iso-2022-kr", 50225},
    {"x-cp50227", 50227},
    {"euc-jp", 51932},
    {"EUC-CN", 51936},
    {"euc-kr", 51949},
    {"hz-gb-2312", 52936},
    {"GB18030", 54936},
    {"x-iscii-de", 57002},
    {"x-iscii-be", 57003},
    {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005},
    {"x-iscii-as", 57006},
    {"x-iscii-or", 57007},
    {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},
    {"x-iscii-gu", 57010},
    {"x-iscii-pa", 57011},
    {"utf-7", 65000},
    {"utf-8", 65001},
}};

}  // namespace

// Gives the name under which the converter is asked for a code page. The result is not checked
// against what the converter supports; TAnsiDecoder finds that out when it opens it.
std::string IconvName(int32_t cp) {
    // These cases must come before the ranges below, because several fall inside them: 20127 would
    // otherwise become "IBM127" and 20866 "IBM866".
    switch (cp) {
        case 708: return "ISO-8859-6";
        case 10000: return "MACINTOSH";
        case 10007: return "MAC-CYRILLIC";
        case 10017: return "MACUKRAINIAN";
        case 10029: return "MAC-CENTRALEUROPE";
        case 10079: return "MACIS";
        case 20127: return "ASCII";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        case 21025: return "CP1025";
        case 20932:
        case 51932: return "EUC-JP";
        case 51936: return "EUC-CN";
        case 51949: return "EUC-KR";
        case 54936: return "GB18030";
        case 50220:
        case 50221:
        case 50222: return "ISO-2022-JP";
        case 50225: return "ISO-2022-KR";
        case 38598: return "ISO-8859-8";
        case 65000: return "UTF-7";
        default: break;
    }
    // The ISO pages are numbered from 28590, so 28605 gives "ISO-8859-15".
    if (cp >= 28591 && cp <= 28605) return "ISO-8859-" + std::to_string(cp - 28590);
    // Both ends are excluded: 20273 gives "IBM273", while 20000 falls through to "CP20000".
    if (cp > 20000 && cp < 21000) return "IBM" + std::to_string(cp - 20000);
    // The remaining numbers are used as they stand, so 1252 gives "CP1252".
    return "CP" + std::to_string(cp);
}

const char* EncodingDisplayName(TXmlStreamEncoding encoding) {
    // Indexed by the enum's numeric value, so the names must stay in the order of
    // TXmlStreamEncoding.
    static const char* const names[] = {"ansi",   "utf-8",     "unicodeFFFE", "utf-16", "utf-32BE",
                                        "utf-32", "ucs4_2143", "ucs4_3412",   "ebcdic"};
    const auto i = static_cast<std::size_t>(encoding);
    // A value outside the enum gives an empty string; the unsigned cast makes a negative one fail
    // this test as well.
    return i < std::size(names) ? names[i] : "";
}

const std::array<TBomInfo, 15>& BomTable() {
    return kBoms;
}

// An empty name and an unknown one both answer the caller's default, so the two cannot be told
// apart from the result.
int32_t CodePageByName(std::string_view name, int32_t defaultCodePage) {
    if (name.empty()) return defaultCodePage;
    for (const TCodepageInfo& row : kCodepages)
        if (SameText(row.name, name)) return row.codePage;
    return defaultCodePage;
}

TXmlStreamEncoding EncodingByName(std::string_view name) {
    // With 65001 as the default, a missing or unknown name counts as UTF-8. A known name such as
    // "windows-1252" gives 1252 and ends in the Ansi branch, where the caller still needs
    // CodePageByName to learn which page it is.
    switch (CodePageByName(name, 65001)) {
        case 1200: return E::Utf16;
        case 1201: return E::UnicodeFFFE;
        case 65001: return E::Utf8;
        default: return E::Ansi;
    }
}

// Does the costly work once, with 128 conversions of one byte each, so that Decode needs no
// converter.
TAnsiDecoder::TAnsiDecoder(int32_t codePage) : codePage_(codePage) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    // Every entry starts as the replacement character U+FFFD, three bytes in UTF-8. Entries not
    // overwritten below keep it, so an unmapped byte still decodes to something.
    for (auto& c : high_) {
        std::memcpy(c.bytes, kReplacement, 3);
        c.length = 3;
    }
    UCharsetUtil::TCodeConverter converter("UTF-8", IconvName(codePage));
    // When the page has no converter, the object stays usable: ASCII passes and every byte from
    // 0x80 up becomes U+FFFD.
    if (!converter.IsOpen()) return;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char in = static_cast<char>(b);
        std::string out;
        bool rejected = false;
        // Each byte from the initial state.
        const std::size_t read = converter.Convert(std::string_view(&in, 1), out, [&](std::string_view) {
            // Noted here because a rejected byte must keep its replacement character, whatever the
            // converter put into out.
            rejected = true;
            return std::size_t{1};
        });
        // Characters outside the Basic Multilingual Plane do not come from one byte.
        if (!rejected && read == 1 && !out.empty() && out.size() <= 3) {
            // Only the bytes of the character are overwritten, and length tells how many count. In
            // code page 1252, 0xE9 fills entry 0x69 with C3 A9 and length 2; the third byte is
            // left over from U+FFFD and is not part of the result.
            std::memcpy(high_[b - 0x80].bytes, out.data(), out.size());
            high_[b - 0x80].length = static_cast<uint8_t>(out.size());
        }
    }
}

// The caller must provide room for 3 * n bytes at out. Returns the number of bytes that count; no
// terminating NUL is written.
std::size_t TAnsiDecoder::Decode(const char* in, std::size_t n, char* out) const {
    char* o = out;
    for (std::size_t i = 0; i < n; ++i) {
        // char may be signed, and 0xE9 would then be negative, pass the ASCII test and be copied
        // as it is.
        const auto b = static_cast<uint8_t>(in[i]);
        if (b < 0x80) {
            *o++ = static_cast<char>(b);
        } else {
            const Utf8Char& c = high_[b - 0x80];
            // Copies three bytes whatever the length, then advances by the real length, so the
            // next character overwrites the surplus. "a" and 0xE9 in code page 1252 write 61 C3 A9
            // and one surplus byte, and the answer is 3. The surplus stays within the 3 * n bytes.
            std::memcpy(o, c.bytes, 3);
            o += c.length;
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::string AnsiToUtf8(std::string_view bytes, int32_t codePage) {
    // Code page 0 and UTF-8 itself need no conversion: the bytes are returned as they came,
    // without a check that they are well formed.
    if (codePage == 0 || codePage == 65001) return std::string(bytes);
    // Builds the whole table on each call, so for many strings in one page it is cheaper to keep a
    // TAnsiDecoder and call Decode.
    const TAnsiDecoder decoder(codePage);
    // One input byte gives at most three, so this is the size Decode asks for; the resize then
    // cuts the string to what was written.
    std::string out(bytes.size() * 3, '\0');
    out.resize(decoder.Decode(bytes.data(), bytes.size(), out.data()));
    return out;
}

}  // namespace qm
