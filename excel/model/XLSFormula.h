#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/BIFF_DecodeFormula.h"
#include "excel/model/XLSDecodeFmla.h"
#include "excel/model/XLSEncodeFmla.h"
#include "excel/model/XLSFormulaTables.h"
#include "excel/model/XLSTokenizer.h"
#include "foundation/UFormatSettings.h"

// The one entry point through which the workbook converts formulas between text and token
// arrays, with the token walker and the routines that rewrite references in place.
namespace qm {

class TXssManager;
class TXLSCellMMU;

// Handed to the formula evaluator unchanged; the evaluator belongs to the workbook component.
using TXLSUserFunctionEvent = std::function<void()>;

// Holders of the workbook component's calculation; the handler only creates and frees them.
class TXLSCalcChainBuilder {};
class TXLSCalcChain {};
class TXLSFormulaEvaluator {
public:
    TXLSUserFunctionEvent UserFunctionEvent;
};

class TXLSFormulaHandler {
public:
    explicit TXLSFormulaHandler(TXssManager& manager);
    ~TXLSFormulaHandler();

    void SetTables(const TXLSFormulaTables* tables) { tables_ = tables; }
    // The separators of display text: the locale's decimal and list separators, the workbook's
    // array-column separator, rows by the list separator.
    static TFormulaSeparators DisplaySeparators(const TFormatSettings& settings, char arrayColSeparator);

    // Text in the tokenizer's current mode to a token array; 0 for a text of blanks only.
    int32_t EncodeFormula(std::string_view text, std::vector<std::uint8_t>& ptgs, int32_t sheetIndex);
    // Sets the mode first: standard ("." and ",", as files write formulas) or the display
    // separators given by SetDisplaySeparators. The mode stays for later calls.
    int32_t EncodeFormulaAt(std::string_view text, std::vector<std::uint8_t>& ptgs, int32_t sheetIndex, int32_t col,
                            int32_t row, bool standardSeparators);
    void SetDisplaySeparators(const TFormulaSeparators& separators) { tokenizer_.SetSeparators(separators); }
    // How formula texts given to the handler write their references; kept for later calls.
    // Token arrays hold A1 references only: an R1C1 reference is reported as error 4014.
    void SetReferenceStyle(TXLSRefStyle style) { tokenizer_.SetReferenceStyle(style); }
    TXLSRefStyle GetReferenceStyle() const { return tokenizer_.GetReferenceStyle(); }
    // The tokens of a text in the current reference style and separators; nullptr for blanks.
    std::unique_ptr<TXLSTokenList> TokenizeFormula(std::string_view text) {
        tokenizer_.SetText(text);
        return tokenizer_.Tokenize();
    }
    // File text unless display separators are given. Arrays in BIFF form go to the BIFF decoder.
    std::string DecodeFormula(TXLSCellMMU* cells, int32_t sheetIndex, const std::uint8_t* ptgs, int32_t size,
                              bool linkNumbers, const TFormulaSeparators& separators = TFormulaSeparators::File());

    // The sheet and name texts of BIFF tokens (external sheets, names by number), given by the
    // workbook read from an .xls; without it they decode as placeholders.
    TBIFFReferenceTextEvent BiffReferenceText;

    TXLSUserFunctionEvent GetUserFunctionEvent() const { return evaluator_->UserFunctionEvent; }
    void SetUserFunctionEvent(TXLSUserFunctionEvent event) { evaluator_->UserFunctionEvent = std::move(event); }

private:
    TXssManager& manager_;
    TXLSTokenizer tokenizer_;
    TXLSFormulaDecoder decoder_;
    std::unique_ptr<TXLSCalcChainBuilder> calcChainBuilder_;
    std::unique_ptr<TXLSFormulaEvaluator> evaluator_;
    std::unique_ptr<TXLSCalcChain> calcChain_;
    const TXLSFormulaTables* tables_ = nullptr;
};

// Steps through a token array of either form. Arrays that start with 0xFF or 0xFE are walked
// with BIFF8 sizes and end before the extra data; the rest with the model sizes. Raises
// "Illegal ptgs" for id 0 and "Unknown ptgs XX" for a token it cannot size or that runs past the end.
class TXLSIteratePtgs {
public:
    TXLSIteratePtgs(std::uint8_t* ptgs, int32_t size) : p_(ptgs), left_(size < 0 ? 0 : size) {}
    bool Next();
    std::uint8_t* Current() const { return p_ + current_; }
    bool IsBiff() const { return biff_; }

private:
    std::uint8_t* p_;
    int32_t pos_ = 0;
    int32_t left_;
    int32_t current_ = 0;
    bool biff_ = false;
};

namespace XLSFormula {
// Standard separators, no tables: hyperlink targets and the like.
int32_t EncodeFormulaText(TXssManager& manager, std::string_view text, std::vector<std::uint8_t>& ptgs,
                          int32_t sheetIndex);
// Shifts the relative parts of cell and area references; a result off the grid (the BIFF8 grid
// for BIFF tokens) turns the token into its error form.
void OffsetRelativeRefs(std::uint8_t* ptgs, int32_t size, int32_t colOffset, int32_t rowOffset);
// Renumbers 3-D sheet references after `count` sheets were inserted (> 0) or deleted (< 0) at `first`.
void AdjustSheetRefs(std::uint8_t* ptgs, int32_t size, int32_t first, int32_t count);
}  // namespace XLSFormula

}  // namespace qm
