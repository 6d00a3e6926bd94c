#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "excel/model/XLSFormulaTypes.h"

// BIFF8 parsed expressions (with the extra data of array constants) to formula text, and the
// tokens of a shared formula rewritten for one of its cells.
namespace qm {

// Text for a reference the expression holds by index: kind 0 a defined name (nameIndex, 1-based);
// kind 2 the sheet part of a 3-D reference ("Sheet1!") or an external name (index = EXTERNSHEET
// entry, nameIndex); kind 4 a sheet's name by index.
using TBIFFReferenceTextEvent =
    std::function<void(std::string& text, int32_t kind, int32_t index, int32_t nameIndex, int32_t first, int32_t last)>;

namespace BIFF_DecodeFormula {

// The bytes are untrusted: a token that runs past the end, or one that is not known, ends the
// text with "Unknown ptg[XX]". Arrays may start with 0xFF (no extra data) or 0xFE and a 16-bit
// count of extra bytes at the end; plain rgce bytes decode too. baseCol/baseRow place the
// relative tokens (PtgRefN, PtgAreaN) of shared formulas and names. "[ERROR]" when nothing was
// decoded. Raises "Function arguments missing" when a function has fewer operands than it needs.
std::string DecodeFormula(const std::uint8_t* bytes, int32_t size, int32_t sheetIndex, int32_t baseCol,
                          int32_t baseRow, const TBIFFReferenceTextEvent& referenceText,
                          const TFormulaSeparators& separators = TFormulaSeparators::File());

// Turns the relative tokens of a shared formula (SHRFMLA rgce, BIFF8 or, with biff8 false, BIFF5
// layouts) into absolute ones for the cell (col, row), in place. A column that leaves 0..255
// turns the token into PtgRefErr / PtgAreaErr. Raises "Unknown ptg[XX] in Shared Formula" for a
// token it cannot size or one that runs past the end.
void ConvertSharedFormula(bool biff8, std::uint8_t* tokens, int32_t size, int32_t col, int32_t row);

}  // namespace BIFF_DecodeFormula

}  // namespace qm
