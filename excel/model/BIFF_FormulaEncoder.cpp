/*
 * Encodes formula text as BIFF8 token bytes in two passes. Tokenize first splits the text into
 * tokens_; then a recursive descent parser, entered through Expression, walks them with the cursor
 * at_ and emits postfix code, operands before their operator, through Write into the caller's
 * buffer. Values of array constants gather in extra_ meanwhile and are appended after the last
 * token. Names and sheets are resolved by callbacks during the second pass. Fail ends the work
 * from any depth, either by an exception or, when OnError is set, by a TStop that Encode turns
 * into a result of 0.
 */
#include "excel/model/BIFF_FormulaEncoder.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"

namespace qm {

namespace {

// Kinds of tokens_. Some are settled only by what follows: a bkName becomes bkFunction when '('
// comes directly after it, and bkSheet or bkBookSheet when '!' does. The cell and area kinds
// depend on the token before them.
enum : std::uint8_t {
    bkAdd = 1, bkConcat, bkSub, bkMul, bkDiv, bkPercent, bkPower, bkGt, bkGe, bkLt, bkLe, bkEq, bkNe, bkOpen,
    bkClose, bkBlank, bkList, bkFunction = 20, bkCell, bkArea, bkSheetCell, bkSheetArea, bkExtCell, bkExtArea,
    bkNumber, bkString, bkFile, bkBook, bkName, bkFileName, bkSheet, bkBookSheet, bkError, bkArray
};

// Limit on nested parentheses and function arguments. Each nesting passes through every parser
// level on the native stack, so without a bound a long run of '(' could exhaust it. Going over it
// is reported as error 11.
constexpr int32_t kMaxDepth = 200;

// The numbers also go to OnError unchanged, so renumbering a case changes what a handler sees. A
// text holds at most one %s, as Fail replaces just the first.
const char* ErrorText(int32_t error) {
    switch (error) {
        case 1: return "Invalid constant %s";
        case 2: return "Invalid symbol %s";
        case 3: return "Closing paranthese missing in function";
        case 4: return "Invalid function name %s";
        case 5: return "Missing quote characther in string %s";
        case 6: return "Strings can have max 255 characthers";
        case 7: return "Unknown name %s";
        case 11: return "Missmatching parantheses";
        case 12: return "Illegal number";
        case 13: return "Illegal character in string %s";
        case 14: return "Bad filename %s";
        case 15: return "Invalid 3D name %s";
        case 16: return "Invalid name %s";
        case 17: return "Wrong number of arguments for function %s";
        case 18: return "Empty formula";
        default: return "Error in formula";
    }
}

// An error value as written in a formula and the code byte that stands for it in the file.
struct TBiffError {
    std::string_view Text;
    std::uint8_t Code;
};
// No text here is the start of another, so Tokenize can take the first one that matches at its
// position, whatever the order.
constexpr TBiffError kErrors[] = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
                                  {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},    {"#GETTING_DATA", 0x2B}};

// A UTF-8 text as UTF-16 code units, as BIFF strings hold them.
std::vector<std::uint16_t> Utf16Units(std::string_view text) {
    // Length limits are checked on these units, so a character outside the 16-bit range counts as
    // two.
    const std::u16string units = UCharsetUtil::Utf8ToUtf16(text);
    return {units.begin(), units.end()};
}

// ASCII capitals only: callers pass text already turned to upper case, and bytes of multi-byte
// UTF-8 characters match neither test.
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Low byte first; bits above the sixteenth are dropped.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A BIFF8 column: one letter, or two where the first is A..I and the pair is at most IV.
int32_t ColumnAt(std::string_view s, std::size_t& i) {
    // The result is zero-based. On -1 the position i stays where it was; on success it stands
    // behind the letters.
    if (i >= s.size() || !IsLetter(s[i])) return -1;
    if (i + 1 < s.size() && IsLetter(s[i + 1])) {
        if (s[i] > 'I' || (s[i] == 'I' && s[i + 1] > 'V')) return -1;
        // "AA" gives 1 * 26 + 0 = 26 and "IV" gives 9 * 26 + 21 = 255, the last column.
        const int32_t col = (s[i] - 'A' + 1) * 26 + (s[i + 1] - 'A');
        i += 2;
        return col;
    }
    return s[i++] - 'A';
}

// Reads a row number as a zero-based row: "1" gives 0, "65536" gives 65535, "0" gives -1. At most
// six digits are read, so the sum cannot overflow, and a seventh makes it fail. Unlike ColumnAt,
// it moves i past the digits even when it returns -1, so a caller that wants to try something else
// must keep its own start.
int32_t RowAt(std::string_view s, std::size_t& i) {
    const std::size_t from = i;
    int32_t row = 0;
    while (i < s.size() && IsDigit(s[i]) && i - from < 6) row = row * 10 + (s[i++] - '0');
    if (i == from || (i < s.size() && IsDigit(s[i])) || row < 1 || row > 65536) return -1;
    return row - 1;
}

}  // namespace

