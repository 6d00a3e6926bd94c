/*
 * Converts between UTF-8 and UTF-16 or the legacy code page, and names an encoding from a text's
 * first bytes. Decode and Encode run through iconv handles cached per thread, and a callback given
 * to Convert decides what replaces input that cannot be converted. Detection looks for a
 * byte-order mark, then for zero bytes; DetectBytes also tests whether its input is valid UTF-8.
 * The code page's name is shared between threads, so it is read and set under a mutex.
 */
#include "foundation/UCharsetUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm::UCharsetUtil {

namespace {

// A static inside the function is built on first use, so code that runs during static
// initialization can call this too.
std::mutex& AnsiLock() {
    static std::mutex lock;
    return lock;
}

// Hold AnsiLock while using this reference.
std::string& AnsiName() {
    static std::string name = "WINDOWS-1252";
    return name;
}

// The first `count` bytes of a file, opened for reading only.
std::string ReadHead(const std::string& fileName, std::size_t count) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // A file shorter than count puts the stream in a failed state, but gcount still tells what was
    // read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string BomOfBytes(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(0, 3));
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFE\xFF" || bytes.substr(0, 2) == "\xFF\xFE"))
        return std::string(bytes.substr(0, 2));
    return {};
}

// "AB" is 00 41 00 42 in big-endian UTF-16 and 41 00 42 00 in little-endian. Fewer than four
// bytes, or characters whose high byte is not zero, give "UTF-8".
std::string GuessBytes(std::string_view b) {
    if (b.size() >= 4) {
        if (b[0] == 0 && b[2] == 0) return "Unicode Big Endian";
        if (b[1] == 0 && b[3] == 0) return "Unicode";
    }
    return "UTF-8";
}

// The default case returns a pointer into ansi, valid only as long as that string. Callers that
// pass {} must have ruled out Ansi.
const char* IconvName(TTextEncoding e, const std::string& ansi) {
    switch (e) {
        case TTextEncoding::Utf16LE: return "UTF-16LE";
        case TTextEncoding::Utf16BE: return "UTF-16BE";
        case TTextEncoding::Utf8: return "UTF-8";
        default: return ansi.c_str();
    }
}

// One converter per direction and code page, per thread.
TCodeConverter& Converter(const std::string& to, const std::string& from) {
    // An iconv handle carries conversion state and must not be used by two threads at once, hence
    // a cache per thread. A new code page gets a new key, so its converter does not replace the
    // old one.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<TCodeConverter>> cache;
    auto& slot = cache[{to, from}];
    if (!slot) {
        auto converter = std::make_unique<TCodeConverter>(to, from);
        // Throws before the slot is filled, so a later call with the same names tries again.
        if (!converter->IsOpen()) throw Exception("Unknown code page: " + (from == "UTF-8" ? to : from));
        slot = std::move(converter);
    }
    return *slot;
}

std::string DecodeAnsi(std::string_view bytes) {
    std::string out;
    // ASCII keeps one byte, but other legacy characters take two or more in UTF-8, hence a quarter
    // more room.
    out.reserve(bytes.size() + bytes.size() / 4);
    // A byte the code page leaves undefined keeps its own value as a character.
    Converter("UTF-8", AnsiCodePage()).Convert(bytes, out, [&out](std::string_view rest) {
        // Byte 81, undefined in WINDOWS-1252, becomes U+0081, written as C2 81. Returning 1 skips
        // that byte alone.
        UUtf8::Append(out, static_cast<unsigned char>(rest[0]));
        return std::size_t{1};
    });
    return out;
}

}  // namespace

TCodeConverter::TCodeConverter(const std::string& to, const std::string& from) {
    const iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open reports failure as -1, not null; it is not stored, so the destructor does not
    // close it.
    if (cd != reinterpret_cast<iconv_t>(-1)) handle_ = cd;
}

TCodeConverter::~TCodeConverter() {
    if (handle_) iconv_close(static_cast<iconv_t>(handle_));
}

std::size_t TCodeConverter::Convert(std::string_view text, std::string& out, const TOnInvalid& onInvalid,
                                    bool stopAtIncomplete) {
    const auto cd = static_cast<iconv_t>(handle_);
    // The handle is reused, so any shift state left by an earlier text is cleared first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(text.data());
    std::size_t srcLeft = text.size();
    char buffer[16384];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Taken before the result is judged: iconv has already written what it converted before it
        // stopped.
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1)) continue;
        // The buffer is full; src and srcLeft have moved on, so the next round continues with an
        // empty one.
        if (errno == E2BIG) continue;
        if (errno == EINVAL && stopAtIncomplete) break;
        // The cap lets a callback skip more than is left, as Decode does with 2 for a single odd
        // byte. A callback must return at least 1, or the same bytes would come up forever.
        const std::size_t skip = std::min(srcLeft, onInvalid(std::string_view(src, srcLeft)));
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return text.size() - srcLeft;
}

