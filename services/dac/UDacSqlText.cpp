/*
 * Works on SQL as plain characters. SkipQuoted jumps over literals, quoted names and comments, so
 * a marker or keyword inside them is not taken for code. Two scanners build on it: ForEachMarker
 * drives the parameter and macro functions, and TopLevelTokens feeds SingleTableSelect and
 * PlainInsertValues, with each parenthesized part folded into one token. SplitStatements has a
 * loop of its own because it also follows line starts and block depth. Positions are byte offsets,
 * and nothing is remembered between calls.
 */
#include "services/dac/UDacSqlText.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/UStringList.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm::UDacSqlText {

namespace {

constexpr auto npos = std::string_view::npos;

// Bytes from 0x80 up count as letters, so a UTF-8 name stays one word. The cast matters because a
// plain char may be signed, and such a byte would then compare as negative.
bool IsIdentChar(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#' || c >= 0x80;
}

// Digits, "$" and "#" may continue a word but not start one: "a1" is a word, "1a" is none.
bool IsIdentStart(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Tells a word's first character from one in its middle; without this test the q in faq'x' would
// open a q-quote.
bool WordStartsAt(std::string_view s, std::size_t i) {
    return i == 0 || !IsIdentChar(s[i - 1]);
}

// Brackets close with their partner, other delimiters with themselves: q'[it's]' ends at ]' and
// q'!it's!' at !'.
char ClosingQuote(char open) {
    switch (open) {
        case '[': return ']';
        case '{': return '}';
        case '(': return ')';
        case '<': return '>';
        default: return open;
    }
}

bool IsComment(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && ((s[i] == '-' && s[i + 1] == '-') || (s[i] == '/' && s[i + 1] == '*'));
}

// The end of the quoted text or comment that starts at i; i when none starts there.
std::size_t SkipQuoted(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
    const char c = s[i];
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        // The line break stays outside the comment, so SplitStatements still sees where the next
        // line starts.
        const std::size_t e = s.find('\n', i);
        return e == npos ? n : e;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        const std::size_t e = s.find("*/", i + 2);
        return e == npos ? n : e + 2;
    }
    // Oracle's q'<delimiter>...<delimiter>' (also nq'...').
    const std::size_t q = (c == 'n' || c == 'N') && i + 1 < n ? i + 1 : i;
    if ((s[q] == 'q' || s[q] == 'Q') && q + 2 < n && s[q + 1] == '\'' && !IsSpace(s[q + 2]) &&
        WordStartsAt(s, i)) {
        const char close = ClosingQuote(s[q + 2]);
        // Only the closing delimiter with a quote right after it ends the text: in q'[a]b]' the
        // first ] is passed over and the result is 8.
        for (std::size_t j = q + 3; j + 1 < n; ++j)
            if (s[j] == close && s[j + 1] == '\'') return j + 2;
        return n;
    }
    if (c == '\'' || c == '"' || c == '`') {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (s[j] != c) continue;
            // A doubled quote stands for one quote inside the text. For 'a''b' the pair at 2 and 3
            // is stepped over and the quote at 5 ends it, giving 6.
            if (j + 1 < n && s[j + 1] == c) {
                ++j;
                continue;
            }
            return j + 1;
        }
        return n;
    }
    return i;
}

std::size_t WordEnd(std::string_view s, std::size_t i) {
    while (i < s.size() && IsIdentChar(s[i])) ++i;
    return i;
}

// The first position from i on that is neither blank nor inside a comment.
std::size_t SkipBlanks(std::string_view s, std::size_t i) {
    // IsComment is asked first because SkipQuoted alone would also jump over a literal, which is
    // not blank.
    while (i < s.size()) {
        if (IsSpace(s[i]))
            ++i;
        else if (IsComment(s, i))
            i = SkipQuoted(s, i);
        else
            break;
    }
    return i;
}

// Start and end of the next word after i, skipping blanks and comments; npos when something else comes.
std::pair<std::size_t, std::size_t> NextWord(std::string_view s, std::size_t i) {
    i = SkipBlanks(s, i);
    if (i < s.size() && IsIdentStart(s[i])) return {i, WordEnd(s, i)};
    return {npos, npos};
}

// The first `count` words of the text, upper-cased, skipping comments; stops at ";".
std::vector<std::string> LeadingWords(std::string_view s, std::size_t count) {
    std::vector<std::string> words;
    for (std::size_t i = 0; words.size() < count;) {
        const auto [b, e] = NextWord(s, i);
        // A number, sign or quoted name ends the list too, so the result may hold fewer than count
        // words.
        if (b == npos) break;
        words.push_back(UUtf8::AsciiUpper(s.substr(b, e - b)));
        i = e;
    }
    return words;
}

