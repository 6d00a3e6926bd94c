#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UObject.h"
#include "foundation/UStringList.h"

namespace qm {

// Splits one delimited record into its fields. Leading blanks and control
// characters of a field are skipped, trailing ones kept; a quoted field ends
// at the next quote that is not doubled (a doubled one stands for one quote),
// or at the end of the text when none follows; text after a closing quote
// becomes a field of its own; a delimiter at the very end adds an empty field.
//
// A record that grows line by line is split incrementally: Begin, then Feed
// each new piece; after every Feed the fields are those of the whole text fed
// so far, and each byte is looked at once. Field strings are reused from
// record to record, so a warm parser allocates nothing.
//
// SplitInPlace splits one whole record without copying it: a field that
// stands in the text as it is (unquoted, or quoted without a doubled quote)
// is a view into the text, valid while the text is; only the others are
// built as strings.
class TLineTextParser : public TObject {
    QM_CLASS(TLineTextParser)
public:
    TLineTextParser();

    void SetLine(std::string_view text) { line_.assign(text); }
    void SetDelimiter(char32_t delimiter);
    // 0: no quote character.
    void SetQuoteChar(char32_t quote);
    char32_t Delimiter() const { return delimiter_; }
    char32_t QuoteChar() const { return quote_; }

    // Splits the line.
    void Parse() { Parse(line_); }
    // Splits the text without keeping it as the line.
    void Parse(std::string_view text);
    // Replaces the contents of the list with the fields.
    void GetFields(TStringList& list) const;

    void Begin();
    void Feed(std::string_view piece);
    // Begin and Feed of a whole record whose text outlives the fields.
    void SplitInPlace(std::string_view text);

    std::size_t Count() const { return committed_ + (provisional_ ? 1 : 0); }
    std::string_view FieldView(std::size_t i) const {
        const TSlot& slot = slots_[i];
        return slot.Owned ? std::string_view(texts_[i]) : std::string_view(slot.Data, slot.Size);
    }
    const std::string& Field(std::size_t i) const;
    // Whether the field is a view into InPlaceText (when not empty).
    bool IsViewed(std::size_t i) const { return !slots_[i].Owned; }
    // The text last split in place (empty after Feed), which viewed fields point into.
    std::string_view InPlaceText() const { return inPlaceText_; }

private:
    // Where the next piece continues.
    enum class TState : std::uint8_t {
        FieldStart,  // skipping towards the next field
        AfterField,  // skipping towards a delimiter
        Unquoted,    // inside an unquoted field
        Quoted,      // inside a quoted field
        QuoteAtEnd,  // a quote closed the text: closing, or the first of a doubled pair
    };

    // A field's text: a view into the text split in place, or its own string.
    struct TSlot {
        const char* Data = nullptr;
        std::size_t Size = 0;
        bool Owned = true;
    };

    void StartField();
    void CommitField();
    void Append(const char* data, std::size_t size);
    void UpdateSingleBytes();
    void SplitSingleBytes(std::string_view text);
    std::size_t Skip(std::string_view t, std::size_t p) const;
    std::size_t ScanUnquoted(std::string_view t, std::size_t p) const;
    std::size_t FindQuote(std::string_view t, std::size_t p) const;
    bool IsDelimiterAt(std::string_view t, std::size_t p) const;
    bool IsQuoteAt(std::string_view t, std::size_t p) const;

    std::string line_;
    char32_t delimiter_ = 0;
    char32_t quote_ = 0;
    std::string delimiterBytes_;
    std::string quoteBytes_;
    // Bytes that end an unquoted field: control characters but tab, LF and
    // CR, and the delimiter's first byte.
    bool stop_[256] = {};

    std::vector<TSlot> slots_;
    // A viewed field's string is filled only when Field asks for it.
    mutable std::vector<std::string> texts_;
    bool inPlace_ = false;
    bool singleBytes_ = false;
    std::string_view inPlaceText_;
    std::size_t committed_ = 0;
    // slots_[committed_] is the last field as the text stands: one that the
    // next piece may continue, or the empty field of a final delimiter.
    bool provisional_ = false;
    TState state_ = TState::FieldStart;
};

}  // namespace qm