// Never returns: with OnError set it calls the handler and throws TStop, otherwise it throws
// Exception. The parser relies on this and uses pointers and indexes right after a check that
// calls Fail. The message holds the whole formula, a carriage return and the specific text, so
// Fail(4, "FOO") ends in "Invalid function name FOO".
void TEncodeFormula::Fail(int32_t error, std::string_view text) {
    std::string own = ErrorText(error);
    if (const std::size_t at = own.find("%s"); at != std::string::npos) own.replace(at, 2, text);
    const std::string message = "Error in formula " + text_ + "\r" + own;
    if (OnError) {
        OnError(*this, error, message);
        throw TStop();
    }
    throw Exception(message);
}

// Accepts a single cell only when it fills the whole text: "$B$3" gives column 1, row 2 and both
// flags set, while "B3:C4" or "B" is refused. After false the outputs may be partly set, so a
// caller has to assign them anew.
bool TEncodeFormula::CellText(std::string_view s, int32_t& col, int32_t& row, bool& colAbs, bool& rowAbs) const {
    std::size_t i = 0;
    colAbs = i < s.size() && s[i] == '$';
    if (colAbs) ++i;
    col = ColumnAt(s, i);
    if (col < 0) return false;
    rowAbs = i < s.size() && s[i] == '$';
    if (rowAbs) ++i;
    row = RowAt(s, i);
    return row >= 0 && i == s.size();
}

// Appends rows first, then columns, the order of both the cell and the area token. The text must
// come from a token that Tokenize recognised as a reference; nothing is reported from here.
void TEncodeFormula::RefBytes(std::vector<std::uint8_t>& b, std::string_view text, bool area) const {
    // A cell, an area, whole columns (A:C) or whole rows (1:3).
    auto word = [](int32_t col, bool colAbs, bool rowAbs) {
        // The flags mark relative parts, the reverse of '$' in the text: B3 gives 1 + 0x4000 +
        // 0x8000 = 0xC001, $B$3 gives 0x0001.
        return static_cast<std::uint32_t>(col) | (colAbs ? 0 : 0x4000) | (rowAbs ? 0 : 0x8000);
    };
    int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    bool ca1 = false, ra1 = false, ca2 = false, ra2 = false;
    // The result of CellText needs no test, as Tokenize makes cell tokens only from text of this
    // form.
    if (!area) {
        CellText(text, c1, r1, ca1, ra1);
        Put16(b, static_cast<std::uint32_t>(r1));
        Put16(b, word(c1, ca1, ra1));
        return;
    }
    const std::size_t colon = text.find(':');
    const std::string_view a = text.substr(0, colon), z = text.substr(colon + 1);
    // If either side is not a full cell, the text is whole columns or whole rows. CellText may
    // have left half-set values, so all corners and flags are assigned again below.
    if (!CellText(a, c1, r1, ca1, ra1) || !CellText(z, c2, r2, ca2, ra2)) {
        std::size_t i = 0, k = 0;
        ca1 = !a.empty() && a[0] == '$';
        ca2 = !z.empty() && z[0] == '$';
        std::string_view a1 = a.substr(ca1 ? 1 : 0), z1 = z.substr(ca2 ? 1 : 0);
        if (!a1.empty() && IsDigit(a1[0])) {
            // Whole rows: every column.
            ra1 = ca1;
            // The leading '$' was read as a column flag but belongs to the row here, so it is
            // moved before the column flags are overwritten. "$1:3" becomes rows 0 to 2, the first
            // absolute and the second relative, over columns 0 to 255.
            ra2 = ca2;
            r1 = RowAt(a1, i);
            r2 = RowAt(z1, k);
            c1 = 0;
            c2 = 255;
            ca1 = ca2 = true;
        } else {
            // "A:C" becomes columns 0 to 2 over rows 0 to 65535. The corners keep the order in
            // which they were written.
            c1 = ColumnAt(a1, i);
            c2 = ColumnAt(z1, k);
            r1 = 0;
            r2 = 65535;
            ra1 = ra2 = true;
        }
    }
    Put16(b, static_cast<std::uint32_t>(r1));
    Put16(b, static_cast<std::uint32_t>(r2));
    Put16(b, word(c1, ca1, ra1));
    Put16(b, word(c2, ca2, ra2));
}

