/*
 * Trims, splits, unquotes, searches, pads and shortens UTF-8 text, with no state kept between
 * calls. A text comes in as a view and a text result is a fresh string, except from TrimView,
 * whose result points into the caller's text; SplitString fills the caller's list instead.
 * Searches compare bytes, while widths and lengths go through UUtf8 so that they count code
 * points.
 */
#include "foundation/UStringUtil.h"

#include "foundation/UUtf8.h"

namespace qm::UStringUtil {

namespace {
// Without the cast, the bytes of multi-byte UTF-8 letters would be negative where char is signed,
// pass as blanks and be trimmed away.
bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

std::string TrimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlankOrControl(text[end - 1])) --end;
    return std::string(text.substr(0, end));
}

// The view is valid only as long as the storage behind text. A text of blanks alone is used up by
// the first loop and comes back empty.
std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
    return text;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

void SplitString(std::string_view text, char delimiter, TStringList& list) {
    list.Clear();
    // The parts below are views into this copy, so it has to outlive the loop. Trimming comes
    // first, so with a tab as delimiter leading and trailing tabs give no empty parts.
    const std::string trimmed = Trim(text);
    std::string_view rest(trimmed);
    for (std::size_t pos; (pos = rest.find(delimiter)) != std::string_view::npos;) {
        list.Add(std::string(rest.substr(0, pos)));
        rest.remove_prefix(pos + 1);
    }
    // The rest after the last delimiter is added even when empty: "a,,b," gives "a", "", "b", "",
    // and an empty text gives one empty entry.
    list.Add(std::string(rest));
}

std::string Dequote(std::string_view text, char quote) {
    std::string result(text);
    if (!text.empty() && text.front() == quote) {
        std::string read;
        std::size_t i = 1;
        bool ranToEnd = false;
        for (;;) {
            if (i >= text.size()) {
                ranToEnd = true;
                break;
            }
            if (text[i] == quote) {
                // A doubled quote stands for one and reading goes on; a single one ends the quoted
                // part. With quote '"', "a""b" in quotes reads as a"b.
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    read += quote;
                    i += 2;
                    continue;
                }
                ++i;
                ranToEnd = i >= text.size();
                break;
            }
            read += text[i++];
        }
        const bool endsWithQuote = text.back() == quote;
        // The read part counts when the text ends with a quote, or when a closing quote came
        // before other text: "ab"c gives ab. An unclosed "abc keeps its quote here and loses it in
        // the step below.
        if (endsWithQuote || (!read.empty() && !ranToEnd)) result = read;
    }
    const bool begins = !result.empty() && result.front() == quote;
    const bool ends = !result.empty() && result.back() == quote;
    if (begins && !ends)
        result.erase(0, 1);
    else if (ends && !begins)
        result.pop_back();
    if ((quote == '"' || quote == '\'') && result.size() == 2 && result[0] == quote && result[1] == quote)
        result.clear();
    return result;
}

std::int64_t CountOccurrences(std::string_view sub, std::string_view text) {
    // An empty sub would be found at the same place again and again, and the loop would not end.
    if (sub.empty()) return 0;
    std::int64_t n = 0;
    for (std::size_t pos = text.find(sub); pos != std::string_view::npos;
         pos = text.find(sub, pos + sub.size()))
        ++n;
    return n;
}

std::int64_t LastCharPos(char32_t ch, std::string_view text) {
    const std::string needle = UUtf8::Encode(ch);
    const std::size_t pos = text.rfind(needle);
    if (pos == std::string_view::npos) return -1;
    // rfind gives a byte offset; counting the code points before it gives the position. In "äbä"
    // the last ä is at byte 3, after two code points, so the result is 3.
    return static_cast<std::int64_t>(UUtf8::Length(text.substr(0, pos))) + 1;
}

std::string AfterLastChar(std::string_view text, char32_t ch) {
    const std::string needle = UUtf8::Encode(ch);
    const std::size_t pos = text.rfind(needle);
    if (pos == std::string_view::npos) return std::string(text);
    return std::string(text.substr(pos + needle.size()));
}

std::string AfterFirst(std::string_view text, std::string_view sub) {
    const std::size_t pos = text.find(sub);
    if (pos == std::string_view::npos) return {};
    return std::string(text.substr(pos + sub.size()));
}

std::string BeforeFirst(std::string_view text, std::string_view sub) {
    const std::size_t pos = text.find(sub);
    if (pos == std::string_view::npos) return {};
    return std::string(text.substr(0, pos));
}

// The stop text is looked for only behind the first start text, so an earlier stop does not
// matter. When either is absent the result is empty.
std::string Between(std::string_view text, std::string_view start, std::string_view stop) {
    return BeforeFirst(AfterFirst(text, start), stop);
}

std::string PadLeft(std::string_view text, std::size_t width, char32_t ch) {
    const std::size_t length = UUtf8::Length(text);
    std::string out;
    // A text already as wide as width is returned whole, never cut: "7" to width 3 with '0' gives
    // "007".
    for (std::size_t i = length; i < width; ++i) UUtf8::Append(out, ch);
    out += text;
    return out;
}

std::string ReplaceLineBreaks(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string TakeRight(std::string_view text, std::size_t n) {
    return std::string(UUtf8::Right(text, n));
}

std::string DropRight(std::string_view text, std::size_t n) {
    const std::size_t length = UUtf8::Length(text);
    // Also keeps length - n from wrapping round, as both are unsigned.
    if (n >= length) return {};
    return std::string(UUtf8::Left(text, length - n));
}

std::string ExcludeTrailingChar(std::string_view text, char32_t ch) {
    const std::string tail = UUtf8::Encode(ch);
    // Removes one occurrence at most, comparing the whole encoded character.
    if (text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail)
        return std::string(text.substr(0, text.size() - tail.size()));
    return std::string(text);
}

// maxLen only decides whether the text is shortened. The middle mark takes 12 characters of its
// own, on top of head and tail.
std::string ElideMiddle(std::string_view text, std::size_t maxLen, std::size_t head, std::size_t tail) {
    if (UUtf8::Length(text) <= maxLen) return std::string(text);
    std::string out(UUtf8::Left(text, head));
    out += "   ......   ";
    out += UUtf8::Right(text, tail);
    return out;
}

std::string BytesToHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first: 0x3C gives '3', then 'C'.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace qm::UStringUtil
