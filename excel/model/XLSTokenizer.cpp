/*
 * Splits formula text into a flat list of tokens. SetText decodes the text, then Tokenize trims
 * the outer blanks and calls Term until the end is reached; Term loops over TermOnce, which tries
 * brackets, constants, signs, separators, operators and references in that order. The recognisers
 * share the text t_, the position pos_ and the list being filled, list_, which is set for the
 * length of a Tokenize run. Failures go to Error, which may return, so parsing has to carry on
 * from a position that still moves forward.
 */
#include "excel/model/XLSTokenizer.h"

#include <charconv>

#include "excel/base/XLSUtils.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr int32_t kMaxDepth = 256;  // nested parentheses; deeper text is refused, not recursed into
// 0-based: XFD is column 16384 counted from 1, so 16383 here.
constexpr int32_t kMaxCol = 16383;
constexpr int32_t kMaxRow = 1048576;  // 1-based

bool IsLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
// A tab is not a blank here, although Tokenize treats text made of nothing but control characters
// and spaces as empty.
bool IsBlankChar(char32_t c) { return c == ' ' || c == '\r' || c == '\n'; }

// The order matters: ErrorConstant adds the index of the match to xtkErrorFirst to get the token
// kind.
constexpr std::u32string_view kErrorTexts[] = {U"#NULL!", U"#DIV/0!", U"#VALUE!",  U"#REF!",
                                               U"#NAME?", U"#NUM!",   U"#N/A", U"#GETTING_DATA"};

// Decides whether a name directly before "(" becomes a function. Characters above 127 are refused
// here although names may hold them, so such a name stays xtkName and gets a separate
// xtkOpenParen.
bool IsFunctionName(std::string_view name) {
    // Letters first; "_" and "\" too, for the "_xlfn." names of newer functions.
    if (name.empty() || !(IsLetter(static_cast<unsigned char>(name[0])) || name[0] == '_' || name[0] == '\\')) {
        return false;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!(IsLetter(u) || IsDigit(u) || c == '.' || c == '_' || c == '\\')) return false;
    }
    return true;
}

}  // namespace

// Any code point above 127 passes. "_", "." and "\" do not, so callers that accept them test them
// separately.
bool IsFormulaNameChar(char32_t c) { return IsLetter(c) || IsDigit(c) || c > 127; }

// Passes over xtkBlanks but not xtkSpaces, so after the leading blanks of a formula the result is
// xtkSpaces. 0 means there is no other token.
int32_t TXLSTokenList::LastKindNoSpace() const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->Kind != xtkBlanks) return it->Kind;
    }
    return 0;
}

bool TXLSTokenList::HasNonSpace() const {
    for (const TXLSToken& t : items_) {
        if (t.Kind != xtkBlanks) return true;
    }
    return false;
}

TXLSToken& TXLSTokenList::Add(std::uint8_t kind) {
    items_.emplace_back();
    items_.back().Kind = kind;
    return items_.back();
}

// Decode moves i on by one whole character, so positions in t_ and in the tokens count code
// points, not UTF-8 bytes.
void TXLSTokenizer::SetText(std::string_view text) {
    t_.clear();
    for (std::size_t i = 0; i < text.size();) t_.push_back(UUtf8::Decode(text, i));
    pos_ = 0;
}

// Without an error manager the failure is dropped and the caller goes on, so callers must leave
// pos_ and the list usable after this returns.
void TXLSTokenizer::Error(int32_t code, std::string_view text) {
    if (errors_ != nullptr) errors_->Error(text, code);
}

// Half-open range; an end beyond the text is cut to its length.
std::string TXLSTokenizer::Utf8(std::size_t from, std::size_t to) const {
    std::string out;
    for (std::size_t i = from; i < to && i < t_.size(); ++i) UUtf8::Append(out, t_[i]);
    return out;
}

// Takes a 0-based half-open range and stores it 1-based with an inclusive end: 0 to 2 becomes
// Start 1, End 2. An empty range still covers one character.
TXLSToken& TXLSTokenizer::Add(std::uint8_t kind, std::size_t start, std::size_t end) {
    TXLSToken& token = list_->Add(kind);
    token.Start = static_cast<std::uint16_t>(start + 1);
    token.End = static_cast<std::uint16_t>(end > start ? end : start + 1);
    return token;
}

// Characters that end an unquoted sheet name or an R1C1 part. The list separator depends on the
// settings, so it cannot be a case label.
bool TXLSTokenizer::IsStop(char32_t c) const {
    switch (c) {
        case ' ': case '&': case '*': case '+': case ',': case '-': case '/': case ':': case '<': case '=':
        case '>': case '^':
            return true;
        default:
            return c == static_cast<char32_t>(Seps().List);
    }
}