// Fills tokens_ from the text. At each position the more specific forms are tried first:
// operators, the list separator, numbers and rows, quoted texts, references, and a name last. A
// branch that matches moves i and continues the loop.
void TEncodeFormula::Tokenize(std::string_view text) {
    tokens_.clear();
    // Upper case outside quotes; quoted texts are taken from the original.
    std::string u(text);
    // The change is byte for byte and limited to ASCII, so u and text keep the same length and an
    // index into one is valid in the other. A doubled quote closes and reopens the quoted part,
    // which leaves its state right.
    char quote = 0;
    for (char& c : u) {
        if (quote == 0 && (c == '"' || c == '\'')) quote = c;
        else if (c == quote) quote = 0;
        else if (quote == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const char list = seps_.List, decimal = seps_.Decimal;
    auto add = [&](std::uint8_t kind, std::string t = {}) { tokens_.push_back({std::move(t), kind}); };
    // Kind of the last token, or of one further back; -1, which is no kind, when there is none.
    // Blank runs are tokens too, so a space between two parts hides the first one from this test.
    auto lastKind = [&](std::size_t back = 0) -> int {
        return tokens_.size() > back ? tokens_[tokens_.size() - 1 - back].Kind : -1;
    };
    auto isNameStop = [&](char c) {
        return c == ' ' || c == '!' || c == '"' || c == '#' || c == '%' || c == '&' || c == '\'' || c == '(' ||
               c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' || c == '<' || c == '=' ||
               c == '>' || c == '?' || c == '[' || c == ']' || c == '^' || c == '{' || c == '}' || c == '\\' ||
               c == list;
    };
    // What may follow a reference. Letters, digits and '_' are missing on purpose of the test:
    // AB12X is no cell AB12 with a rest but stays whole for the name branch.
    auto isCellEnd = [&](std::size_t i) {
        if (i >= u.size()) return true;
        const char c = u[i];
        return c == ' ' || c == '!' || c == '"' || c == '#' || c == '$' || c == '%' || c == '&' || c == '\'' ||
               c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/' || c == ':' || c == '<' ||
               c == '=' || c == '>' || c == '[' || c == ']' || c == '^' || c == '{' || c == '}' || c == list;
    };
    // A reference directly after a sheet gets a kind of its own, which Operand demands after a
    // sheet token.
    auto refKind = [&](bool area) -> std::uint8_t {
        const int prev = lastKind();
        if (prev == bkSheet) return area ? bkSheetArea : bkSheetCell;
        if (prev == bkBookSheet) return area ? bkExtArea : bkExtCell;
        return area ? bkArea : bkCell;
    };
    std::size_t i = 0;
    while (i < u.size()) {
        const char c = u[i];
        // Blanks are kept as one token per run, holding its length, because the parser writes them
        // into the token bytes to preserve the layout of the formula.
        if (c == ' ') {
            std::size_t k = i;
            while (k < u.size() && u[k] == ' ') ++k;
            add(bkBlank, std::string(k - i, ' '));
            i = k;
            continue;
        }
        switch (c) {
            case '+': add(bkAdd, "+"); ++i; continue;
            case '-': add(bkSub, "-"); ++i; continue;
            case '*': add(bkMul, "*"); ++i; continue;
            case '/': add(bkDiv, "/"); ++i; continue;
            case '^': add(bkPower, "^"); ++i; continue;
            case '&': add(bkConcat, "&"); ++i; continue;
            case '%': add(bkPercent, "%"); ++i; continue;
            case '=': add(bkEq, "="); ++i; continue;
            case '<':
                if (i + 1 < u.size() && u[i + 1] == '=') add(bkLe, "<="), i += 2;
                else if (i + 1 < u.size() && u[i + 1] == '>') add(bkNe, "<>"), i += 2;
                else add(bkLt, "<"), ++i;
                continue;
            case '>':
                if (i + 1 < u.size() && u[i + 1] == '=') add(bkGe, ">="), i += 2;
                else add(bkGt, ">"), ++i;
                continue;
            case ')': add(bkClose, ")"); ++i; continue;
            case '(':
                // The '(' of a function call gets no token: the name's change to bkFunction stands
                // for both, and Function counts on it. This happens only when the name and '('
                // touch.
                if (lastKind() == bkName) tokens_.back().Kind = bkFunction;
                else add(bkOpen, "(");
                ++i;
                continue;
            case '{': {
                // The constant's text up to its closing brace, quoted texts taken whole.
                std::size_t k = i + 1;
                bool quoted = false;
                while (k < u.size() && (quoted || u[k] != '}')) {
                    if (u[k] == '"') quoted = !quoted;
                    ++k;
                }
                if (k >= u.size()) Fail(1, text.substr(i));
                // Taken from the original text, so quoted values keep their case. The separators
                // inside are not those of seps_; ArrayConstant splits by fixed characters.
                add(bkArray, std::string(text.substr(i + 1, k - i - 1)));
                i = k + 1;
                continue;
            }
            case '}': Fail(2, "}"); break;
            default: break;
        }
        // Compared here and not in the switch because the separator is a run-time setting; an
        // operator character would win over it.
        if (c == list) {
            add(bkList, std::string(1, c));
            ++i;
            continue;
        }
        // Rows are tried before numbers, since both start with a digit. In "1:3" the first row
        // ends at ':' and the second at the end of the text, giving one area token; in "12.5" no
        // ':' follows, so the number branch reads it from the start again.
        if (IsDigit(c) || (c == '$' && i + 1 < u.size() && IsDigit(u[i + 1]))) {
            // Whole rows: 1:3, $1:$3.
            std::size_t a = i + (c == '$' ? 1 : 0);
            const std::size_t digits = a;
            if (RowAt(u, a) >= 0 && a > digits && a < u.size() && u[a] == ':') {
                std::size_t z = a + 1 + (a + 1 < u.size() && u[a + 1] == '$' ? 1 : 0);
                const std::size_t from = z;
                if (RowAt(u, z) >= 0 && z > from && isCellEnd(z)) {
                    add(refKind(true), u.substr(i, z - i));
                    i = z;
                    continue;
                }
            }
            if (c == '$') Fail(16, text.substr(i));
            std::size_t k = i;
            while (k < u.size() && IsDigit(u[k])) ++k;
            // One decimal separator is taken at most. In "1.2.3" the number stops before the
            // second point, which is not a valid follower and raises error 12.
            bool point = false;
            while (k < u.size() && (IsDigit(u[k]) || (u[k] == decimal && !point))) point |= u[k++] == decimal;
            if (k < u.size() && u[k] == 'E') {
                std::size_t m = k + 1;
                if (m < u.size() && (u[m] == '+' || u[m] == '-')) ++m;
                const std::size_t digits = m;
                while (m < u.size() && IsDigit(u[m])) ++m;
                // The exponent counts only if it has a digit: "1E+5" is taken whole, while in "1E"
                // the number ends before the E and error 12 follows.
                if (m > digits) k = m;
            }
            if (k < u.size()) {
                const char e = u[k];
                if (!(e == ' ' || e == '%' || e == ')' || e == '*' || e == '+' || e == '-' || e == '/' || e == '<' ||
                      e == '=' || e == '>' || e == '^' || e == list)) {
                    Fail(12);
                }
            }
            add(bkNumber, u.substr(i, k - i));
            i = k;
            continue;
        }
        // A doubled quote stands for one: "a""b" yields a"b. The token holds the content without
        // its outer quotes.
        if (c == '"') {
            std::string s;
            std::size_t k = i + 1;
            for (;;) {
                if (k >= u.size()) Fail(5, text);
                if (text[k] == '"') {
                    if (k + 1 < u.size() && text[k + 1] == '"') {
                        s += '"';
                        k += 2;
                        continue;
                    }
                    break;
                }
                s += text[k++];
            }
            add(bkString, std::move(s));
            i = k + 1;
            continue;
        }
        if (c == '#') {
            bool found = false;
            for (const TBiffError& e : kErrors) {
                if (u.compare(i, e.Text.size(), e.Text) == 0) {
                    add(bkError, std::string(e.Text));
                    i += e.Text.size();
                    found = true;
                    break;
                }
            }
            if (!found) {
                ++i;
                while (i < u.size() && (u[i] == '#' || u[i] == '!' || IsLetter(u[i]))) ++i;
            }
            continue;
        }
        // Adds no token but relabels the one before it, with a workbook directly in front making
        // it a bkBookSheet. A bkCell is accepted as well, because a sheet name like AB1 has
        // already been read as a cell.
        if (c == '!') {
            const int prev = lastKind();
            if (prev == bkName || prev == bkCell) {
                tokens_.back().Kind = lastKind(1) == bkBook ? bkBookSheet : bkSheet;
            } else if (prev != bkFile) {
                Fail(15, "!");
            }
            ++i;
            continue;
        }
        if (c == '\'') {
            if (lastKind() == bkName) {
                ++i;
                continue;
            }
            std::string s;
            std::size_t k = i + 1;
            for (;;) {
                if (k >= u.size()) Fail(13, text.substr(i));
                if (text[k] == '\'') {
                    if (k + 1 < u.size() && text[k + 1] == '\'') {
                        s += '\'';
                        k += 2;
                        continue;
                    }
                    break;
                }
                s += text[k++];
            }
            i = k + 1;
            // 'C:\data\[Book.xls]Sheet1' and '[Book.xls]My Sheet': folder, workbook, sheet.
            const std::size_t open = s.find('['), close = s.find(']');
            // For the first example the tokens are bkFile "C:\data\", bkBook "Book.xls" and bkName
            // "Sheet1"; the '!' after the closing quote then relabels the name. Quoted names keep
            // their case, unquoted ones are in upper case.
            std::string sheet = s;
            if (open != std::string::npos && close != std::string::npos && open < close) {
                if (open > 0) add(bkFile, s.substr(0, open));
                add(bkBook, s.substr(open + 1, close - open - 1));
                sheet = s.substr(close + 1);
            }
            // Tested on the sheet part alone, since a folder has to contain some of these
            // characters.
            for (char d : sheet) {
                if (d == '*' || d == '/' || d == '?' || d == '[' || d == ']' || d == '\\') Fail(13, s);
            }
            add(bkName, sheet);
            continue;
        }
        if (c == '[') {
            const std::size_t close = u.find(']', i);
            // At least one character must stand between the brackets, so "[]" fails like a missing
            // ']'.
            if (close == std::string::npos || close < i + 2) Fail(14, text.substr(i));
            add(bkBook, std::string(text.substr(i + 1, close - i - 1)));
            i = close + 1;
            continue;
        }
        // A number must start with a digit. This is thrown directly and not through Fail, so it
        // leaves Encode as an exception even when OnError is set.
        if (c == decimal) throw Exception("Illegal use of decimal separator");
        if (c == '$' || IsLetter(c) || c == '_') {
            // A cell, an area A1:B2 or whole columns A:C.
            auto cellAt = [&](std::size_t k) -> std::size_t {
                if (k < u.size() && u[k] == '$') ++k;
                if (ColumnAt(u, k) < 0) return 0;
                if (k < u.size() && u[k] == '$') ++k;
                if (RowAt(u, k) < 0) return 0;
                return k;
            };
            auto columnAt = [&](std::size_t k) -> std::size_t {
                if (k < u.size() && u[k] == '$') ++k;
                if (ColumnAt(u, k) < 0) return 0;
                return k;
            };
            // "A1:B2" ends its first cell at 2 and its second at 5, giving one area token. Without
            // a valid second cell just the first is taken and the loop goes on at the ':'.
            if (const std::size_t end = cellAt(i); end != 0 && (end == u.size() || isCellEnd(end))) {
                const std::size_t second = end < u.size() && u[end] == ':' ? cellAt(end + 1) : 0;
                if (second != 0 && isCellEnd(second)) {
                    add(refKind(true), u.substr(i, second - i));
                    i = second;
                } else {
                    add(refKind(false), u.substr(i, end - i));
                    i = end;
                }
                continue;
            }
            if (const std::size_t end = columnAt(i); end != 0 && end < u.size() && u[end] == ':') {
                const std::size_t second = columnAt(end + 1);
                // isCellEnd accepts '$', so it is excluded separately here; otherwise "A:C$1"
                // would be cut into the columns A:C and a rest.
                if (second != 0 && isCellEnd(second) && !(second < u.size() && u[second] == '$')) {
                    add(refKind(true), u.substr(i, second - i));
                    i = second;
                    continue;
                }
            }
            // A '$' can only belong to a reference, so it must not reach the name branch.
            if (c == '$') Fail(16, text.substr(i));
        }
        std::size_t k = i;
        while (k < u.size() && !isNameStop(u[k])) ++k;
        if (k == i) throw Exception("Invalid name");
        // Taken from u, so names and functions are looked up in upper case. Behind a folder or
        // workbook the name belongs to that other file.
        add(lastKind() == bkFile || lastKind() == bkBook ? bkFileName : bkName, u.substr(i, k - i));
        i = k;
    }
}

// Returns the number of bytes written, extra data included, or 0 when an error went to OnError.
// The parse state is reset first, so one object can encode many texts in turn, even after a
// failure. The buffer must hold bufferSize bytes.
int32_t TEncodeFormula::Encode(std::string_view text, int32_t operandClass, std::uint8_t* buffer, int32_t bufferSize,
                               bool option) {
    Option = option;
    text_ = text;
    buffer_ = buffer;
    capacity_ = bufferSize;
    written_ = 0;
    at_ = 0;
    depth_ = 0;
    extra_.clear();
    try {
        bool blank = true;
        // Control characters count as blank here, so a text of tabs or line breaks alone is an
        // empty formula.
        for (char c : text) blank = blank && static_cast<unsigned char>(c) <= 32;
        if (blank) Fail(18);
        Tokenize(text);
        // The class is added to the base id of each operand that has classes; 0 selects 0x40, the
        // value class.
        Expression(operandClass == 0 ? 0x40 : operandClass);
        Blanks();
        // Tokens left over mean that the text was more than one expression: "1 2" stops after the
        // 1 and reports the symbol 2.
        if (at_ < tokens_.size()) Fail(2, tokens_[at_].Text);
        // The tokens of array constants refer to this data by order alone, so it has to follow the
        // last token.
        if (!extra_.empty()) {
            const std::vector<std::uint8_t> extra = extra_;
            Write(extra, 0, 0);
        }
    } catch (const TStop&) {
        // Bytes already in the buffer stay there; the result 0 tells the caller to ignore them.
        extra_.clear();
        return 0;
    }
    return written_;
}

// Appends one token, preceded by a space attribute when blanks were read before it. blankType 0
// means blanks before the token, 2 before an opening and 4 before a closing parenthesis. Two
// blanks and a '+' give 19 40 00 02 03. The count has one byte, so longer runs are cut to 255. The
// size is tested before the copy, so nothing is written past the capacity.
void TEncodeFormula::Write(const std::vector<std::uint8_t>& bytes, int32_t blanks, int32_t blankType) {
    std::vector<std::uint8_t> all;
    if (blanks > 0) all = {0x19, 0x40, static_cast<std::uint8_t>(blankType), static_cast<std::uint8_t>(std::min(blanks, 255))};
    all.insert(all.end(), bytes.begin(), bytes.end());
    if (written_ + static_cast<int32_t>(all.size()) > capacity_) throw Exception("Formula buffer overflow.");
    std::memcpy(buffer_ + written_, all.data(), all.size());
    written_ += static_cast<int32_t>(all.size());
}

// Moves past blanks and returns their number of characters. Callers that only look ahead save at_
// first and restore it, or the blanks would be lost for the level that writes them.
int32_t TEncodeFormula::Blanks() {
    int32_t count = 0;
    while (at_ < tokens_.size() && tokens_[at_].Kind == bkBlank) count += static_cast<int32_t>(tokens_[at_++].Text.size());
    return count;
}

// Does not skip blanks. Null at the end of the tokens; otherwise the pointer stays valid
// throughout parsing, as tokens_ no longer changes then.
const TEncodeFormula::TToken* TEncodeFormula::Peek() { return at_ < tokens_.size() ? &tokens_[at_] : nullptr; }

// Entry for the whole formula, for parentheses and for each function argument. A failure skips the
// decrement, which is harmless because Encode sets depth_ to 0.
void TEncodeFormula::Expression(int32_t cls) {
    if (++depth_ > kMaxDepth) Fail(11);
    Comparison(cls);
    --depth_;
}

// One binary level: the next level, then its operators.
#define QM_BIFF_LEVEL(Name, Next, Match)                                     \
    void TEncodeFormula::Name(int32_t cls) {                                 \
        Next(cls);                                                           \
        for (;;) {                                                           \
            const std::size_t save = at_;                                    \
            const int32_t blanks = Blanks();                                 \
            const TToken* t = Peek();                                        \
            std::uint8_t ptg = 0;                                            \
            if (t != nullptr) ptg = Match(t->Kind);                          \
            if (ptg == 0) {                                                  \
                at_ = save;                                                  \
                return;                                                      \
            }                                                                \
            ++at_;                                                           \
            Next(cls);                                                       \
            Write({ptg}, blanks, 0);                                         \
        }                                                                    \
    }

namespace {
// The Match functions return the operator's token id, or 0 when the kind belongs to another level,
// which ends the loop of that level.
std::uint8_t MatchComparison(std::uint8_t k) {
    switch (k) {
        case bkEq: return 0x0B;
        case bkNe: return 0x0E;
        case bkLt: return 0x09;
        case bkLe: return 0x0A;
        case bkGt: return 0x0D;
        case bkGe: return 0x0C;
        default: return 0;
    }
}
std::uint8_t MatchConcat(std::uint8_t k) { return k == bkConcat ? 0x08 : 0; }
std::uint8_t MatchAdditive(std::uint8_t k) { return k == bkAdd ? 0x03 : k == bkSub ? 0x04 : 0; }
std::uint8_t MatchMultiplicative(std::uint8_t k) { return k == bkMul ? 0x05 : k == bkDiv ? 0x06 : 0; }
std::uint8_t MatchPower(std::uint8_t k) { return k == bkPower ? 0x07 : 0; }
}  // namespace

// From the loosest to the tightest binding. Every level groups from the left, so 2^3^2 is (2^3)^2.
// For 1+2*3 the Additive level writes 1, has Multiplicative write 2, 3 and 0x05, and then adds
// 0x03. Moving a level in this chain changes the precedence.
QM_BIFF_LEVEL(Comparison, Concat, MatchComparison)
QM_BIFF_LEVEL(Concat, Additive, MatchConcat)
QM_BIFF_LEVEL(Additive, Multiplicative, MatchAdditive)
QM_BIFF_LEVEL(Multiplicative, Power, MatchMultiplicative)
QM_BIFF_LEVEL(Power, Postfix, MatchPower)
#undef QM_BIFF_LEVEL

void TEncodeFormula::Postfix(int32_t cls) {
    // Signs bind tighter than '%', which binds tighter than '^'. "-5%" is written as 5, 0x13,
    // 0x14, and a repeated '%' writes 0x14 again.
    Prefix(cls);
    for (;;) {
        const std::size_t save = at_;
        const int32_t blanks = Blanks();
        const TToken* t = Peek();
        if (t == nullptr || t->Kind != bkPercent) {
            at_ = save;
            return;
        }
        ++at_;
        Write({0x14}, blanks, 0);
    }
}

// Collects the signs before an operand, each with its blanks, and writes them after it in reverse,
// the innermost first: "-+5" gives 1E 05 00, then 12, then 13. As signs are handled below Power,
// -2^2 is encoded as (-2)^2.
void TEncodeFormula::Prefix(int32_t cls) {
    std::vector<std::pair<std::uint8_t, int32_t>> signs;
    for (;;) {
        const std::size_t save = at_;
        const int32_t blanks = Blanks();
        const TToken* t = Peek();
        if (t != nullptr && (t->Kind == bkAdd || t->Kind == bkSub)) {
            signs.emplace_back(t->Kind == bkAdd ? 0x12 : 0x13, blanks);
            ++at_;
            continue;
        }
        at_ = save;
        break;
    }
    Primary(cls);
    for (auto it = signs.rbegin(); it != signs.rend(); ++it) Write({it->first}, it->second, 0);
}

void TEncodeFormula::Primary(int32_t cls) {
    const int32_t blanks = Blanks();
    const TToken* t = Peek();
    if (t != nullptr && t->Kind == bkOpen) {
        ++at_;
        Expression(cls);
        const int32_t before = Blanks();
        if (Peek() == nullptr || Peek()->Kind != bkClose) Fail(11);
        ++at_;
        // Parentheses do not affect the order of the postfix tokens; 0x15 records them so that the
        // text can be restored. Blanks before ')' come first as a separate attribute, then those
        // before '(' together with the 0x15.
        if (before > 0) Write({}, before, 4);
        Write({0x15}, blanks, 2);
        return;
    }
    Operand(cls, blanks);
}

// Writes one operand. The blanks read by Primary are passed in, so that they land in front of this
// operand's token.
void TEncodeFormula::Operand(int32_t cls, int32_t blanks) {
    const TToken* t = Peek();
    if (t == nullptr) Fail(2);
    const TToken token = *t;
    ++at_;
    std::vector<std::uint8_t> b;
    // Base id plus class: a cell is 0x04, so class 0x40 gives 0x44 and class 0x20 gives 0x24.
    auto base = [&](std::uint8_t id) { return static_cast<std::uint8_t>(id + cls); };
    switch (token.Kind) {
        // Steps back because Function moves past the name token itself.
        case bkFunction: --at_; Function(token.Text, blanks); return;
        case bkCell:
        case bkArea:
            b = {base(token.Kind == bkCell ? 0x04 : 0x05)};
            RefBytes(b, token.Text, token.Kind == bkArea);
            break;
        case bkSheet:
        case bkBookSheet:
        case bkFile:
        case bkBook: {
            // Folder and workbook, then a sheet and a reference, or a name of the other workbook.
            std::string folder, book, sheet;
            TToken cur = token;
            if (cur.Kind == bkFile) {
                folder = cur.Text;
                if (Peek() == nullptr) Fail(15, folder);
                // The check before it guarantees a token here; the same holds for the step after
                // the workbook.
                cur = tokens_[at_++];
            }
            if (cur.Kind == bkBook) {
                book = cur.Text;
                if (Peek() == nullptr) Fail(15, book);
                cur = tokens_[at_++];
            }
            // index stays -1 when no callback is set or it finds nothing, and both cases are
            // reported as an unknown name or sheet.
            int32_t ext = 0, index = -1;
            if (cur.Kind == bkSheet || cur.Kind == bkBookSheet) {
                sheet = cur.Text;
                const TToken* ref = Peek();
                if (ref == nullptr || !(ref->Kind == bkSheetCell || ref->Kind == bkSheetArea || ref->Kind == bkExtCell ||
                                        ref->Kind == bkExtArea)) {
                    Fail(15, sheet);
                }
                const TToken r = *ref;
                ++at_;
                // The flag tells the callback whether a sheet (true) or a name of the other
                // workbook (false) is wanted; the unused text is empty.
                if (OnLookupExternal) OnLookupExternal(folder, book, sheet, {}, true, ext, index);
                if (index < 0) Fail(15, sheet);
                const bool area = r.Kind == bkSheetArea || r.Kind == bkExtArea;
                b = {base(area ? 0x1B : 0x1A)};
                Put16(b, static_cast<std::uint32_t>(ext));
                RefBytes(b, r.Text, area);
            } else if (cur.Kind == bkFileName || cur.Kind == bkName) {
                if (OnLookupExternal) OnLookupExternal(folder, book, {}, cur.Text, false, ext, index);
                if (index < 0) Fail(7, cur.Text);
                b = {base(0x19)};
                Put16(b, static_cast<std::uint32_t>(ext));
                // The callback's index counts from 0, the file's from 1.
                Put16(b, static_cast<std::uint32_t>(index + 1));
                Put16(b, 0);
            } else {
                Fail(15, cur.Text);
            }
            break;
        }
        case bkName:
        case bkFileName: {
            // Tested before the lookup, so a defined name cannot replace these constants. With a
            // '(' directly behind it the word is a bkFunction and does not get here.
            if (token.Text == "TRUE" || token.Text == "FALSE") {
                b = {0x1D, static_cast<std::uint8_t>(token.Text == "TRUE" ? 1 : 0)};
                break;
            }
            int32_t index = -1;
            if (OnLookupName) OnLookupName(token.Text, index);
            if (index < 0) Fail(7, token.Text);
            b = {base(0x03)};
            Put16(b, static_cast<std::uint32_t>(index + 1));
            Put16(b, 0);
            break;
        }
        case bkString: {
            const std::vector<std::uint16_t> units = Utf16Units(token.Text);
            if (units.size() > 255) Fail(6);
            // The third byte 1 announces 16-bit characters. An empty string is written as 17 00
            // 00.
            b = {0x17, static_cast<std::uint8_t>(units.size()), static_cast<std::uint8_t>(units.empty() ? 0 : 1)};
            for (std::uint16_t unit : units) Put16(b, unit);
            break;
        }
        case bkNumber: {
            // std::from_chars expects '.' in every locale, so the formula's own decimal separator
            // is replaced first. A value too large for a double fails as an invalid constant.
            std::string text = token.Text;
            for (char& c : text) {
                if (c == seps_.Decimal) c = '.';
            }
            double value = 0;
            const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
            if (result.ec != std::errc() || result.ptr != text.data() + text.size()) Fail(1, token.Text);
            // Whole numbers from 0 to 65535 fit the short form: 7 gives 1E 07 00. Others, such as
            // 65536 or 0.5, take 0x1F and eight bytes.
            if (value >= 0 && value <= 65535 && value == std::floor(value)) {
                b = {0x1E};
                Put16(b, static_cast<std::uint32_t>(value));
            } else {
                b = {0x1F};
                std::uint8_t raw[8];
                std::memcpy(raw, &value, 8);
                b.insert(b.end(), raw, raw + 8);
            }
            break;
        }
        case bkError:
            for (const TBiffError& e : kErrors) {
                if (e.Text == token.Text) b = {0x1C, e.Code};
            }
            break;
        case bkArray:
            // The token holds no value: the constant's values follow all tokens as extra data.
            b = {base(0x00), 0, 0, 0, 0, 0, 0, 0};
            // Operands are encoded in the order of their tokens, so several constants put their
            // values into extra_ in that same order.
            ArrayConstant(token.Text);
            break;
        default: Fail(2, token.Text);
    }
    Write(b, blanks, 0);
}

void TEncodeFormula::ArrayConstant(std::string_view text) {
    // Rows split by ';', values by ',' (as files write them); numbers, texts, booleans, errors.
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (const char c : text) {
        // Separators within quotes belong to the value. The quotes stay in the cell, as they later
        // tell a text from a number.
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ',' || c == ';')) {
            rows.back().push_back(cell);
            cell.clear();
            if (c == ';') rows.emplace_back();
            continue;
        }
        cell += c;
    }
    rows.back().push_back(cell);
    // The rows must form a rectangle: {1,2;3} fails because its second row has one value and not
    // two.
    const std::size_t cols = rows[0].size();
    for (const auto& row : rows)
        if (row.size() != cols) Fail(1, text);
    if (cols > 256 || rows.size() > 65536) Fail(1, text);
    // Both sizes are stored less one, which lets 256 columns fit a byte and 65536 rows fit 16
    // bits. {1,2;3,4} starts with 01 01 00, followed by 1, 2, 3 and 4 row by row.
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(cols - 1)};
    Put16(b, static_cast<std::uint32_t>(rows.size() - 1));
    for (const auto& row : rows) {
        for (std::string value : row) {
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            std::string upper = value;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                std::string s;
                for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                    s += value[i];
                    // Skips the second of a doubled quote. The bound keeps the closing quote of
                    // the value from being taken as that second one.
                    if (value[i] == '"' && i + 2 < value.size() && value[i + 1] == '"') ++i;
                }
                const std::vector<std::uint16_t> units = Utf16Units(s);
                if (units.size() > 255) Fail(6);
                b.push_back(0x02);
                Put16(b, static_cast<std::uint32_t>(units.size()));
                b.push_back(1);
                for (const std::uint16_t unit : units) Put16(b, unit);
            } else if (upper == "TRUE" || upper == "FALSE") {
                // Booleans and errors are padded to nine bytes, the same size as a number with its
                // type byte.
                b.insert(b.end(), {0x04, static_cast<std::uint8_t>(upper == "TRUE"), 0, 0, 0, 0, 0, 0, 0});
            } else if (!upper.empty() && upper.front() == '#') {
                const TBiffError* found = nullptr;
                for (const TBiffError& e : kErrors)
                    if (e.Text == upper) found = &e;
                if (found == nullptr) Fail(1, value);
                b.insert(b.end(), {0x10, found->Code, 0, 0, 0, 0, 0, 0, 0});
            } else {
                double number = 0;
                // std::from_chars takes a leading '-' but not a '+', so the plus is stepped over.
                const char* first = value.data() + (!value.empty() && value.front() == '+' ? 1 : 0);
                const auto result = std::from_chars(first, value.data() + value.size(), number);
                // An empty value, as in {1,,2}, ends up here and is refused.
                if (value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size())
                    Fail(1, value);
                std::uint8_t bytes[8];
                std::memcpy(bytes, &number, 8);
                b.push_back(0x01);
                b.insert(b.end(), bytes, bytes + 8);
            }
        }
    }
    // Added in one piece after all values passed, so a failed constant leaves nothing half-written
    // in extra_.
    extra_.insert(extra_.end(), b.begin(), b.end());
}

