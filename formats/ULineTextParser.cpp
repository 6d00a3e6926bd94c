#include "formats/ULineTextParser.h"

#include <cstring>

#include "foundation/UUtf8.h"

// The splitting loop's helpers, kept inside it.
#define QM_HOT_INLINE inline __attribute__((always_inline))

namespace qm {

namespace {

// Control characters but the tab, and the blank. The zero character counts
// too, so that it can never stop the cursor.
bool IsSkipped(unsigned char c) {
    return c <= 32 && c != 9;
}

bool EndsUnquoted(unsigned char c) {
    return c < 32 && c != 9 && c != 10 && c != 13;
}

}  // namespace

TLineTextParser::TLineTextParser() {
    SetDelimiter(0);
}

void TLineTextParser::SetDelimiter(char32_t delimiter) {
    delimiter_ = delimiter;
    delimiterBytes_ = delimiter ? UUtf8::Encode(delimiter) : std::string();
    for (int c = 0; c < 256; ++c) stop_[c] = EndsUnquoted(static_cast<unsigned char>(c));
    if (!delimiterBytes_.empty()) stop_[static_cast<unsigned char>(delimiterBytes_[0])] = true;
}

void TLineTextParser::SetQuoteChar(char32_t quote) {
    quote_ = quote;
    quoteBytes_ = quote ? UUtf8::Encode(quote) : std::string();
}

void TLineTextParser::Parse(std::string_view text) {
    Begin();
    Feed(text);
}

void TLineTextParser::GetFields(TStringList& list) const {
    list.Clear();
    for (std::size_t i = 0; i < Count(); ++i) list.Add(fields_[i]);
}

void TLineTextParser::Begin() {
    committed_ = 0;
    provisional_ = false;
    state_ = TState::FieldStart;
}

QM_HOT_INLINE void TLineTextParser::StartField() {
    if (committed_ == fields_.size())
        fields_.emplace_back();
    else
        fields_[committed_].clear();
    provisional_ = true;
}

QM_HOT_INLINE void TLineTextParser::CommitField() {
    ++committed_;
    provisional_ = false;
}

QM_HOT_INLINE std::size_t TLineTextParser::Skip(std::string_view t, std::size_t p) const {
    while (p < t.size() && IsSkipped(static_cast<unsigned char>(t[p]))) ++p;
    return p;
}

QM_HOT_INLINE std::size_t TLineTextParser::ScanUnquoted(std::string_view t, std::size_t p) const {
    const std::size_t n = t.size();
    for (;;) {
        while (p < n && !stop_[static_cast<unsigned char>(t[p])]) ++p;
        // A multi-byte delimiter's first byte may begin another character.
        if (p == n || EndsUnquoted(static_cast<unsigned char>(t[p])) || IsDelimiterAt(t, p)) return p;
        ++p;
    }
}

std::size_t TLineTextParser::FindQuote(std::string_view t, std::size_t p) const {
    for (;;) {
        if (p >= t.size()) return std::string_view::npos;
        const void* hit = std::memchr(t.data() + p, quoteBytes_[0], t.size() - p);
        if (!hit) return std::string_view::npos;
        p = static_cast<std::size_t>(static_cast<const char*>(hit) - t.data());
        if (IsQuoteAt(t, p)) return p;
        ++p;
    }
}

namespace {

// Whether the character `c` (UTF-8, empty for none) stands at t[p].
QM_HOT_INLINE bool IsAt(std::string_view t, std::size_t p, const std::string& c) {
    if (c.empty() || p >= t.size() || t[p] != c[0]) return false;
    return c.size() == 1 || t.substr(p, c.size()) == c;
}

}  // namespace

QM_HOT_INLINE bool TLineTextParser::IsDelimiterAt(std::string_view t, std::size_t p) const {
    return IsAt(t, p, delimiterBytes_);
}

QM_HOT_INLINE bool TLineTextParser::IsQuoteAt(std::string_view t, std::size_t p) const {
    return IsAt(t, p, quoteBytes_);
}

void TLineTextParser::Feed(std::string_view t) {
    const std::size_t n = t.size();
    if (n == 0) return;
    std::size_t p = 0;
    // A final delimiter's empty field stands only while nothing follows.
    if (state_ == TState::FieldStart && provisional_) provisional_ = false;
    for (;;) {
        switch (state_) {
            case TState::FieldStart:
                p = Skip(t, p);
                if (p == n) return;
                StartField();
                if (IsQuoteAt(t, p)) {
                    p += quoteBytes_.size();
                    state_ = TState::Quoted;
                } else {
                    state_ = TState::Unquoted;
                }
                break;
            case TState::Unquoted: {
                const std::size_t end = ScanUnquoted(t, p);
                fields_[committed_].append(t.data() + p, end - p);
                p = end;
                if (p == n) return;
                CommitField();
                state_ = TState::AfterField;
                break;
            }
            case TState::Quoted: {
                const std::size_t q = FindQuote(t, p);
                std::string& field = fields_[committed_];
                if (q == std::string_view::npos) {
                    field.append(t.data() + p, n - p);
                    return;
                }
                field.append(t.data() + p, q - p);
                p = q + quoteBytes_.size();
                state_ = TState::QuoteAtEnd;
                if (p == n) return;
                break;
            }
            case TState::QuoteAtEnd:
                if (IsQuoteAt(t, p)) {
                    fields_[committed_] += quoteBytes_;
                    p += quoteBytes_.size();
                    state_ = TState::Quoted;
                } else {
                    CommitField();
                    state_ = TState::AfterField;
                }
                break;
            case TState::AfterField:
                p = Skip(t, p);
                if (p == n) return;
                state_ = TState::FieldStart;
                if (IsDelimiterAt(t, p)) {
                    p += delimiterBytes_.size();
                    if (p == n) {
                        StartField();
                        return;
                    }
                }
                break;
        }
    }
}

}  // namespace qm