std::unique_ptr<TXLSTokenList> TXLSTokenizer::Tokenize() {
    bool blank = true;
    // Empty text and text of nothing but blanks and control characters give nullptr, not an empty
    // list.
    for (char32_t c : t_) blank = blank && c <= 32;
    if (blank) return nullptr;
    auto list = std::make_unique<TXLSTokenList>();
    list_ = list.get();
    std::size_t lead = 0;
    while (lead < t_.size() && IsBlankChar(t_[lead])) ++lead;
    if (lead > 0) {
        // The leading blanks shrink to one token holding their number and are cut from t_, so
        // later positions count from the first character kept: in "  A1" the reference has Start
        // 1.
        TXLSToken& token = list_->Add(xtkSpaces);
        token.PayloadType = 1;
        token.Int = static_cast<int32_t>(lead);
        t_.erase(0, lead);
    }
    std::size_t trail = 0;
    while (trail < t_.size() && IsBlankChar(t_[t_.size() - 1 - trail])) ++trail;
    t_.resize(t_.size() - trail);
    pos_ = 0;
    depth_ = 0;
    while (!AtEnd()) {
        // Blanks between top-level terms are kept as xtkBlanks for now; whether they mean anything
        // depends on the token after them, which is not read yet.
        if (IsBlankChar(Cur())) {
            const std::size_t start = pos_;
            while (!AtEnd() && IsBlankChar(Cur())) ++pos_;
            TXLSToken& token = Add(xtkBlanks, start, pos_);
            token.PayloadType = 1;
            token.Int = static_cast<int32_t>(pos_ - start);
            continue;
        }
        const std::size_t before = pos_;
        // Each round must move pos_ or the loop would not end. When Term found nothing and stayed
        // put, the character is stored as xtkChar and skipped; when it failed further on, the
        // error alone is reported.
        if (!Term() || pos_ == before) {
            Error(4006);
            if (pos_ == before && !AtEnd()) {
                TXLSToken& token = Add(xtkChar, pos_, pos_ + 1);
                token.PayloadType = 3;
                token.Char = Cur();
                ++pos_;
            }
        }
    }
    // Blanks next to separators, brackets and operators are layout; between operands they intersect.
    const int32_t count = list_->Count();
    // The first and last tokens lack a neighbour on one side and are left alone. In "A1 B1" the
    // blank becomes xtkIsect, in "SUM( A1)" it becomes xtkSpaces because a function stands before
    // it.
    for (int32_t i = 1; i + 1 < count; ++i) {
        TXLSToken& token = list_->Items(i);
        if (token.Kind != xtkBlanks) continue;
        const int32_t prev = list_->Items(i - 1).Kind, next = list_->Items(i + 1).Kind;
        const bool layout = prev == xtkListSep || prev == xtkOpenParen || (prev >= xtkPower && prev <= xtkRange) ||
                            prev == xtkFunction || next == xtkListSep || next == xtkCloseParen ||
                            (next >= xtkPower && next <= xtkRange);
        token.Kind = layout ? xtkSpaces : xtkIsect;
    }
    if (trail > 0 && trail < t_.size()) {
        TXLSToken& token = list_->Add(xtkBlanks);
        token.PayloadType = 1;
        token.Int = static_cast<int32_t>(trail);
    }
    list_ = nullptr;
    return list;
}

bool TXLSTokenizer::Term() {
    // Operators, unary signs and list separators continue with the next term; that chain is
    // walked in a loop so that long formulas do not nest calls.
    std::vector<TTail> tails;
    bool ok = false;
    for (;;) {
        TTail tail = TTail::Operator;
        const int result = TermOnce(tail);
        if (result == 2) {
            tails.push_back(tail);
            continue;
        }
        ok = result == 1;
        break;
    }
    // Unwinds from the last prefix to the first. A sign with nothing behind it is reported and
    // then counts as complete; a separator needs nothing behind it, so the empty argument in
    // "SUM(1,)" passes. An operator leaves ok as it is, so "5*" makes Term fail and Tokenize
    // reports 4006.
    for (auto it = tails.rbegin(); it != tails.rend(); ++it) {
        if (*it == TTail::Unary && !ok) {
            Error(4008, "-");
            ok = true;
        } else if (*it == TTail::ListSep) {
            ok = true;
        }
    }
    return ok;
}

