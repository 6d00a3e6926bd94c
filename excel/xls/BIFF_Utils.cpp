/*
 * Converts the small encoded values of BIFF records to and from the program's own forms: packed
 * numbers, error codes, strings, cell areas and colours. Text leaves the decoding functions as
 * UTF-8, whether it was stored as UTF-16, Latin-1 or code page bytes. The code page object opens a
 * converter when a text first needs it and remembers success or failure until the page changes, so
 * its const methods still alter it. When no converter can be had, both directions fall back to
 * Latin-1. The free functions keep no state; most trust the caller's character counts and do not
 * check them against a buffer size.
 */
#include "excel/xls/BIFF_Utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "excel/base/XLSUtils.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

// ---- code page ----

TBIFFCodePage::~TBIFFCodePage() = default;

// Choosing the same page again keeps the open converters. A different page drops both and clears
// both failure flags, since a failure belongs to the old page's name.
void TBIFFCodePage::SetCodePage(int32_t codePage) {
    if (codePage == codePage_) return;
    decoder_.reset();
    encoder_.reset();
    failed_ = false;
    encoderFailed_ = false;
    codePage_ = codePage;
}

bool TBIFFCodePage::Open(std::unique_ptr<UCharsetUtil::TCodeConverter>& converter, bool& failed,
                         bool toUtf8) const {
    // After one failed attempt the flag stays set, so later texts go straight to the Latin-1
    // fallback without trying again.
    if (converter == nullptr && !failed) {
        const std::string name = IconvName(codePage_);
        if (!name.empty())
            converter = toUtf8 ? std::make_unique<UCharsetUtil::TCodeConverter>("UTF-8", name)
                               : std::make_unique<UCharsetUtil::TCodeConverter>(name, "UTF-8");
        // An empty name leaves the converter null and so counts as a failure; pages 1200 and 28591
        // reach their Latin-1 handling this way.
        failed = converter == nullptr || !converter->IsOpen();
    }
    return !failed;
}

std::string TBIFFCodePage::IconvName(int32_t codePage) {
    switch (codePage) {
        case 367: return "ASCII";
        case 1200: return "";  // UTF-16: 8-bit texts are Latin-1
        case 10000:
        case 32768: return "MACINTOSH";
        case 32769: return "CP1252";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        case 28591: return "";
        case 65001: return "UTF-8";
        default:
            // Page 28592 gives ISO-8859-2 and 28605 gives ISO-8859-15.
            if (codePage >= 28592 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
            return "CP" + std::to_string(codePage);
    }
}

std::string TBIFFCodePage::Decode(const std::uint8_t* bytes, std::size_t count) const {
    bool ascii = true;
    // Bytes below 0x80 are taken as ASCII whatever the page is, so plain text never opens a
    // converter.
    for (std::size_t i = 0; i < count && ascii; ++i) ascii = bytes[i] < 0x80;
    if (ascii) return std::string(reinterpret_cast<const char*>(bytes), count);
    if (!Open(decoder_, failed_, true)) return BIFF_Utils::BytesToWide(bytes, count);
    std::string out;
    // Three UTF-8 bytes per input byte cover any character up to U+FFFF, the replacement character
    // included.
    out.reserve(count * 3);
    // A byte the code page does not define.
    decoder_->Convert(std::string_view(reinterpret_cast<const char*>(bytes), count), out,
                      [&out](std::string_view) {
                          out += "\xEF\xBF\xBD";
                          return std::size_t{1};
                      },
                      false);
    return out;
}

std::string TBIFFCodePage::Encode(std::string_view text, int32_t& replaced) const {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(text);
    }
    std::string out;
    if (!Open(encoder_, encoderFailed_, false)) {  // Latin-1
        for (char16_t c : XLSUtils::Utf8ToUtf16(text)) {
            // The loop sees UTF-16 units, so a character above U+FFFF gives two question marks and
            // counts twice.
            if (c > 0xFF) ++replaced;
            out.push_back(c > 0xFF ? '?' : static_cast<char>(c));
        }
        return out;
    }
    // A character the code page lacks: skip its UTF-8 bytes.
    encoder_->Convert(text, out,
                      [&out, &replaced](std::string_view rest) {
                          out += '?';
                          ++replaced;
                          // UTF-8 continuation bytes have the form 10xxxxxx. For the euro sign, E2
                          // 82 AC, the loop ends at 3, so one question mark stands for the whole
                          // character.
                          std::size_t skip = 1;
                          while (skip < rest.size() && (static_cast<unsigned char>(rest[skip]) & 0xC0) == 0x80) ++skip;
                          return skip;
                      },
                      false);
    encoder_->Finish(out);
    return out;
}