enum class TKind { Plain, Block, Trigger };

TKind StatementKind(std::string_view text) {
    // Seven words cover the longest prefix read below: CREATE OR REPLACE EDITIONABLE TEMP AND
    // COMPILE.
    const std::vector<std::string> w = LeadingWords(text, 7);
    // Past the last word this gives an empty string, so the tests can look ahead without checking
    // the length.
    auto at = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };
    if (at(0) == "DECLARE") return TKind::Block;
    if (at(0) == "BEGIN") {
        const std::string next = at(1);
        // BEGIN alone or before one of these words is complete at its ";". Before another word, as
        // in BEGIN UPDATE, it opens a block with statements of its own.
        const bool transaction = next.empty() || next == "TRANSACTION" || next == "DEFERRED" ||
                                 next == "IMMEDIATE" || next == "EXCLUSIVE" || next == "WORK";
        return transaction ? TKind::Plain : TKind::Block;
    }
    if (at(0) != "CREATE") return TKind::Plain;
    std::size_t i = 1;
    if (at(i) == "OR" && at(i + 1) == "REPLACE") i += 2;
    if (at(i) == "EDITIONABLE" || at(i) == "NONEDITIONABLE" || at(i) == "EDITIONING") ++i;
    if (at(i) == "TEMP" || at(i) == "TEMPORARY") ++i;
    const std::string object = at(i);
    if (object == "TRIGGER") return TKind::Trigger;
    if (object == "PROCEDURE" || object == "FUNCTION" || object == "PACKAGE" || object == "TYPE" ||
        object == "LIBRARY" || object == "JAVA" || (object == "AND" && at(i + 1) == "COMPILE"))
        return TKind::Block;
    return TKind::Plain;
}

bool HasCode(std::string_view s) {
    return SkipBlanks(s, 0) < s.size();
}

// The first spelling is the one kept: "Id" and then "ID" leave only "Id".
void AddOnce(std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names)
        if (SameText(n, name)) return;
    names.emplace_back(name);
}

// Calls at(i) for every `marker` outside quotes and comments; at gives the
// position to go on from (past i).
template <class At>
void ForEachMarker(std::string_view s, char marker, At at) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t skipped = SkipQuoted(s, i);
        if (skipped != i)
            i = skipped;
        else if (s[i] != marker)
            ++i;
        else
            i = at(i);
    }
}

// Calls visit(start, end, name) for every macro reference.
template <class Visit>
void ForEachMacro(std::string_view s, Visit visit) {
    ForEachMarker(s, '&', [&](std::size_t i) {
        std::size_t j = i;
        while (j < s.size() && s[j] == '&') ++j;
        // After a name, number or ")" the mark joins two operands, so a&b holds no macro, while "a
        // = &b" does.
        const bool operatorUse = i > 0 && (IsIdentChar(s[i - 1]) || s[i - 1] == ')');
        // Going on from j passes the whole run of marks. From i + 1, the second & of a&&b would
        // follow an & instead of a name and be taken for a macro.
        if (operatorUse || j == s.size() || !IsIdentStart(s[j])) return j;
        const std::size_t e = WordEnd(s, j);
        // The range starts at the first mark, so ReplaceMacros takes out every & together with the
        // name.
        visit(i, e, s.substr(j, e - j));
        return e;
    });
}

}  // namespace

std::vector<std::string> ParamNames(std::string_view s) {
    std::vector<std::string> names;
    ForEachMarker(s, ':', [&](std::size_t i) {
        // Both characters are stepped over; otherwise the second colon of a::int would start a
        // parameter named int.
        if (i + 1 < s.size() && (s[i + 1] == ':' || s[i + 1] == '=')) return i + 2;
        // There is no IsIdentStart test here, so a numbered parameter such as :1 counts as well.
        const std::size_t e = WordEnd(s, i + 1);
        if (e > i + 1) AddOnce(names, s.substr(i + 1, e - i - 1));
        return std::max(e, i + 1);
    });
    return names;
}

