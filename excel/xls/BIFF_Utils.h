#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/model/XssUtils.h"

// Small conversions the BIFF reader, the BIFF writer and the BIFF-side area
// units share: RK numbers, error bytes, the string forms of BIFF records and
// the palette lookup.
namespace qm {

namespace UCharsetUtil {
class TCodeConverter;
}

// Little-endian, as BIFF records and the compound file's structures store their numbers.
inline void StoreBiffWord(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreBiffDWord(std::uint8_t* p, std::uint32_t v) {
    StoreBiffWord(p, static_cast<std::uint16_t>(v));
    StoreBiffWord(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// Turns the 8-bit texts of a file into UTF-8 through its code page (the
// CODEPAGE record): Windows-1252 when the file names none, Latin-1 for the
// UTF-16 code page 1200 that BIFF8 files name. A character the code page
// lacks becomes U+FFFD.
class TBIFFCodePage {
public:
    TBIFFCodePage() = default;
    ~TBIFFCodePage();
    TBIFFCodePage(const TBIFFCodePage&) = delete;
    TBIFFCodePage& operator=(const TBIFFCodePage&) = delete;

    void SetCodePage(int32_t codePage);
    int32_t GetCodePage() const { return codePage_; }
    std::string Decode(const std::uint8_t* bytes, std::size_t count) const;
    // UTF-8 into the code page's bytes; a character it lacks becomes '?' and is counted.
    std::string Encode(std::string_view text, int32_t& replaced) const;
    // The iconv name of a Windows code page number.
    static std::string IconvName(int32_t codePage);

private:
    // Opens the converter on first use; false when the code page has none (Latin-1 then).
    bool Open(std::unique_ptr<UCharsetUtil::TCodeConverter>& converter, bool& failed, bool toUtf8) const;

    int32_t codePage_ = 1252;
    mutable std::unique_ptr<UCharsetUtil::TCodeConverter> decoder_;  // to UTF-8, opened on first use
    mutable bool failed_ = false;
    mutable std::unique_ptr<UCharsetUtil::TCodeConverter> encoder_;  // from UTF-8, opened on first use
    mutable bool encoderFailed_ = false;
};

namespace BIFF_Utils {

// The CLSIDs of the URL and file monikers of a hyperlink ([MS-OSHARED]), as stored.
inline constexpr std::uint8_t UrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
inline constexpr std::uint8_t FileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// [MS-XLS] RkNumber: bit 0 divides by 100, bit 1 marks a 30-bit integer.
double DecodeRK(std::uint32_t value);
TXssCellError ErrorByteToCellError(std::uint8_t value);
std::uint8_t CellErrorToErrorByte(TXssCellError error);
// "#???" for a byte that names no error.
std::string ErrorByteToText(std::uint8_t value);
// n 8-bit characters, each widened to one character (Latin-1).
std::string BytesToWide(const std::uint8_t* bytes, std::size_t n);
// A flag byte (1: UTF-16) then n characters.
std::string FlaggedCharsToWide(const std::uint8_t* bytes, std::size_t n);
// Empty gives empty; flag 0 the rest through the code page; flag 1 the rest
// as UTF-16; any other first byte the whole string through the code page.
std::string ByteStringToWide(std::string_view byteString, const TBIFFCodePage& codePage);
// The byte string of a flag byte and n (or 2n) bytes; n = 0 gives empty.
std::string CharsToByteString(const std::uint8_t* bytes, std::size_t n);
// Bytes the flagged form of n characters takes: 1 + n or 1 + 2n.
std::size_t FlaggedSize(std::uint8_t flag, std::size_t n);
std::string WideToFlaggedBytes(std::string_view text);
int32_t FlaggedStringSize(std::string_view text);
// (count / 2 - 1) UTF-16 characters (the trailing NUL dropped), cut at the first NUL.
std::string WideBytesToText(const std::uint8_t* bytes, int32_t count);
// False when the area lies wholly outside the BIFF8 grid; else clipped to it.
bool ClipArea(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2);
std::uint16_t Min64(std::uint16_t value);
std::string WideUpperCase(std::string_view text);
// The index 8..63 of the palette whose colour is nearest (0x00BBGGRR); the lowest wins a tie.
int32_t NearestPaletteIndex(std::uint32_t color, const TXssPalette& palette);

}  // namespace BIFF_Utils

}  // namespace qm