namespace BIFF_Utils {

double DecodeRK(std::uint32_t value) {
    double result;
    if (value & 2) {
        // Shifting the signed value keeps its sign: 0xFFFFFFFE gives -1.
        result = static_cast<double>(static_cast<std::int32_t>(value) >> 2);
    } else {
        // The 30 bits are the top of a double whose other 34 bits are zero: 0x3FF00000 gives 1,
        // and 0x3FF00001 gives 0.01 after the division.
        const std::uint64_t bits = static_cast<std::uint64_t>(value & 0xFFFFFFFCu) << 32;
        std::memcpy(&result, &bits, 8);
    }
    if (value & 1) result /= 100;
    return result;
}

TXssCellError ErrorByteToCellError(std::uint8_t value) {
    switch (value) {
        case 0x00: return errNull;
        case 0x07: return errDiv0;
        case 0x0F: return errValue;
        case 0x17: return errRef;
        case 0x1D: return errName;
        case 0x24: return errNum;
        case 0x2A: return errNA;
        case 0x2B: return errGettingData;
        default: return errUnknown;
    }
}

std::uint8_t CellErrorToErrorByte(TXssCellError error) {
    switch (error) {
        case errNull: return 0x00;
        case errDiv0: return 0x07;
        case errValue: return 0x0F;
        case errRef: return 0x17;
        case errName: return 0x1D;
        case errNum: return 0x24;
        case errGettingData: return 0x2B;
        // Both errNA and errUnknown end here, so an unknown error comes back as #N/A when the byte
        // is read again.
        default: return 0x2A;
    }
}

std::string ErrorByteToText(std::uint8_t value) {
    const TXssCellError error = ErrorByteToCellError(value);
    if (error == errUnknown) return "#???";
    return std::string(XssUtils::CellErrorToErrorStr(error));
}

std::string BytesToWide(const std::uint8_t* bytes, std::size_t n) {
    return XLSUtils::Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

namespace {

std::string Utf16Bytes(const std::uint8_t* bytes, std::size_t n) {
    std::u16string chars(n, u'\0');
    for (std::size_t i = 0; i < n; ++i) chars[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return XLSUtils::Utf16ToUtf8(chars);
}

}  // namespace

// The caller must supply the flag byte and n or 2n bytes behind it; the flag is read even when n
// is 0. 8-bit characters are widened as Latin-1, without the code page.
std::string FlaggedCharsToWide(const std::uint8_t* bytes, std::size_t n) {
    if (bytes[0] == 1) return Utf16Bytes(bytes + 1, n);
    return BytesToWide(bytes + 1, n);
}

std::string ByteStringToWide(std::string_view byteString, const TBIFFCodePage& codePage) {
    if (byteString.empty()) return {};
    const auto* p = reinterpret_cast<const std::uint8_t*>(byteString.data());
    switch (p[0]) {
        case 0: return codePage.Decode(p + 1, byteString.size() - 1);
        // An odd last byte is dropped by the division.
        case 1: return Utf16Bytes(p + 1, (byteString.size() - 1) / 2);
        default: return codePage.Decode(p, byteString.size());
    }
}

std::string CharsToByteString(const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return {};
    const std::uint8_t flag = bytes[0] == 1 ? 1 : 0;
    return std::string(reinterpret_cast<const char*>(bytes), FlaggedSize(flag, n));
}

std::size_t FlaggedSize(std::uint8_t flag, std::size_t n) { return 1 + ((flag & 1) ? 2 * n : n); }

std::string WideToFlaggedBytes(std::string_view text) {
    const std::u16string chars = XLSUtils::Utf8ToUtf16(text);
    std::string out(1, '\x01');
    for (char16_t c : chars) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Measures the 16-bit form: "abc" gives 7. Empty text counts as 0, without a flag byte.
int32_t FlaggedStringSize(std::string_view text) {
    if (text.empty()) return 0;
    return static_cast<int32_t>(2 * XLSUtils::Utf8ToUtf16(text).size() + 1);
}

std::string WideBytesToText(const std::uint8_t* bytes, int32_t count) {
    if (count <= 0) return {};
    std::size_t n = static_cast<std::size_t>(count / 2 - 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) {
            n = i;
            break;
        }
    }
    return Utf16Bytes(bytes, n);
}

bool ClipArea(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
    // Areas with no cell on the grid are refused before any clamping, which would otherwise move
    // them onto its edge. Columns 250 to 300 become 250 to 255.
    if (col1 > 255 || row1 > 65535 || col2 < 0 || row2 < 0) return false;
    if (col1 < 0) col1 = 0;
    if (row1 < 0) row1 = 0;
    if (col2 > 255) col2 = 255;
    if (row2 > 65535) row2 = 65535;
    return true;
}

std::uint16_t Min64(std::uint16_t value) { return value > 64 ? 64 : value; }

std::string WideUpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = UUtf8::Decode(text, pos);
        // Maps one character to one, by the C library's current locale.
        UUtf8::Append(out, static_cast<char32_t>(std::towupper(static_cast<wint_t>(c))));
    }
    return out;
}

int32_t NearestPaletteIndex(std::uint32_t color, const TXssPalette& palette) {
    int32_t best = 8;
    int32_t bestDistance = 0x7FFFFFFF;
    for (int32_t i = 8; i <= 63; ++i) {
        const std::uint32_t c = palette[static_cast<std::size_t>(i)];
        int32_t d = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            // The distance is the sum of the differences in the three colour bytes, 765 at most;
            // the top byte is ignored.
            d += std::abs(static_cast<int32_t>((c >> shift) & 0xFF) - static_cast<int32_t>((color >> shift) & 0xFF));
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace BIFF_Utils

}  // namespace qm