// 0: nothing found; 1: a term; 2: a prefix (operator, sign, separator) that the next term completes.
int TXLSTokenizer::TermOnce(TTail& tail) {
    if (AtEnd()) return 0;
    const std::size_t start = pos_;
    if (Cur() == '(') {
        // Term and TermOnce call each other once per open bracket, so this limit bounds the stack;
        // beyond it the bracket counts as nothing found.
        if (depth_ >= kMaxDepth) return 0;
        ++pos_;
        TXLSToken* last = list_->Last();
        // The name token is turned into a function in place and no xtkOpenParen is added, yet the
        // matching ")" still adds xtkCloseParen. The name must be the very last token: in "SUM
        // (A1)" the blank comes between and SUM stays a name.
        if (last != nullptr && last->Kind == xtkName && IsFunctionName(last->Str)) {
            last->Kind = xtkFunction;
        } else {
            Add(xtkOpenParen, start, pos_);
        }
        ++depth_;
        // Arguments, separators and operators are all read by Term. A round that fails or does not
        // move ends the loop, and whatever stands there instead of ")" is then reported as 4007.
        while (!AtEnd() && Cur() != ')') {
            const std::size_t before = pos_;
            if (!Term() || pos_ == before) break;
        }
        --depth_;
        const bool closed = Cur() == ')';
        if (closed) Add(xtkCloseParen, pos_, pos_ + 1);
        else Error(4007);
        // Steps over the ")", or over the character found in its place, so that the caller does
        // not meet it again.
        if (!AtEnd()) ++pos_;
        return closed ? 1 : 0;
    }
    // Constants go before references, or TRUE would be read as a name.
    if (Constant()) return 1;
    const int32_t lastKind = list_->LastKindNoSpace();
    // "+" and "-" are signs at the start and after a separator, an opening bracket, a function or
    // an operator up to xtkGe; elsewhere they fall through to Operator. In "A1*-2" the "-" becomes
    // xtkUminus, in "A1-2" xtkSub. Blanks in between do not matter, since lastKind ignores them.
    const bool unaryPlace = !list_->HasNonSpace() || lastKind == xtkChar || lastKind == xtkSpaces ||
                            lastKind == xtkListSep || lastKind == xtkOpenParen ||
                            (lastKind >= xtkPower && lastKind <= xtkGe) || lastKind == xtkFunction;
    if (unaryPlace && (Cur() == '-' || Cur() == '+')) {
        Add(Cur() == '-' ? xtkUminus : xtkUplus, pos_, pos_ + 1);
        ++pos_;
        tail = TTail::Unary;
        return 2;
    }
    if (Cur() == static_cast<char32_t>(Seps().List)) {
        Add(xtkListSep, pos_, pos_ + 1);
        ++pos_;
        tail = TTail::ListSep;
        return 2;
    }
    if (Operator()) {
        tail = TTail::Operator;
        return 2;
    }
    // The percent sign follows its operand, so it completes a term by itself and needs nothing
    // after it.
    if (Cur() == '%') {
        Add(xtkPercent, pos_, pos_ + 1);
        ++pos_;
        return 1;
    }
    if (Reference()) return 1;
    if (Cur() == '[' && TableRef()) return 1;
    // Back to the start, so that a caller comparing pos_ with its earlier value sees that nothing
    // was read.
    pos_ = start;
    return 0;
}

bool TXLSTokenizer::Operator() {
    struct Op {
        std::u32string_view text;
        std::uint8_t kind;
    };
    // The first match wins, so "<>", "<=" and ">=" must stand before "<" and ">"; otherwise "<="
    // would give xtkLt and then xtkEq.
    static constexpr Op kOps[] = {{U"^", xtkPower}, {U"*", xtkMul},  {U"/", xtkDiv},  {U"+", xtkAdd},
                                  {U"-", xtkSub},   {U"&", xtkConcat}, {U"=", xtkEq}, {U"<>", xtkNe},
                                  {U"<=", xtkLe},   {U">=", xtkGe},  {U"<", xtkLt},   {U">", xtkGt},
                                  {U":", xtkRange}};
    for (const Op& op : kOps) {
        if (t_.compare(pos_, op.text.size(), op.text) == 0) {
            Add(op.kind, pos_, pos_ + op.text.size());
            pos_ += op.text.size();
            return true;
        }
    }
    // Blanks that Tokenize's own loop does not meet, such as those inside brackets, arrive here
    // one character per call. They join the blank token before them, so three spaces give one
    // token with Int 3; Tokenize later makes it layout or intersection.
    if (IsBlankChar(Cur())) {
        TXLSToken* last = list_->Last();
        if (last != nullptr && last->Kind == xtkBlanks) {
            ++last->Int;
            last->End = static_cast<std::uint16_t>(pos_ + 1);
        } else {
            TXLSToken& token = Add(xtkBlanks, pos_, pos_ + 1);
            token.PayloadType = 1;
            token.Int = 1;
        }
        ++pos_;
        return true;
    }
    return false;
}

bool TXLSTokenizer::Constant() {
    if (Cur() == '#') return ErrorConstant();
    // Capitals only: "true" is not matched here and ends up as a name.
    for (const auto& [word, kind] : {std::pair{std::u32string_view(U"TRUE"), xtkTrue}, {U"FALSE", xtkFalse}}) {
        if (t_.compare(pos_, word.size(), word) != 0) continue;
        // TRUE() is the function, TRUEVALUE a name.
        const char32_t next = pos_ + word.size() < t_.size() ? t_[pos_ + word.size()] : 0;
        if (IsFormulaNameChar(next) || next == '_' || next == '.' || next == '(' || next == '[') return false;
        Add(kind, pos_, pos_ + word.size());
        pos_ += word.size();
        return true;
    }
    // Must run before NumberConst, which would take the "1" of "1:3" as a number and leave ":3"
    // behind.
    if (RowRange(false)) return true;
    if (NumberConst()) return true;
    if (Cur() == '"') return StringConst();
    if (Cur() == '{') return ArrayConst();
    return false;
}

