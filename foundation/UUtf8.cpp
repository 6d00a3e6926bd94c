/*
 * Measures, cuts, decodes, encodes and checks UTF-8 text held as plain bytes. SequenceLength is
 * the one judge of what is well formed: counting, slicing, decoding and validation step through
 * the text by its answer. Where it reports an invalid byte, all but IsValid move on by one byte,
 * so broken text is still walked to its end. The slicing functions return views into the caller's
 * text, which must outlive them.
 */
#include "foundation/UUtf8.h"

#include <cstring>

namespace qm::UUtf8 {

namespace {

// Length of a well-formed sequence starting at s[pos], or 0 when invalid.
std::size_t SequenceLength(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only begin overlong forms, and bytes above F4 only code points past
    // U+10FFFF, so they fall through to 0, as does a stray continuation byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // The second byte carries the remaining limits. After E0 a value below A0 is overlong,
        // after ED one above 9F is a surrogate (U+D800 would be ED A0 80), after F0 one below 90
        // is overlong, and after F4 one above 8F passes U+10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must precede the reads below; a sequence cut off by the end of the text counts as invalid.
    if (pos + len > s.size()) return 0;
    const auto b1 = static_cast<unsigned char>(s[pos + 1]);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t i = 2; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return len;
}

}  // namespace

std::size_t Length(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t len = SequenceLength(s, pos);
        pos += len ? len : 1;
        ++n;
    }
    return n;
}

std::size_t ByteOffset(std::string_view s, std::size_t index) {
    std::size_t pos = 0;
    while (index > 0 && pos < s.size()) {
        const std::size_t len = SequenceLength(s, pos);
        pos += len ? len : 1;
        --index;
    }
    return pos;
}

std::string_view Left(std::string_view s, std::size_t count) {
    return s.substr(0, ByteOffset(s, count));
}

std::string_view Right(std::string_view s, std::size_t count) {
    const std::size_t total = Length(s);
    // Also keeps total - count from wrapping around below zero.
    if (count >= total) return s;
    return s.substr(ByteOffset(s, total - count));
}

std::string_view Mid(std::string_view s, std::size_t start, std::size_t count) {
    // A start past the end gives s.size(), for which substr returns an empty view instead of
    // throwing.
    const std::size_t from = ByteOffset(s, start);
    const std::string_view rest = s.substr(from);
    return rest.substr(0, ByteOffset(rest, count));
}

// The caller must ensure pos < s.size(), as the byte there is read without a check.
char32_t Decode(std::string_view s, std::size_t& pos) {
    const std::size_t len = SequenceLength(s, pos);
    const auto b0 = static_cast<unsigned char>(s[pos]);
    switch (len) {
        case 1: ++pos; return b0;
        case 2: {
            const char32_t cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[pos + 1]) & 0x3Fu);
            pos += 2;
            return cp;
        }
        case 3: {
            // The masks strip the marker bits, already checked by SequenceLength. E2 82 AC gives
            // 2000 + 80 + 2C, which is U+20AC.
            const char32_t cp = ((b0 & 0x0Fu) << 12) |
                                ((static_cast<unsigned char>(s[pos + 1]) & 0x3Fu) << 6) |
                                (static_cast<unsigned char>(s[pos + 2]) & 0x3Fu);
            pos += 3;
            return cp;
        }
        case 4: {
            const char32_t cp = ((b0 & 0x07u) << 18) |
                                ((static_cast<unsigned char>(s[pos + 1]) & 0x3Fu) << 12) |
                                ((static_cast<unsigned char>(s[pos + 2]) & 0x3Fu) << 6) |
                                (static_cast<unsigned char>(s[pos + 3]) & 0x3Fu);
            pos += 4;
            return cp;
        }
        default: ++pos; return 0xFFFD;
    }
}

void Append(std::string& out, char32_t cp) {
    // Neither has a UTF-8 form, so U+FFFD replaces them and the output stays well formed.
    if (cp > 0x10FFFF || IsSurrogate(cp)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 splits into 3 and 29 hex, giving C3 A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Encode(char32_t cp) {
    std::string out;
    Append(out, cp);
    return out;
}

bool IsValid(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        // Runs of ASCII, mostly what text files hold, eight bytes at a time.
        while (pos + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + pos, 8);
            // Tests the top bit of all eight bytes at once, whatever the machine's byte order. On
            // a hit, SequenceLength takes one character and the fast loop is tried again.
            if (word & 0x8080808080808080ULL) break;
            pos += 8;
        }
        if (pos >= s.size()) break;
        const std::size_t len = SequenceLength(s, pos);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::size_t CompletePrefix(std::string_view s) {
    // Look back at most three bytes for the lead byte of an unfinished sequence.
    const std::size_t n = s.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(s[n - back]);
        if ((b & 0xC0) == 0x80) continue;  // continuation byte: keep looking
        std::size_t need = 1;
        if ((b & 0xE0) == 0xC0)
            need = 2;
        else if ((b & 0xF0) == 0xE0)
            need = 3;
        else if ((b & 0xF8) == 0xF0)
            need = 4;
        // With "a" E2 82, the lead E2 is found at back = 2 but needs 3 bytes, so the prefix is 1
        // byte long. A complete last character keeps the full length.
        return need > back ? n - back : n;
    }
    // Reached for empty text, or when only continuation bytes were seen, as at the end of a
    // complete four-byte character.
    return n;
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    // Folding ASCII letters never changes the byte count, so different sizes cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace qm::UUtf8