// Writes the sequence that returns a stateful code page to its initial state. Convert resets
// without writing it, so this must follow the last Convert directly.
void TCodeConverter::Finish(std::string& out) {
    char buffer[64];
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    iconv(static_cast<iconv_t>(handle_), nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
}

TBytes ReadBom(const std::string& fileName) {
    return BomOfHead(ReadHead(fileName, 3));
}

TBytes BomOfHead(std::string_view head) {
    const std::string bom = BomOfBytes(head);
    return TBytes(bom.begin(), bom.end());
}

std::string BomToEncodingName(const TBytes& bom) {
    const std::string_view b(reinterpret_cast<const char*>(bom.data()), bom.size());
    if (b == "\xEF\xBB\xBF") return "UTF-8";
    if (b == "\xFF\xFE") return "Unicode";
    if (b == "\xFE\xFF") return "Unicode Big Endian";
    return "Ansi";
}

std::string GuessEncoding(const std::string& fileName) {
    return GuessBytes(ReadHead(fileName, 4));
}

std::string DetectFileEncoding(const std::string& fileName) {
    return DetectHeadEncoding(ReadHead(fileName, 4));
}

std::string DetectHeadEncoding(std::string_view head) {
    const std::string name = BomToEncodingName(BomOfHead(head));
    // "Ansi" here means that no mark was found, so the zero bytes decide.
    return name != "Ansi" ? name : GuessBytes(head);
}

// Positions count from 1, and a position outside the stream gives 0, just like a zero byte in it.
// The flags are cleared before tellg, which fails on a failed stream, and again before seeking
// back, since reading past the end sets them.
std::uint8_t ReadByteAt(std::istream& stream, std::int64_t position) {
    if (position < 1) return 0;
    stream.clear();
    const std::istream::pos_type saved = stream.tellg();
    std::uint8_t result = 0;
    char c;
    if (stream.seekg(position - 1) && stream.get(c)) result = static_cast<std::uint8_t>(c);
    stream.clear();
    stream.seekg(saved);
    return result;
}

// Compares exact letters, unlike TBlockTextReader::SetEncoding: "unicode" gives Ansi here.
TTextEncoding EncodingFromName(std::string_view name) {
    if (name == "UTF-8" || name == "UTF-8 + BOM") return TTextEncoding::Utf8;
    if (name == "Unicode") return TTextEncoding::Utf16LE;
    if (name == "Unicode Big Endian") return TTextEncoding::Utf16BE;
    return TTextEncoding::Ansi;
}

std::string_view BomOf(TTextEncoding encoding) {
    switch (encoding) {
        case TTextEncoding::Utf8: return "\xEF\xBB\xBF";
        case TTextEncoding::Utf16LE: return "\xFF\xFE";
        case TTextEncoding::Utf16BE: return "\xFE\xFF";
        default: return {};
    }
}

// Returns a copy, so the name stays unchanged for the caller after the lock is released.
std::string AnsiCodePage() {
    std::lock_guard<std::mutex> guard(AnsiLock());
    return AnsiName();
}

void SetAnsiCodePage(const std::string& iconvName) {
    // Tries the name on a temporary converter first, so an unknown one throws and the old name
    // stays.
    if (!TCodeConverter("UTF-8", iconvName).IsOpen()) throw Exception("Unknown code page: " + iconvName);
    std::lock_guard<std::mutex> guard(AnsiLock());
    AnsiName() = iconvName;
}

std::string Decode(std::string_view bytes, TTextEncoding encoding, std::size_t* consumed) {
    if (encoding == TTextEncoding::Utf8) {
        const std::size_t complete = consumed ? UUtf8::CompletePrefix(bytes) : bytes.size();
        const std::string_view part = bytes.substr(0, complete);
        if (UUtf8::IsValid(part)) {
            if (consumed) *consumed = complete;
            return std::string(part);
        }
        // One invalid sequence sends all the bytes to the legacy code page, not just the bad ones,
        // and consumed then covers them all.
        encoding = TTextEncoding::Ansi;
    }
    if (encoding == TTextEncoding::Ansi) {
        if (consumed) *consumed = bytes.size();
        return DecodeAnsi(bytes);
    }
    std::string out;
    out.reserve(bytes.size());
    const std::size_t done =
        Converter("UTF-8", IconvName(encoding, {})).Convert(bytes, out, [&out](std::string_view) {
            out += "\xEF\xBF\xBD";
            // Skips one code unit: in big-endian D8 00 00 41 the lone surrogate gives one U+FFFD
            // and decoding goes on at "A".
            return std::size_t{2};
        });
    // A caller that passes consumed gets the leftover back to join with its next bytes; otherwise
    // it can never be completed and becomes one U+FFFD.
    if (consumed)
        *consumed = done;
    else if (done < bytes.size())
        out += "\xEF\xBF\xBD";
    return out;
}

std::string Encode(std::string_view text, TTextEncoding encoding) {
    if (encoding == TTextEncoding::Utf8) return std::string(text);
    const std::string target = encoding == TTextEncoding::Ansi ? AnsiCodePage() : IconvName(encoding, {});
    std::string_view replacement = "?";
    // The callback appends straight to out, past iconv, so U+FFFD must already be in the target's
    // byte order: FD FF here, FF FD for big-endian.
    if (encoding == TTextEncoding::Utf16LE) replacement = std::string_view("\xFD\xFF", 2);
    if (encoding == TTextEncoding::Utf16BE) replacement = std::string_view("\xFF\xFD", 2);
    std::string out;
    out.reserve(text.size() * (encoding == TTextEncoding::Ansi ? 1 : 2));
    const std::size_t done = Converter(target, "UTF-8").Convert(text, out, [&](std::string_view rest) {
        out += replacement;
        std::size_t pos = 0;
        // Moves pos past the whole character, so a three-byte one that the target lacks gives a
        // single replacement.
        UUtf8::Decode(rest, pos);
        return pos;
    });
    if (done < text.size()) out += replacement;
    return out;
}

std::optional<char32_t> FirstUnencodable(std::string_view text, TTextEncoding encoding) {
    if (encoding != TTextEncoding::Ansi) return std::nullopt;
    // Every code page that stands for "Ansi" holds ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::nullopt;
    std::optional<char32_t> first;
    std::string out;
    Converter(AnsiCodePage(), "UTF-8").Convert(text, out, [&](std::string_view rest) {
        std::size_t pos = 0;
        const char32_t cp = UUtf8::Decode(rest, pos);
        if (!first) first = cp;
        // Claims the whole rest as skipped, which ends the conversion at the first character that
        // does not fit; out is thrown away.
        return rest.size();
    });
    return first;
}

void CheckEncodable(std::string_view text, TTextEncoding encoding, const std::string& column) {
    const std::optional<char32_t> missing = FirstUnencodable(text, encoding);
    if (!missing) return;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*missing));
    throw Exception("Column \"" + column + "\": the character \"" + UUtf8::Encode(*missing) + "\" (" + code +
                    ") cannot be written in the encoding " + AnsiCodePage());
}

