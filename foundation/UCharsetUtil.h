#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::UCharsetUtil {

using TBytes = std::vector<std::uint8_t>;

// The first 3 bytes when they are EF BB BF, else the first 2 when they are
// FE FF or FF FE, else none. Raises EFOpenError when the file cannot be opened.
TBytes ReadBom(const std::string& fileName);
// The same mark from the first bytes of a file already read.
TBytes BomOfHead(std::string_view head);
// "UTF-8", "Unicode", "Unicode Big Endian"; "Ansi" for anything else.
std::string BomToEncodingName(const TBytes& bom);
// For a file without a mark: "Unicode Big Endian" or "Unicode" when zero bytes
// among its first four show UTF-16, else "UTF-8".
std::string GuessEncoding(const std::string& fileName);
// The encoding its mark names, else the guess above, from one read of the file's head.
std::string DetectFileEncoding(const std::string& fileName);
// The same from the first four bytes of a file already read.
std::string DetectHeadEncoding(std::string_view head);
// The byte at the 1-based position, 0 past the end; the stream keeps its position.
std::uint8_t ReadByteAt(std::istream& stream, std::int64_t position);

// The encodings of text files. Ansi is the legacy single-byte code page.
enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// "UTF-8" and "UTF-8 + BOM" → Utf8, "Unicode" → Utf16LE, "Unicode Big Endian"
// → Utf16BE, any other name → Ansi. Names compare exactly.
TTextEncoding EncodingFromName(std::string_view name);
// The byte-order mark written in front of a text in that encoding.
std::string_view BomOf(TTextEncoding encoding);

// A conversion between two encodings by their iconv names, opened once and used for many texts.
class TCodeConverter {
public:
    // Appends what stands for the rejected sequence at the start of rest and returns how many
    // bytes of rest it covers.
    using TOnInvalid = std::function<std::size_t(std::string_view rest)>;

    // IsOpen is false when the converter knows either name not.
    TCodeConverter(const std::string& to, const std::string& from);
    ~TCodeConverter();
    TCodeConverter(const TCodeConverter&) = delete;
    TCodeConverter& operator=(const TCodeConverter&) = delete;
    bool IsOpen() const { return handle_ != nullptr; }

    // Converts text from the initial state, appending to out. A sequence the conversion rejects
    // goes to onInvalid, and so does an incomplete sequence at the end unless stopAtIncomplete,
    // which leaves it unread. Returns the number of bytes read.
    std::size_t Convert(std::string_view text, std::string& out, const TOnInvalid& onInvalid,
                        bool stopAtIncomplete = true);
    // Appends what returns a stateful encoding to its initial state.
    void Finish(std::string& out);

private:
    void* handle_ = nullptr;  // iconv_t
};

// The iconv name of the code page that "Ansi" stands for; WINDOWS-1252 unless
// set otherwise.
std::string AnsiCodePage();
void SetAnsiCodePage(const std::string& iconvName);

// Bytes → UTF-8. Bytes that are not valid UTF-8 are read in the legacy code
// page instead; unpaired UTF-16 surrogates become U+FFFD. With `consumed`, an
// incomplete sequence at the end is left unread (its length is not counted),
// so a reader can decode block by block; without it, it becomes U+FFFD.
std::string Decode(std::string_view bytes, TTextEncoding encoding, std::size_t* consumed = nullptr);
// UTF-8 → bytes. Characters the legacy code page lacks become "?".
std::string Encode(std::string_view text, TTextEncoding encoding);
// The first character of the UTF-8 text that the encoding cannot hold, or
// nothing when it holds them all (only the legacy code page lacks any).
std::optional<char32_t> FirstUnencodable(std::string_view text, TTextEncoding encoding);
// Raises the row error for a value of the column with a character that the
// encoding cannot hold; nothing when it holds them all.
void CheckEncodable(std::string_view text, TTextEncoding encoding, const std::string& column);

// UTF-8 → UTF-16 code units. An invalid sequence becomes U+FFFD, or nothing with dropInvalid.
std::u16string Utf8ToUtf16(std::string_view text, bool dropInvalid = false);
// UTF-16 code units → UTF-8: a surrogate pair makes one character, an unpaired surrogate U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// UTF-16 bytes → UTF-8, as Utf16ToUtf8; an odd last byte becomes U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian);

// The encoding of bytes read without a name: by their byte-order mark, else
// UTF-8 when they are valid UTF-8 (or UTF-16 shown by zero bytes), else the
// legacy code page. `bomLength` receives the length of the mark.
TTextEncoding DetectBytes(std::string_view bytes, std::size_t* bomLength = nullptr);
// Decodes by DetectBytes, without the mark.
std::string DecodeDetected(std::string_view bytes);

}  // namespace qm::UCharsetUtil
