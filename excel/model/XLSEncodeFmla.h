#pragma once
#include <cstdint>
#include <vector>

#include "excel/model/XLSFormulaTables.h"
#include "excel/model/XLSTokenizer.h"

// The tokenizer's list to a token array of the model form: operands and operators in reverse
// Polish order, references resolved against the workbook, functions against the function list.
namespace qm {

class TXssManager;

class TXLSFormulaEncoder {
public:
    explicit TXLSFormulaEncoder(TXssManager& manager) : manager_(manager) {}
    // Size of the array stored in `ptgs`; 0 when nothing was produced (`ptgs` is then left alone).
    int32_t Encode(const TXLSTokenList& list, std::vector<std::uint8_t>& ptgs, int32_t sheetIndex, int32_t col,
                   int32_t row);

    const TXLSFormulaTables* Tables = nullptr;  // borrowed; may be absent

private:
    struct TOut {
        std::vector<std::uint8_t> Bytes;
        bool Spaces = false;
        std::uint8_t SpaceCount = 0;
    };
    int32_t NewToken(std::vector<std::uint8_t> bytes);
    void Output(int32_t token);
    void Push(int32_t token);
    void PushClose();
    int32_t Precedence(int32_t token) const;
    bool IsGroup(int32_t token) const;
    std::uint8_t Id(int32_t token) const { return toks_[static_cast<std::size_t>(token)].Bytes[0]; }
    int32_t Innermost() const { return groups_.empty() ? -1 : groups_.back(); }
    int32_t NextKind(int32_t i) const;
    bool Reference(int32_t& i);
    bool Function(int32_t i);
    bool Structured(int32_t& i);
    void Error(int32_t code, std::string_view text = {});

    TXssManager& manager_;
    const TXLSTokenList* list_ = nullptr;
    std::vector<TOut> toks_;
    std::vector<int32_t> ops_, groups_, output_;
    bool pending_ = false;
    int32_t pendingCount_ = 0;
    int32_t sheet_ = -1, col_ = -1, row_ = -1;
    int32_t lastKind_ = 0;
    bool failed_ = false;
};

// The area of a defined name from its tokens. Kinds: 0 not one reference, 1 a cell, 2 an area,
// 3 a BIFF 3-D reference whose sheet range starts at no sheet of the workbook. `area` gets
// sheet, first row, last row, first column, last column (absolute flags kept).
struct TNameArea {
    int32_t Sheet = -1;
    int32_t Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
};
class TExternalNames;
namespace XLSEncodeFmla {
int32_t NameTokensToArea(const TExternalNames* names, const std::uint8_t* ptgs, int32_t size, TNameArea& area);
}

}  // namespace qm