TTextEncoding DetectBytes(std::string_view bytes, std::size_t* bomLength) {
    const std::string bom = BomOfBytes(bytes);
    if (bomLength) *bomLength = bom.size();
    if (!bom.empty()) return EncodingFromName(BomToEncodingName(TBytes(bom.begin(), bom.end())));
    const std::string guess = GuessBytes(bytes);
    if (guess != "UTF-8") return EncodingFromName(guess);
    // Judges the input as a whole, so a piece cut inside a character would count as Ansi; pass the
    // full text.
    return UUtf8::IsValid(bytes) ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
}

std::string DecodeDetected(std::string_view bytes) {
    std::size_t bomLength = 0;
    const TTextEncoding encoding = DetectBytes(bytes, &bomLength);
    // Cuts the mark off first, so that it does not become a character of the result.
    return Decode(bytes.substr(bomLength), encoding);
}

namespace {

// Code units → UTF-8.
template <class TUnitAt>
void AppendUtf16(std::string& out, std::size_t count, TUnitAt unitAt) {
    for (std::size_t i = 0; i < count; ++i) {
        char32_t cp = unitAt(i);
        if (UUtf8::IsHighSurrogate(cp) && i + 1 < count) {
            const char32_t low = unitAt(i + 1);
            if (UUtf8::IsLowSurrogate(low)) {
                cp = UUtf8::JoinSurrogates(cp, low);
                // The units D83D DE00 join to U+1F600 and use up two places. If no low surrogate
                // follows, i stays and the next unit is read by itself.
                ++i;
            }
        }
        UUtf8::Append(out, cp);  // a lone surrogate becomes U+FFFD
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text, bool dropInvalid) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = UUtf8::Decode(text, pos);
        // A U+FFFD is dropped only when Decode moved one byte, the sign of an invalid byte; one
        // that stands in the text takes three and is kept.
        if (!dropInvalid || c != 0xFFFD || pos != start + 1) UUtf8::ForEachUtf16Unit(c, [&out](char16_t u) { out += u; });
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    AppendUtf16(out, units.size(), [units](std::size_t i) { return char32_t{units[i]}; });
    return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    AppendUtf16(out, bytes.size() / 2, [bytes, bigEndian](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        // The bytes 41 00 give a = 41 and b = 00, so little-endian yields 0041 and big-endian
        // 4100.
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    });
    if (bytes.size() % 2) UUtf8::Append(out, 0xFFFD);  // an odd last byte
    return out;
}

}  // namespace qm::UCharsetUtil