// Makes one pass, with start marking the open statement. Line starts are checked for "/" and
// DEFINE lines, words move the block depth, and at each ";" the statement's kind decides whether
// it ends there. The kind is worked out at the first ";" and kept until the statement is emitted.
// Text left over at the end needs no terminator.
std::vector<std::string> SplitStatements(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    bool kindKnown = false;
    TKind kind = TKind::Plain;
    int depth = 0;
    bool seenBegin = false;
    // The text stops at end and the following statement begins at next; they differ when a ";" or
    // a "/" line is left out. The rest is reset so that one statement's depth does not leak into
    // the next.
    auto emit = [&](std::size_t end, std::size_t next) {
        const std::string text = UStringUtil::Trim(s.substr(start, end - start));
        if (HasCode(text)) out.push_back(text);
        start = next;
        kindKnown = false;
        depth = 0;
        seenBegin = false;
    };

    bool lineStart = true;
    std::size_t i = 0;
    while (i < s.size()) {
        // Set again only by a line break met outside quotes and comments, so a lone "/" within a
        // multi-line literal ends nothing.
        if (lineStart) {
            lineStart = false;
            std::size_t e = s.find('\n', i);
            if (e == npos) e = s.size();
            if (UStringUtil::Trim(s.substr(i, e - i)) == "/") {
                emit(i, std::min(e + 1, s.size()));
                // emit has moved start past the slash line.
                i = start;
                lineStart = true;
                continue;
            }
            // SQL*Plus's DEFINE lines set values for the text; they run nothing.
            if (!HasCode(s.substr(start, i - start))) {
                const std::vector<std::string> first = LeadingWords(s.substr(i, e - i), 1);
                if (!first.empty() && (first[0] == "DEFINE" || first[0] == "UNDEFINE")) {
                    // Comments collected before the line are dropped with it, as start moves past
                    // both.
                    start = std::min(e + 1, s.size());
                    i = start;
                    lineStart = true;
                    continue;
                }
            }
        }
        const char c = s[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        const std::size_t skipped = SkipQuoted(s, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        // This comes after SkipQuoted, so a q-quote is already gone, and end_date is read whole
        // and not taken for END.
        if (IsIdentStart(c) && WordStartsAt(s, i)) {
            std::size_t e = WordEnd(s, i);
            const std::string word = UUtf8::AsciiUpper(s.substr(i, e - i));
            if (word == "BEGIN") {
                ++depth;
                seenBegin = true;
            } else if (word == "CASE") {
                // CASE closes with END as a block does; uncounted, its END would seem to close the
                // trigger's BEGIN.
                ++depth;
            } else if (word == "END") {
                // END IF and END LOOP close no block; END CASE closes its CASE.
                const auto [ns, ne] = NextWord(s, e);
                const std::string next =
                    ns == npos ? std::string() : UUtf8::AsciiUpper(s.substr(ns, ne - ns));
                if (next == "IF" || next == "LOOP") {
                    e = ne;
                } else {
                    --depth;
                    // Stepping over this CASE keeps it from being counted as a new opening.
                    if (next == "CASE") e = ne;
                }
            }
            i = e;
            continue;
        }
        if (c == ';') {
            if (!kindKnown) {
                kind = StatementKind(s.substr(start, i - start));
                kindKnown = true;
            }
            // A plain statement loses its ";" and a trigger keeps it. In "CREATE TRIGGER ... BEGIN
            // UPDATE ...; END;" the first ";" is met at depth 1 and the second at depth 0, which
            // ends the trigger. Blocks pass over every ";".
            if (kind == TKind::Plain)
                emit(i, i + 1);
            else if (kind == TKind::Trigger && seenBegin && depth <= 0)
                emit(i + 1, i + 1);
        }
        ++i;
    }
    emit(s.size(), s.size());
    return out;
}

std::vector<std::string> MacroNames(std::string_view sql) {
    std::vector<std::string> names;
    ForEachMacro(sql, [&](std::size_t, std::size_t, std::string_view name) { AddOnce(names, name); });
    return names;
}

// Copies the stretch before each known reference, then its value, and the rest at the end. Values
// are not scanned, so an &name inside one stays as it is. With c set to x, "select &c from t"
// copies 0 to 7, adds x and goes on from 9.
std::string ReplaceMacros(std::string_view sql,
                          const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out;
    std::size_t copied = 0;
    ForEachMacro(sql, [&](std::size_t start, std::size_t end, std::string_view name) {
        for (const auto& [n, v] : values) {
            if (!SameText(n, name)) continue;
            out.append(sql.substr(copied, start - copied));
            out.append(v);
            copied = end;
            break;
        }
    });
    out.append(sql.substr(copied));
    return out;
}

namespace {

// One top-level piece of a statement: a word, a quoted name, a literal or a sign.
struct TToken {
    std::size_t Start = 0, End = 0;
    // Holds numbers and $names too. It is empty for quoted names, so a column written "FROM" in
    // quotes does not match the keyword.
    std::string Upper;  // words only
    char Sign = 0;      // signs only
    bool Name = false;  // a word or a quoted name
};

// Tokens of the statement at parenthesis depth 0; bracketed parts are one "(" token.
std::vector<TToken> TopLevelTokens(std::string_view s) {
    std::vector<TToken> tokens;
    std::size_t i = 0;
    while ((i = SkipBlanks(s, i)) < s.size()) {
        TToken t;
        t.Start = i;
        const char c = s[i];
        if (c == '(') {
            int depth = 0;
            for (; i < s.size(); ++i) {
                const std::size_t skipped = SkipQuoted(s, i);
                if (skipped != i) {
                    // The loop's own ++i makes up for the 1 taken off here.
                    i = skipped - 1;
                    continue;
                }
                if (s[i] == '(') ++depth;
                // The bracket that brings depth back to 0 ends the token; an unclosed one takes
                // the rest of the text.
                if (s[i] == ')' && --depth == 0) break;
            }
            t.End = std::min(i + 1, s.size());
            t.Sign = '(';
        } else if (c == '[') {
            const std::size_t e = s.find(']', i);
            t.End = e == npos ? s.size() : e + 1;
            t.Name = true;
        } else if (const std::size_t skipped = SkipQuoted(s, i); skipped != i) {
            t.End = skipped;
            // A string literal gets no Name, Sign or Upper, so callers cannot take it for a name
            // or keyword.
            t.Name = c == '"' || c == '`';
        } else if (IsIdentChar(c)) {
            t.End = WordEnd(s, i);
            t.Upper = UUtf8::AsciiUpper(s.substr(i, t.End - i));
            t.Name = IsIdentStart(c);
        } else {
            t.End = i + 1;
            t.Sign = c;
        }
        tokens.push_back(std::move(t));
        i = tokens.back().End;
    }
    return tokens;
}

bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (word == w) return true;
    return false;
}

}  // namespace

// Reads list, FROM, table, alias and tail from left to right and gives nothing as soon as a part
// does not fit. A subquery is a single "(" token, so a FROM or JOIN inside parentheses goes
// unnoticed.
std::optional<TSingleTableSelect> SingleTableSelect(std::string_view s) {
    const std::vector<TToken> t = TopLevelTokens(s);
    if (t.empty() || t[0].Upper != "SELECT") return std::nullopt;
    std::size_t i = 1;
    TSingleTableSelect result;
    if (i < t.size() && t[i].Upper == "ALL") ++i;
    if (i >= t.size()) return std::nullopt;
    result.ListStart = t[i].Start;
    // The select list: no DISTINCT, no aggregate.
    for (; i < t.size() && t[i].Upper != "FROM"; ++i) {
        if (OneOf(t[i].Upper, {"DISTINCT", "UNIQUE"})) return std::nullopt;
        // The name counts as an aggregate only with a parenthesis after it, so a column called
        // total is accepted.
        if (i + 1 < t.size() && t[i + 1].Sign == '(' &&
            OneOf(t[i].Upper, {"COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT", "LISTAGG",
                               "STRING_AGG", "MEDIAN", "STDDEV", "VARIANCE", "COLLECT", "XMLAGG"}))
            return std::nullopt;
    }
    if (i >= t.size()) return std::nullopt;
    result.ListEnd = t[i].Start;
    ++i;
    // [schema.]table
    auto text = [&](const TToken& k) { return std::string(s.substr(k.Start, k.End - k.Start)); };
    if (i >= t.size() || !t[i].Name) return std::nullopt;
    result.Table = text(t[i++]);
    if (i + 1 < t.size() && t[i].Sign == '.' && t[i + 1].Name) {
        result.Schema = result.Table;
        result.Table = text(t[i + 1]);
        i += 2;
    }
    result.Qualifier = result.Schema.empty() ? result.Table : result.Schema + "." + result.Table;
    if (i < t.size() && t[i].Sign == '@') return std::nullopt;  // a remote table
    // An alias, with or without AS.
    static const std::initializer_list<const char*> clauses = {
        "WHERE", "ORDER", "LIMIT", "OFFSET", "FOR", "FETCH", "CONNECT", "START", "JOIN", "INNER", "LEFT",
        "RIGHT", "FULL", "CROSS", "NATURAL", "OUTER", "GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT",
        "MINUS", "WINDOW", "PIVOT", "UNPIVOT", "MODEL", "SAMPLE", "PARTITION", "INDEXED", "NOT", "AS",
        "APPLY", "TABLESAMPLE", "WITH", "QUALIFY"};
    if (i + 1 < t.size() && t[i].Upper == "AS" && t[i + 1].Name) {
        result.Qualifier = text(t[i + 1]);
        i += 2;
    } else if (i < t.size() && t[i].Name && !OneOf(t[i].Upper, clauses)) {
        // A quoted alias has no Upper and passes the keyword test whatever it says; a bare WHERE
        // or ORDER is left for the tail.
        result.Qualifier = text(t[i++]);
    }
    // What follows may only narrow or order the rows.
    for (; i < t.size(); ++i) {
        if (t[i].Sign == ';') break;
        if (t[i].Sign == ',') return std::nullopt;
        // LEFT, INNER and CROSS need no entry, because the JOIN or APPLY after them is caught.
        if (OneOf(t[i].Upper, {"JOIN", "GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "MINUS", "PIVOT",
                               "UNPIVOT", "MODEL", "WINDOW", "APPLY", "DISTINCT"}))
            return std::nullopt;
    }
    return result;
}

std::optional<TInsertValues> PlainInsertValues(std::string_view s) {
    const std::vector<TToken> t = TopLevelTokens(s);
    // Five tokens are the least that fit: INSERT, INTO, a table, VALUES and the list.
    if (t.size() < 5 || t[0].Upper != "INSERT" || t[1].Upper != "INTO") return std::nullopt;
    std::size_t values = 2;
    while (values < t.size() && t[values].Upper != "VALUES") {
        if (t[values].Upper == "SELECT") return std::nullopt;
        ++values;
    }
    if (values < 3 || values + 1 >= t.size() || t[values + 1].Sign != '(') return std::nullopt;
    for (std::size_t i = values + 2; i < t.size(); ++i)
        if (t[i].Sign != ';') return std::nullopt;
    const TToken& list = t[values + 1];
    // An unclosed list is a "(" token as well, so its last character is checked before both ends
    // are cut off.
    if (list.End - list.Start < 2 || s[list.End - 1] != ')') return std::nullopt;
    // The list's items: a mark and its name or number right after it, or a "$name" word.
    const std::string_view inner = s.substr(list.Start + 1, list.End - list.Start - 2);
    const std::vector<TToken> items = TopLevelTokens(inner);
    TInsertValues result;
    result.Open = list.Start;
    for (std::size_t i = 0; i < items.size();) {
        const TToken& mark = items[i];
        std::size_t end = mark.End;
        if (mark.Sign == ':' || mark.Sign == '@' || mark.Sign == '?') {
            // The name must touch its mark, so ": a" is refused.
            if (i + 1 >= items.size() || items[i + 1].Start != mark.End || items[i + 1].Upper.empty()) return std::nullopt;
            const std::string_view name = inner.substr(items[i + 1].Start, items[i + 1].End - items[i + 1].Start);
            if (mark.Sign == '?' && name.find_first_not_of("0123456789") != npos) return std::nullopt;
            end = items[i + 1].End;
            i += 2;
        } else if (inner[mark.Start] == '$' && mark.End - mark.Start > 1 && !mark.Upper.empty()) {
            // "$" is a word character, so $a is already one token and i moves by one, not two.
            ++i;
        } else {
            return std::nullopt;
        }
        // Repeats are kept, unlike in ParamNames: (:a, :a) gives two entries, one per value.
        result.Params.emplace_back(inner.substr(mark.Start, end - mark.Start));
        if (i == items.size()) break;
        // A comma must have another value after it, so "(:a,)" is refused. For ":a, :b" i goes
        // from 0 to 2 at the comma, then 3, and 5 at the end.
        if (items[i].Sign != ',' || ++i == items.size()) return std::nullopt;
    }
    if (result.Params.empty()) return std::nullopt;
    return result;
}

// Text without a matching pair of quotes comes back unchanged, with quoted set to false.
std::string Unquote(std::string_view name, bool* quoted) {
    if (quoted) *quoted = false;
    if (name.size() < 2) return std::string(name);
    const char open = name.front();
    const char close = open == '[' ? ']' : open;
    if ((open != '"' && open != '`' && open != '[') || name.back() != close) return std::string(name);
    if (quoted) *quoted = true;
    std::string out;
    const std::string_view inner = name.substr(1, name.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        // Skips the second of a doubled closing quote, so a""b gives a"b; for a bracketed name the
        // doubled character is ].
        if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
    }
    return out;
}

// Unquote undoes this: a"b becomes "a""b" and comes back as a"b.
std::string QuoteIdent(std::string_view name) {
    std::string q = "\"";
    for (char c : name) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

}  // namespace qm::UDacSqlText
