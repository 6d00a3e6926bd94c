#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSFormulaTables.h"
#include "excel/model/XLSFormulaTypes.h"

// A token array of the model form back to formula text, without the leading "=".
namespace qm {

class TXssManager;
class TXLSCellMMU;

class TXLSFormulaDecoder {
public:
    explicit TXLSFormulaDecoder(TXssManager& manager) : manager_(manager) {}
    // Raises "Illegal ptgs 00", "Unknown Ptg "XX"" (also for a token cut short), "Out of decode
    // stack", "Empty decode stack", "Unknown function id "N"" and "Decode formula with ACells =
    // Nil". "???" when the array leaves nothing. linkNumbers writes external workbooks as [1].
    std::string Decode(TXLSCellMMU* cells, int32_t sheetIndex, const std::uint8_t* ptgs, int32_t size,
                       bool linkNumbers, const TFormulaSeparators& separators = TFormulaSeparators::File());

    const TXLSFormulaTables* Tables = nullptr;  // borrowed; may be absent

private:
    void Run(const std::uint8_t* p, int32_t size);
    void Push(std::string text);
    std::string& Top();
    void Combine(std::string_view op);
    void CombineN(std::string name, int32_t count, char open, char close);
    std::string SheetName(int32_t index) const;
    std::string ExternalPrefix(int32_t link, const std::string& first, const std::string& last, bool span) const;
    std::string ChildText(int32_t col, int32_t row);

    TXssManager& manager_;
    TXLSCellMMU* cells_ = nullptr;
    int32_t sheet_ = -1;
    bool linkNumbers_ = false;
    TFormulaSeparators seps_;
    std::vector<std::string> stack_;
    int32_t depth_ = 0;
};

// The name of a sheet as formula text writes it before "!": quoted, quotes doubled, unless it
// reads back as a plain name.
std::string FormulaSheetName(std::string_view name);

namespace XLSDecodeFmla {
std::string DecodeFormulaText(TXssManager& manager, TXLSCellMMU* cells, int32_t sheetIndex, const std::uint8_t* ptgs,
                              int32_t size);
}

}  // namespace qm