// A known error text adds one token. For an unknown one the run of characters that could belong to
// it goes into the message, left empty when it reaches the end of the text, and pos_ stays where
// it was.
bool TXLSTokenizer::ErrorConstant() {
    for (std::size_t i = 0; i < std::size(kErrorTexts); ++i) {
        if (t_.compare(pos_, kErrorTexts[i].size(), kErrorTexts[i]) == 0) {
            Add(static_cast<std::uint8_t>(xtkErrorFirst + i), pos_, pos_ + kErrorTexts[i].size());
            pos_ += kErrorTexts[i].size();
            return true;
        }
    }
    std::size_t end = pos_;
    while (end < t_.size()) {
        const char32_t c = t_[end];
        if (!(c == '#' || c == '/' || c == '!' || c == '?' || c == '_' || IsDigit(c) || (c >= 'A' && c <= 'Z'))) break;
        ++end;
    }
    Error(4001, end >= t_.size() ? std::string() : Utf8(pos_, end));
    return false;
}

// With mustHaveColon a row number without ":" is an error; without it the text may still be a
// plain number, so the method returns false quietly.
bool TXLSTokenizer::RowRange(bool mustHaveColon) {
    // [$]digits:[$]digits
    const std::size_t start = pos_;
    auto rowAt = [&](std::size_t& i, bool& abs, int64_t& value) {
        abs = At(i, '$');
        if (abs) ++i;
        const std::size_t digits = i;
        value = 0;
        while (i < t_.size() && IsDigit(t_[i])) {
            // Stops growing once past kMaxRow, so a long run of digits cannot overflow yet still
            // fails the range check below.
            if (value <= kMaxRow) value = value * 10 + (t_[i] - '0');
            ++i;
        }
        return i > digits;
    };
    std::size_t i = pos_;
    bool abs1 = false, abs2 = false;
    int64_t row1 = 0, row2 = 0;
    if (!rowAt(i, abs1, row1)) return false;
    if (!At(i, ':')) {
        if (mustHaveColon) Error(4010);
        return false;
    }
    ++i;
    // Both rows must lie in 1 to 1048576. pos_ points at the faulty place while Error runs and
    // goes back if it returns.
    if (!rowAt(i, abs2, row2) || row1 < 1 || row1 > kMaxRow || row2 < 1 || row2 > kMaxRow) {
        pos_ = i;
        Error(4010);
        pos_ = start;
        return false;
    }
    // Rows are stored 0-based: "$2:5" gives xtkRowAbs with 1, xtkRefColon and xtkRow with 4.
    TXLSToken& first = Add(abs1 ? xtkRowAbs : xtkRow, start, start + 1);
    first.PayloadType = 1;
    first.Int = static_cast<int32_t>(row1 - 1);
    Add(xtkRefColon, start, start + 1);
    TXLSToken& second = Add(abs2 ? xtkRowAbs : xtkRow, start, i);
    second.PayloadType = 1;
    second.Int = static_cast<int32_t>(row2 - 1);
    pos_ = i;
    return true;
}

