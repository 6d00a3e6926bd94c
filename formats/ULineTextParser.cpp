#include "formats/ULineTextParser.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The end of an unquoted field from p on: the delimiter or a byte that
// EndsUnquoted holds for; the line's end when there is none. Sixteen bytes
// at a time where the line has them: most fields end in the first sixteen.
struct TPlainScan {
    explicit TPlainScan(char delimiter, const bool* stop) : Stop(stop) {
#if defined(__SSE2__)
        Delimiter = _mm_set1_epi8(delimiter);
#else
        (void)delimiter;
#endif
    }

    QM_HOT_INLINE std::size_t End(const char* s, std::size_t p, std::size_t n) const {
#if defined(__SSE2__)
        const __m128i below32 = _mm_set1_epi8(31);
        const __m128i tab = _mm_set1_epi8(9), lf = _mm_set1_epi8(10), cr = _mm_set1_epi8(13);
        for (; p + 16 <= n; p += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(c, below32), c);
            const __m128i breaks =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, tab), _mm_cmpeq_epi8(c, lf)), _mm_cmpeq_epi8(c, cr));
            const __m128i hits = _mm_or_si128(_mm_andnot_si128(breaks, control), _mm_cmpeq_epi8(c, Delimiter));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            if (mask) return p + static_cast<std::size_t>(__builtin_ctz(mask));
        }
#endif
        while (p < n && !Stop[static_cast<unsigned char>(s[p])]) ++p;
        return p;
    }

#if defined(__SSE2__)
    __m128i Delimiter;
#endif
    const bool* Stop;
};

}  // namespace

TLineTextParser::TLineTextParser() {
    SetDelimiter(0);
}

void TLineTextParser::SetDelimiter(char32_t delimiter) {
    delimiter_ = delimiter;
    delimiterBytes_ = delimiter ? UUtf8::Encode(delimiter) : std::string();
    for (int c = 0; c < 256; ++c) stop_[c] = EndsUnquoted(static_cast<unsigned char>(c));
    if (!delimiterBytes_.empty()) stop_[static_cast<unsigned char>(delimiterBytes_[0])] = true;
    UpdateSingleBytes();
}

void TLineTextParser::UpdateSingleBytes() {
    // A tab or a printable ASCII delimiter, and a printable ASCII quote
    // other than it, or none.
    const bool delimiter = delimiter_ == U'\t' || (delimiter_ > 32 && delimiter_ < 127);
    const bool quote = quote_ == 0 || (quote_ > 32 && quote_ < 127 && quote_ != delimiter_);
    singleBytes_ = delimiter && quote;
}

void TLineTextParser::SetQuoteChar(char32_t quote) {
    quote_ = quote;
    quoteBytes_ = quote ? UUtf8::Encode(quote) : std::string();
    UpdateSingleBytes();
}

void TLineTextParser::Parse(std::string_view text) {
    Begin();
    Feed(text);
}

void TLineTextParser::GetFields(TStringList& list) const {
    list.Clear();
    for (std::size_t i = 0; i < Count(); ++i) list.Add(std::string(FieldView(i)));
}

const std::string& TLineTextParser::Field(std::size_t i) const {
    const TSlot& slot = slots_[i];
    if (!slot.Owned) texts_[i].assign(slot.Data, slot.Size);
    return texts_[i];
}

void TLineTextParser::SplitInPlace(std::string_view text) {
    Begin();
    inPlace_ = true;
    if (singleBytes_)
        SplitSingleBytes(text);
    else
        Feed(text);
    inPlace_ = false;
    inPlaceText_ = text;
}