// Writes the arguments in order and then the function token, as postfix code requires. at_ stands
// on the name, which also covers the '('.
void TEncodeFormula::Function(const std::string& name, int32_t blanks) {
    ++at_;
    int32_t number = -1;
    for (int32_t i = 0; i < BiffFunctionCount && number < 0; ++i) {
        // The position in the table is the function number that goes into the file, so entries
        // must not be moved. Those with MinArgs 255 cannot be called by name.
        if (ExcelFunctions[i].MinArgs != 255 && name == ExcelFunctions[i].Name) number = i;
    }
    if (number < 0) Fail(4, name);
    const TExcelFunctions& f = ExcelFunctions[number];
    int32_t count = 0;
    int32_t cls = 0x40;
    const std::size_t save = at_;
    // Parentheses with nothing but blanks inside mean no arguments, not one omitted argument.
    Blanks();
    if (Peek() != nullptr && Peek()->Kind == bkClose) {
        ++at_;
    } else {
        at_ = save;
        for (;;) {
            // An entry of 0, or an argument past the sixth, keeps the class of the argument before
            // it, so the last given class serves the rest of a long list.
            if (count < 6 && f.Classes[count] != 0) cls = f.Classes[count];
            const std::size_t start = at_;
            const int32_t lead = Blanks();
            const TToken* t = Peek();
            // An omitted argument gets the token 0x16 and is counted: a list written as (1,) has
            // two arguments.
            if (t != nullptr && (t->Kind == bkList || t->Kind == bkClose)) {
                Write({0x16}, lead, 0);
            } else {
                // Goes back over the blanks so that the operand's own parsing reads and writes
                // them.
                at_ = start;
                Expression(cls);
            }
            ++count;
            // Blanks before a separator or the closing parenthesis are dropped here.
            Blanks();
            t = Peek();
            if (t != nullptr && t->Kind == bkList) {
                ++at_;
                continue;
            }
            if (t != nullptr && t->Kind == bkClose) {
                ++at_;
                break;
            }
            Fail(3);
        }
    }
    // With a fixed number of arguments the token 0x41 carries no count, so a reader has to take it
    // from its own table and the text must match exactly. Otherwise 0x42 stores the count in front
    // of the function number.
    if (f.MinArgs == f.MaxArgs) {
        if (count != f.MinArgs) Fail(17, name);
        std::vector<std::uint8_t> b{0x41};
        Put16(b, static_cast<std::uint32_t>(number));
        Write(b, blanks, 0);
    } else {
        std::vector<std::uint8_t> b{0x42, static_cast<std::uint8_t>(count)};
        Put16(b, static_cast<std::uint32_t>(number));
        Write(b, blanks, 0);
    }
}

}  // namespace qm