// Builds a plain ASCII copy of the number, with "." in place of the decimal separator of the
// settings, because from_chars accepts no other. With "," as separator "1,5" is parsed as "1.5".
bool TXLSTokenizer::NumberConst() {
    const char32_t decimal = static_cast<char32_t>(Seps().Decimal);
    const std::size_t start = pos_;
    std::size_t i = pos_;
    std::string text;
    while (i < t_.size() && IsDigit(t_[i])) text += static_cast<char>(t_[i++]);
    if (At(i, decimal)) {
        const bool leading = text.empty();
        // A separator with no digit on either side is no number; "5." is one, since digits stand
        // before it.
        if (leading && !(i + 1 < t_.size() && IsDigit(t_[i + 1]))) {
            return false;
        }
        text += '.';
        ++i;
        while (i < t_.size() && IsDigit(t_[i])) text += static_cast<char>(t_[i++]);
    }
    if (text.empty()) return false;
    if (At(i, 'E') || At(i, 'e')) {
        text += 'E';
        ++i;
        if (At(i, '+') || At(i, '-')) text += static_cast<char>(t_[i++]);
        const std::size_t digits = i;
        while (i < t_.size() && IsDigit(t_[i])) text += static_cast<char>(t_[i++]);
        // "1E" reports 4002 and adds no token, but returns true with pos_ behind the "E", so the
        // caller goes on without a second error.
        if (i == digits) {
            pos_ = i;
            Error(4002);
            return true;
        }
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value outside the range of double, such as 1E999, is stored as 0 without an error.
    if (result.ec != std::errc()) value = 0;
    TXLSToken& token = Add(xtkNumber, start, i);
    token.PayloadType = 2;
    token.Number = value;
    pos_ = i;
    return true;
}

// A doubled quote stands for one quote in the text: "a""b" yields a"b. When the closing quote is
// missing, 4004 is reported and the text read so far still becomes a token.
bool TXLSTokenizer::StringConst() {
    const std::size_t start = pos_;
    std::string text;
    std::size_t i = pos_ + 1;
    for (;;) {
        if (i >= t_.size()) {
            pos_ = i;
            Error(4004);
            break;
        }
        if (t_[i] == '"') {
            if (At(i + 1, '"')) {
                text += '"';
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        UUtf8::Append(text, t_[i++]);
    }
    TXLSToken& token = Add(xtkString, start, i);
    token.PayloadType = 4;
    token.Str = std::move(text);
    pos_ = i;
    return true;
}

// With "," between columns and ";" between rows, {1,2;3} gives xtkArrayOpen, 1, xtkListSep, 2,
// xtkRowSep, 3, xtkArrayClose. Elements are constants, and a nested array is refused. After an
// error the method still returns true: pos_ is already past the "{", so the caller continues from
// there.
bool TXLSTokenizer::ArrayConst() {
    const TFormulaSeparators& seps = Seps();
    Add(xtkArrayOpen, pos_, pos_ + 1);
    ++pos_;
    if (Cur() == '}') {
        Add(xtkArrayClose, pos_, pos_ + 1);
        ++pos_;
        return true;
    }
    auto element = [&] {
        if (Cur() == '{') return false;
        const int32_t before = list_->Count();
        const std::size_t at = pos_;
        const bool ok = Constant();
        // An element that reported an error but added nothing does not count.
        return ok && (list_->Count() > before || pos_ > at);
    };
    for (;;) {
        if (Cur() == '-' || Cur() == '+') {
            Add(Cur() == '-' ? xtkUminus : xtkUplus, pos_, pos_ + 1);
            ++pos_;
        }
        if (!element()) {
            Error(4005);
            return true;
        }
        // When both separators are the same character this loop is skipped and the character
        // separates rows.
        while (Cur() == static_cast<char32_t>(seps.ArrayCol) && seps.ArrayCol != seps.ArrayRow) {
            Add(xtkListSep, pos_, pos_ + 1);
            ++pos_;
            if (!element()) {
                Error(4005);
                return true;
            }
        }
        if (Cur() == static_cast<char32_t>(seps.ArrayRow)) {
            Add(xtkRowSep, pos_, pos_ + 1);
            ++pos_;
            continue;
        }
        if (Cur() == '}') {
            Add(xtkArrayClose, pos_, pos_ + 1);
            ++pos_;
            return true;
        }
        Error(4005);
        return true;
    }
}

// Looks for a sheet or workbook prefix first, since what follows the "!" is read differently.
// After a prefix an error text, a cell, a range or a name must come; if none does, 4010 is
// reported and the prefix tokens stay in the list.
bool TXLSTokenizer::Reference() {
    const std::size_t start = pos_;
    const int32_t count = list_->Count();
    if (Prefix()) {
        if (Cur() == '#' && ErrorConstant()) return true;
        if (CellOrRange() || Name()) return true;
        Error(4010);
        return true;
    }
    pos_ = start;
    if (list_->Count() != count) return true;  // a prefix that reported an error
    // Cells go before names, because "A1" also fits the pattern of a name.
    if (CellOrRange()) return true;
    return Name();
}

// 0: no part here; 1: a part; 2: a part that reported 4014.
int TXLSTokenizer::R1C1Part(char32_t letter, std::uint8_t relativeKind, bool rowPart) {
    if (Cur() != letter) return 0;
    const std::size_t start = pos_;
    std::size_t i = pos_ + 1;
    // Accepts one to nine digits, so the value fits an int32_t, also when negated.
    const auto number = [&](int64_t& value) {
        const std::size_t from = i;
        value = 0;
        while (i < t_.size() && IsDigit(t_[i]) && i - from < 10) value = value * 10 + (t_[i++] - '0');
        // Ten digits are more than any sheet has rows.
        return i > from && !(i < t_.size() && IsDigit(t_[i])) && i - from < 10;
    };
    int64_t value = 0;
    if (At(i, '[')) {
        ++i;
        bool negative = false;
        if (At(i, '+') || At(i, '-')) negative = t_[i++] == '-';
        if (!number(value) || !At(i, ']')) {
            pos_ = std::min(i + 1, t_.size());
            Error(4014);
            return 2;
        }
        ++i;
        TXLSToken& token = Add(relativeKind, start, i);
        token.PayloadType = 1;
        token.Int = static_cast<int32_t>(negative ? -value : value);
        pos_ = i;
        return 1;
    }
    // Too many digits make this no reference part rather than an error; pos_ has not moved, so the
    // text can still be read as a name.
    if (i < t_.size() && IsDigit(t_[i]) && !number(value)) return 0;
    // An absolute part stands before "C", a stop character, ")" or the end: "Rate" and "C2D"
    // are names.
    const char32_t next = i < t_.size() ? t_[i] : 0;
    if (!(next == 0 || IsStop(next) || next == ')' || (rowPart && next == 'C'))) return 0;
    TXLSToken& token = Add(static_cast<std::uint8_t>(relativeKind + 1), start, i);
    token.PayloadType = 1;
    token.Int = static_cast<int32_t>(value);
    pos_ = i;
    return 1;
}

// Either part may stand alone, which gives a whole row or column. In "R1Cost" the row part is
// accepted because a "C" follows, but "Cost" is no column part, so the row token is removed and
// the text is left to Name.
int TXLSTokenizer::R1C1Ref() {
    const std::size_t start = pos_;
    const int32_t before = list_->Count();
    const int row = R1C1Part('R', xtkR1C1Row, true);
    if (row == 2) return 2;
    const int col = R1C1Part('C', xtkR1C1Col, false);
    if (col == 2) return 2;
    if (row == 0 && col == 0) {
        pos_ = start;
        return 0;
    }
    // "R1X": the row part alone would leave a name behind it.
    if (col == 0 && !AtEnd() && !(IsStop(Cur()) || Cur() == ')')) {
        while (list_->Count() > before) list_->RemoveLast();
        pos_ = start;
        return 0;
    }
    return 1;
}

bool TXLSTokenizer::R1C1Range() {
    const int first = R1C1Ref();
    // Result 2 counts as found: the error is already reported and pos_ is past the faulty part.
    if (first != 1) return first == 2;
    if (Cur() == ':') {
        const std::size_t colon = pos_;
        const int32_t before = list_->Count();
        Add(xtkRefColon, colon, colon + 1);
        ++pos_;
        if (R1C1Ref() == 0) {
            // Not a reference after it: the ":" is the range operator for what follows.
            while (list_->Count() > before) list_->RemoveLast();
            pos_ = colon;
        }
    }
    return true;
}

// Reads ahead with i and adds tokens after the whole prefix has been recognised, so a false result
// leaves both pos_ and the list unchanged.
bool TXLSTokenizer::Prefix() {
    const std::size_t start = pos_;
    std::size_t i = pos_;
    std::string book, first, last;
    bool hasBook = false, hasRange = false;
    if (Cur() == '\'') {
        // 'text' with '' for a quote inside, then "!".
        std::u32string inner;
        ++i;
        for (;;) {
            if (i >= t_.size()) {
                Error(4013, "'");
                return false;
            }
            if (t_[i] == '\'') {
                if (At(i + 1, '\'')) {
                    inner += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            inner += t_[i++];
        }
        if (!At(i, '!')) {
            // A quoted name that is no prefix is not a reference either.
            Error(4013, "!");
            return false;
        }
        std::size_t sheetFrom = 0;
        if (!inner.empty() && inner[0] == '[') {
            const std::size_t close = inner.find(']');
            // Needs a book name and a sheet name: in '[Book1]Jan' the "]" is at 6 and the sheet
            // starts at 7, while "[]Jan" has close at 1 and "[Book1]" has nothing after it.
            if (close == std::u32string::npos || close < 2 || close + 1 >= inner.size()) {
                Error(4012);
                return false;
            }
            hasBook = true;
            for (std::size_t k = 1; k < close; ++k) UUtf8::Append(book, inner[k]);
            sheetFrom = close + 1;
        }
        std::u32string sheet = inner.substr(sheetFrom);
        const std::size_t colon = sheet.find(':');
        // With a ":" at either end one sheet of the range would have no name.
        if (sheet.empty() || sheet.front() == ':' || sheet.back() == ':') {
            Error(4011);
            return false;
        }
        auto utf8 = [](std::u32string_view s) {
            std::string out;
            for (char32_t c : s) UUtf8::Append(out, c);
            return out;
        };
        if (colon != std::u32string::npos) {
            hasRange = true;
            first = utf8(std::u32string_view(sheet).substr(0, colon));
            last = utf8(std::u32string_view(sheet).substr(colon + 1));
        } else {
            last = utf8(sheet);
        }
    } else {
        if (Cur() == '[') {
            std::size_t k = i + 1;
            while (k < t_.size() && !IsStop(t_[k]) && t_[k] != '\'' && t_[k] != '?' && t_[k] != '[' && t_[k] != ']' &&
                   t_[k] != '!') {
                ++k;
            }
            // No error here: the "[" may open a table reference, which TermOnce tries after
            // Reference has failed.
            if (!At(k, ']') || k == i + 1) return false;
            hasBook = true;
            book = Utf8(i + 1, k);
            i = k + 1;
        }
        const std::size_t sheetStart = i;
        std::size_t colon = std::u32string::npos;
        // Looks for the "!". One ":" is let through as a range of sheets; a second one is a stop
        // character and ends the search. Failing is normal and silent, as "A1:B2" passes through
        // here and has no "!".
        while (i < t_.size() && t_[i] != '!') {
            const char32_t c = t_[i];
            if (c == ':' && colon == std::u32string::npos && i > sheetStart) {
                colon = i++;
                continue;
            }
            if (IsStop(c) || c == '\'' || c == '(' || c == ')' || c == '?' || c == '[' || c == ']' || c == '\\' ||
                c == '"' || c == '{' || c == '}' || c == '#' || c == '%' ||
                c == static_cast<char32_t>(Seps().ArrayRow) || IsBlankChar(c)) {
                return false;
            }
            ++i;
        }
        if (!At(i, '!')) return false;
        // The sheet may be empty after a workbook: "[Book1]!Total" adds an xtkSheet token with
        // empty text.
        if (i == sheetStart && !hasBook) return false;
        if (colon != std::u32string::npos) {
            if (colon + 1 == i) return false;
            hasRange = true;
            first = Utf8(sheetStart, colon);
            last = Utf8(colon + 1, i);
        } else {
            last = Utf8(sheetStart, i);
        }
    }
    auto addText = [&](std::uint8_t kind, std::string text) {
        TXLSToken& token = Add(kind, start, i);
        token.PayloadType = 4;
        token.Str = std::move(text);
    };
    // "[Book1]Jan:Mar!" gives xtkWorkbook Book1, xtkSheet Jan, xtkRefColon, xtkSheet Mar and
    // xtkSheetBang. All but the last carry the span of the prefix up to the "!".
    if (hasBook) addText(xtkWorkbook, book);
    if (hasRange) {
        addText(xtkSheet, first);
        Add(xtkRefColon, start, i);
    }
    addText(xtkSheet, last);
    Add(xtkSheetBang, i, i + 1);
    pos_ = i + 1;
    return true;
}

bool TXLSTokenizer::SingleRef() {
    // [$]letters then ":"[$]letters (columns) or [$]digits (a cell).
    const std::size_t start = pos_;
    std::size_t i = pos_;
    // Reads letters of either case as a base-26 number without a zero: "AB" is 1*26+2 = 28, stored
    // 0-based as 27. Reading goes on to a fourth letter so that longer words are seen to be too
    // long and refused.
    auto colAt = [&](std::size_t& k, bool& abs, int32_t& col) {
        abs = At(k, '$');
        if (abs) ++k;
        const std::size_t from = k;
        col = 0;
        while (k < t_.size() && IsLetter(t_[k]) && k - from < 4) {
            col = col * 26 + static_cast<int32_t>((t_[k] | 0x20) - 'a' + 1);
            ++k;
        }
        --col;
        return k > from && k - from <= 3 && col <= kMaxCol;
    };
    bool colAbs = false;
    int32_t col = 0;
    if (colAt(i, colAbs, col)) {
        if (At(i, ':')) {
            std::size_t k = i + 1;
            bool col2Abs = false;
            int32_t col2 = 0;
            // The character behind the second run of letters tells a column range from something
            // else: in "A:B2" it is the "2", so "A:B" must not be taken as columns.
            const char32_t after = [&] {
                std::size_t m = k;
                if (At(m, '$')) ++m;
                while (m < t_.size() && IsLetter(t_[m])) ++m;
                return m < t_.size() ? t_[m] : U'\0';
            }();
            if (colAt(k, col2Abs, col2) && !(IsFormulaNameChar(after) || after == '_' || after == '.' || after == '$')) {
                TXLSToken& a = Add(colAbs ? xtkColAbs : xtkCol, start, i);
                a.PayloadType = 1;
                a.Int = col;
                Add(xtkRefColon, i, i + 1);
                TXLSToken& b = Add(col2Abs ? xtkColAbs : xtkCol, i + 1, k);
                b.PayloadType = 1;
                b.Int = col2;
                pos_ = k;
                return true;
            }
        }
        const bool rowAbs = At(i, '$');
        std::size_t k = i + (rowAbs ? 1 : 0);
        const std::size_t digits = k;
        int64_t row = 0;
        while (k < t_.size() && IsDigit(t_[k]) && k - digits < 10) row = row * 10 + (t_[k++] - '0');
        const char32_t next = k < t_.size() ? t_[k] : 0;
        // Row 0, rows past the last one and text that goes on like a name are no cells, so "A0"
        // and "A1B" are left to Name. "$B$3" gives xtkColAbs with 1 and xtkRowAbs with 2.
        if (k > digits && k - digits <= 9 && row >= 1 && row <= kMaxRow &&
            !(IsFormulaNameChar(next) || next == '.' || next == '_')) {
            TXLSToken& a = Add(colAbs ? xtkColAbs : xtkCol, start, i);
            a.PayloadType = 1;
            a.Int = col;
            TXLSToken& b = Add(rowAbs ? xtkRowAbs : xtkRow, i, k);
            b.PayloadType = 1;
            b.Int = static_cast<int32_t>(row - 1);
            pos_ = k;
            return true;
        }
    }
    pos_ = start;
    // Behind a sheet prefix Constant has not been tried, so the rows of "Sheet1!2:5" are read
    // here. A "$" or digit that starts neither a cell nor a row range is reported.
    if (Cur() == '$' || IsDigit(Cur())) return RowRange(true);
    return false;
}

bool TXLSTokenizer::CellOrRange() {
    if (style_ == xrsR1C1) return R1C1Range();
    const int32_t before = list_->Count();
    if (!SingleRef()) return false;
    // A cell may be followed by ":" and a second cell.
    if (list_->Count() - before == 2 && list_->Last()->Kind >= xtkRow && Cur() == ':') {
        const std::size_t colon = pos_;
        Add(xtkRefColon, colon, colon + 1);
        ++pos_;
        // Anything but a cell after it: the ":" stays for the encoder to apply to what follows.
        SingleRef();
    }
    return true;
}

// Runs after constants and cells have been ruled out, so it can take nearly any word. Whether the
// name is a function is settled later, when TermOnce meets a "(" right behind it.
bool TXLSTokenizer::Name() {
    const std::size_t start = pos_;
    const char32_t first = Cur();
    if (!(IsFormulaNameChar(first) || first == '_' || first == '\\')) return false;
    std::size_t i = pos_ + 1;
    while (i < t_.size() && (IsFormulaNameChar(t_[i]) || t_[i] == '_' || t_[i] == '.' || t_[i] == '\\')) ++i;
    TXLSToken& token = Add(xtkName, start, i);
    token.PayloadType = 4;
    token.Str = Utf8(start, i);
    pos_ = i;
    // A "[" directly behind the name makes it a table: "Sales[Amount]" gives xtkTable Sales,
    // xtkTableColumn Amount and xtkTableClose. The result is true even if TableRef fails, as the
    // name itself has been read.
    if (Cur() == '[') {
        list_->Last()->Kind = xtkTable;
        if (!TableRef()) return true;
    }
    return true;
}

bool TXLSTokenizer::TableItem() {
    // "#Special" or a column name, up to the "]" (not consumed).
    const std::size_t start = pos_;
    if (Cur() == '#') {
        std::size_t i = pos_ + 1;
        while (i < t_.size() && t_[i] != ']') ++i;
        if (i >= t_.size()) {
            pos_ = i;
            return false;
        }
        // The "#" is left out of the text: "[#Totals]" stores Totals.
        TXLSToken& token = Add(xtkTableSpecial, start, i);
        token.PayloadType = 4;
        token.Str = Utf8(start + 1, i);
        pos_ = i;
        return true;
    }
    std::string name;
    std::size_t i = pos_;
    // An apostrophe before "#", "[", "]" or another apostrophe makes that character part of the
    // column name: "No'#" is stored as "No#". Any other apostrophe is kept as it is.
    auto escaped = [&](std::size_t k) {
        return At(k, '\'') && k + 1 < t_.size() &&
               (t_[k + 1] == '#' || t_[k + 1] == '\'' || t_[k + 1] == '[' || t_[k + 1] == ']');
    };
    const char32_t c = Cur();
    if (c <= ' ' || ((c == '#' || c == '+' || c == '-' || c == '[' || c == ']') && !escaped(i))) return false;
    while (i < t_.size()) {
        if (escaped(i)) {
            UUtf8::Append(name, t_[i + 1]);
            i += 2;
            continue;
        }
        const char32_t d = t_[i];
        if (d < ' ' || d == '#' || d == '[' || d == ']') break;
        UUtf8::Append(name, d);
        ++i;
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // The span covers the text as written, with escapes and trailing spaces, while Str holds
    // neither.
    TXLSToken& token = Add(xtkTableColumn, start, i);
    token.PayloadType = 4;
    token.Str = std::move(name);
    pos_ = i;
    return true;
}

// With "," as list separator "[[#Data],[Qty]]" gives xtkTableSpecial Data, xtkListSep,
// xtkTableColumn Qty and one xtkTableClose; the opening and inner brackets add no tokens. On false
// pos_ stays where reading stopped.
bool TXLSTokenizer::TableRef() {
    // At "[": one item, or "[item]" groups joined by ":", ";" or the list separator; then "]".
    const char32_t list = static_cast<char32_t>(Seps().List);
    ++pos_;
    // Empty brackets add just the closing token.
    if (Cur() == ']') {
        Add(xtkTableClose, pos_, pos_ + 1);
        ++pos_;
        return true;
    }
    if (Cur() != '[') {
        if (!TableItem() || Cur() != ']') return false;
        Add(xtkTableClose, pos_, pos_ + 1);
        ++pos_;
        return true;
    }
    auto blanks = [&] {
        while (Cur() == ' ') {
            Add(xtkTableSpace, pos_, pos_ + 1);
            ++pos_;
        }
    };
    // Each round starts at the "[" of an item; the continue below is taken when another "["
    // follows a separator.
    for (;;) {
        ++pos_;  // "["
        if (!TableItem() || Cur() != ']') return false;
        ++pos_;
        blanks();
        if (Cur() == ']') {
            Add(xtkTableClose, pos_, pos_ + 1);
            ++pos_;
            return true;
        }
        if (Cur() == ':' || Cur() == ';' || Cur() == list) {
            Add(Cur() == ':' ? xtkRefColon : Cur() == ';' ? xtkRowSep : xtkListSep, pos_, pos_ + 1);
            ++pos_;
            blanks();
            if (Cur() == '[') continue;
        }
        // Anything but a bracketed item is read as one general term, which must be the last part
        // before the "]".
        const std::size_t before = pos_;
        if (!Term() || pos_ == before) return false;
        if (Cur() != ']') return false;
        Add(xtkTableClose, pos_, pos_ + 1);
        ++pos_;
        return true;
    }
}

}  // namespace qm