// Feed's states, walked straight through for a whole record whose delimiter
// and quote are one byte each: the delimiter is never a skipped byte and
// always ends an unquoted field, and a quote is found with memchr. The
// fields are written straight into their slots.
void TLineTextParser::SplitSingleBytes(std::string_view t) {
    const char* const s = t.data();
    const std::size_t n = t.size();
    const char d = static_cast<char>(delimiter_);
    const char q = static_cast<char>(quote_);
    const TPlainScan scan(d, stop_);
    std::size_t p = 0;
    std::size_t k = 0;  // the fields so far
    // The slot of field k, as a view of nothing.
    const auto next = [this, &k]() -> TSlot& {
        if (k == slots_.size()) {
            slots_.emplace_back();
            texts_.emplace_back();
        }
        TSlot& slot = slots_[k++];
        slot.Size = 0;
        slot.Owned = false;
        return slot;
    };
    // Where the text ends inside a field, that field is the last and stays open.
    const auto end = [this, &k](TState state, bool open) {
        state_ = state;
        committed_ = open ? k - 1 : k;
        provisional_ = open;
    };
    for (;;) {
        // The start of a field.
        while (p < n && IsSkipped(static_cast<unsigned char>(s[p]))) ++p;
        if (p == n) return end(TState::FieldStart, false);
        TSlot& slot = next();
        if (q && s[p] == q) {
            const std::size_t from = ++p;
            const void* hit = std::memchr(s + p, q, n - p);
            if (!hit) {
                slot.Data = s + from;
                slot.Size = n - from;
                return end(TState::Quoted, true);
            }
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - s);
            slot.Data = s + from;
            slot.Size = at - from;
            p = at + 1;
            if (p < n && s[p] == q) {
                // A doubled quote stands for one: the field is built from here.
                std::string& text = texts_[k - 1];
                text.assign(s + from, at + 1 - from);
                slot.Owned = true;
                for (++p;;) {
                    hit = p < n ? std::memchr(s + p, q, n - p) : nullptr;
                    if (!hit) {
                        text.append(s + p, n - p);
                        return end(TState::Quoted, true);
                    }
                    at = static_cast<std::size_t>(static_cast<const char*>(hit) - s);
                    text.append(s + p, at - p);
                    p = at + 1;
                    if (p == n || s[p] != q) break;
                    text += q;
                    ++p;
                }
            }
            if (p == n) return end(TState::QuoteAtEnd, true);
        } else {
            const std::size_t from = p;
            p = scan.End(s, p, n);
            slot.Data = s + from;
            slot.Size = p - from;
            if (p == n) return end(TState::Unquoted, true);
        }
        // Towards the delimiter.
        while (p < n && IsSkipped(static_cast<unsigned char>(s[p]))) ++p;
        if (p == n) return end(TState::AfterField, false);
        if (s[p] == d && ++p == n) {
            next();
            return end(TState::FieldStart, true);
        }
    }
}

void TLineTextParser::Begin() {
    inPlaceText_ = {};
    committed_ = 0;
    provisional_ = false;
    state_ = TState::FieldStart;
}

QM_HOT_INLINE void TLineTextParser::StartField() {
    if (committed_ == slots_.size()) {
        slots_.emplace_back();
        texts_.emplace_back();
    }
    TSlot& slot = slots_[committed_];
    slot.Size = 0;
    slot.Owned = !inPlace_;
    if (slot.Owned) texts_[committed_].clear();
    provisional_ = true;
}

QM_HOT_INLINE void TLineTextParser::Append(const char* data, std::size_t size) {
    if (size == 0) return;
    TSlot& slot = slots_[committed_];
    if (!slot.Owned) {
        // A view grows while the text goes on where it ends.
        if (slot.Size == 0) {
            slot.Data = data;
            slot.Size = size;
            return;
        }
        if (slot.Data + slot.Size == data) {
            slot.Size += size;
            return;
        }
        texts_[committed_].assign(slot.Data, slot.Size);
        slot.Owned = true;
    }
    texts_[committed_].append(data, size);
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
                Append(t.data() + p, end - p);
                p = end;
                if (p == n) return;
                CommitField();
                state_ = TState::AfterField;
                break;
            }
            case TState::Quoted: {
                const std::size_t q = FindQuote(t, p);
                if (q == std::string_view::npos) {
                    Append(t.data() + p, n - p);
                    return;
                }
                Append(t.data() + p, q - p);
                p = q + quoteBytes_.size();
                state_ = TState::QuoteAtEnd;
                if (p == n) return;
                break;
            }
            case TState::QuoteAtEnd:
                if (IsQuoteAt(t, p)) {
                    // In place, the pair's first quote stands right behind the field's text.
                    Append(inPlace_ ? t.data() + p - quoteBytes_.size() : quoteBytes_.data(), quoteBytes_.size());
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
