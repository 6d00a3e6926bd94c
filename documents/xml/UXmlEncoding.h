#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The encodings a stream can be in; only the first four are decoded.
enum class TXmlStreamEncoding : uint8_t {
    Ansi,
    Utf8,
    UnicodeFFFE,
    Utf16,
    Utf32BE,
    Utf32,
    Ucs4_2143,
    Ucs4_3412,
    Ebcdic
};

const char* EncodingDisplayName(TXmlStreamEncoding encoding);

// A signature that identifies the encoding at the start of a stream.
struct TBomInfo {
    std::array<uint8_t, 4> bytes{};
    int32_t length = 0;
    TXmlStreamEncoding encoding = TXmlStreamEncoding::Ansi;
    bool dropped = false;  // a byte-order mark, removed before decoding
};

// The signatures in the order they are tried.
const std::array<TBomInfo, 15>& BomTable();

struct TCodepageInfo {
    const char* name;
    int32_t codePage;
};

// The code page of the first table row whose name matches without regard to case; the default otherwise.
int32_t CodePageByName(std::string_view name, int32_t defaultCodePage);
// utf-16 for 1200, unicodeFFFE for 1201, utf-8 for 65001 (also unknown or empty names), ansi otherwise.
TXmlStreamEncoding EncodingByName(std::string_view name);

// The converter's (iconv's) name for a Windows code page number.
std::string IconvName(int32_t codePage);

// UTF-8 of each byte 0x80..0xFF of a single-byte code page; a byte the code page cannot
// convert on its own becomes U+FFFD.
class TAnsiDecoder {
public:
    explicit TAnsiDecoder(int32_t codePage);
    int32_t CodePage() const { return codePage_; }
    // Writes the UTF-8 form of n bytes to out (room for 3 * n bytes) and answers its length.
    std::size_t Decode(const char* in, std::size_t n, char* out) const;

private:
    struct Utf8Char {
        char bytes[3];
        uint8_t length;
    };
    int32_t codePage_;
    std::array<Utf8Char, 128> high_{};
};

// Byte by byte: bytes below 0x80 are copied, others converted through the code page.
std::string AnsiToUtf8(std::string_view bytes, int32_t codePage);

}  // namespace qm
