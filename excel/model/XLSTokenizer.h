#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSFormulaTypes.h"

// Formula text (without the leading "=") cut into a flat list of typed tokens; the formula
// encoder turns the list into a token array.
namespace qm {

// How cell references are written: "B3", or "R3C2" with "R[1]C[-1]" for offsets.
enum TXLSRefStyle : std::uint8_t { xrsA1, xrsR1C1 };

class TXLSErrorManager;

// Token kinds; the encoder depends on the numbers.
enum TXLSTokenKind : std::uint8_t {
    xtkChar = 0, xtkSpaces = 1, xtkListSep = 2, xtkRefColon = 3, xtkRowSep = 4, xtkTableSpace = 5,
    xtkSheetBang = 6, xtkOpenParen = 7, xtkCloseParen = 8, xtkTableClose = 10, xtkBlanks = 12,
    xtkErrorFirst = 13, xtkErrorLast = 20, xtkTrue = 21, xtkFalse = 22, xtkString = 23,
    xtkArrayOpen = 24, xtkArrayClose = 25, xtkNumber = 26,
    xtkPower = 27, xtkMul, xtkDiv, xtkAdd, xtkSub, xtkUminus, xtkUplus, xtkConcat, xtkEq,
    xtkNe, xtkLt, xtkLe, xtkGt, xtkGe, xtkPercent, xtkRange, xtkIsect,
    xtkCol = 44, xtkColAbs, xtkRow, xtkRowAbs,
    xtkR1C1Col = 48, xtkR1C1ColAbs, xtkR1C1Row, xtkR1C1RowAbs,
    xtkName = 52, xtkFunction, xtkSheet, xtkWorkbook, xtkTable, xtkTableColumn, xtkTableSpecial
};

struct TXLSToken {
    std::uint16_t Start = 0;  // 1-based code-point positions in the text
    std::uint16_t End = 0;
    std::uint8_t Kind = 0;
    std::uint8_t PayloadType = 0;  // 0 none, 1 integer, 2 number, 3 character, 4 string
    int32_t Int = 0;
    double Number = 0;
    char32_t Char = 0;
    std::string Str;
};

class TXLSTokenList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TXLSToken& Items(int32_t index) { return items_[static_cast<std::size_t>(index)]; }
    const TXLSToken& Items(int32_t index) const { return items_[static_cast<std::size_t>(index)]; }
    TXLSToken* Last() { return items_.empty() ? nullptr : &items_.back(); }
    // The kind of the last token that is not a run of blanks; 0 when none.
    int32_t LastKindNoSpace() const;
    // True when there is a token that is not a run of blanks.
    bool HasNonSpace() const;
    TXLSToken& Add(std::uint8_t kind);
    void RemoveLast() { items_.pop_back(); }
    void Insert(int32_t index, TXLSToken token) {
        items_.insert(items_.begin() + index, std::move(token));
    }

private:
    std::vector<TXLSToken> items_;
};

class TXLSTokenizer {
public:
    explicit TXLSTokenizer(TXLSErrorManager* errors) : errors_(errors) {}
    void SetText(std::string_view text);
    // True: the file separators ("." and ","); false: the separators last given to SetSeparators.
    void SetStandardSeparators(bool flag) { standard_ = flag; }
    // The display separators used when standard separators are off.
    void SetSeparators(const TFormulaSeparators& separators) { local_ = separators; }
    // Kept between texts; A1 for a new tokenizer.
    void SetReferenceStyle(TXLSRefStyle style) { style_ = style; }
    TXLSRefStyle GetReferenceStyle() const { return style_; }
    // Nothing for a text that is empty or holds only characters 0..32.
    std::unique_ptr<TXLSTokenList> Tokenize();

private:
    enum class TTail { Operator, Unary, ListSep };
    bool Term();
    int TermOnce(TTail& tail);
    bool Constant();
    bool ErrorConstant();
    bool RowRange(bool mustHaveColon);
    bool NumberConst();
    bool StringConst();
    bool ArrayConst();
    bool Operator();
    bool Reference();
    bool Prefix();
    bool CellOrRange();
    bool SingleRef();
    // R1C1 style: an R part, a C part or both, then ":" and a second such reference.
    bool R1C1Range();
    int R1C1Ref();
    int R1C1Part(char32_t letter, std::uint8_t relativeKind, bool rowPart);
    bool Name();
    bool TableRef();
    bool TableItem();
    void Error(int32_t code, std::string_view text = {});

    bool At(std::size_t i, char32_t c) const { return i < t_.size() && t_[i] == c; }
    bool AtEnd() const { return pos_ >= t_.size(); }
    char32_t Cur() const { return pos_ < t_.size() ? t_[pos_] : 0; }
    std::string Utf8(std::size_t from, std::size_t to) const;
    TXLSToken& Add(std::uint8_t kind, std::size_t start, std::size_t end);
    bool IsStop(char32_t c) const;
    const TFormulaSeparators& Seps() const { return standard_ ? file_ : local_; }

    TXLSErrorManager* errors_;
    bool standard_ = true;
    TXLSRefStyle style_ = xrsA1;
    TFormulaSeparators file_ = TFormulaSeparators::File();
    TFormulaSeparators local_ = TFormulaSeparators::File();
    std::u32string t_;
    std::size_t pos_ = 0;
    int32_t depth_ = 0;
    int32_t arrayDepth_ = 0;
    TXLSTokenList* list_ = nullptr;
};

// Characters of names: letters, digits and anything beyond ASCII.
bool IsFormulaNameChar(char32_t c);

}  // namespace qm
