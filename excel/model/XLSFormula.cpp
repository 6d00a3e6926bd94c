/*
 * Converts formulas between text and token arrays and rewrites references inside existing arrays.
 * Text goes through the tokenizer and then the encoder; decoding first swaps an array-child token
 * for its master cell's tokens, then picks the decoder by the array's first byte. The rewriting
 * routines share one walker that sizes the tokens, and they change bytes in place without altering
 * a token's length. The handler keeps one tokenizer across calls, so a mode set by one call still
 * applies to the next.
 */
#include "excel/model/XLSFormula.h"


#include "excel/model/BIFF_DecodeFormula.h"
#include "excel/model/XLSCellMMU.h"
#include "excel/model/XssManager.h"
#include "excel/model/XssUtils.h"
#include "foundation/Exception.h"

namespace qm {

namespace {

using PtgBytes::Hex2;
using PtgBytes::Set16;
using PtgBytes::Set32;
using PtgBytes::U16;
using PtgBytes::U32;


int32_t Encode(TXssManager& manager, TXLSTokenizer& tokenizer, const TXLSFormulaTables* tables,
               std::string_view text, std::vector<std::uint8_t>& ptgs, int32_t sheetIndex, int32_t col, int32_t row) {
    tokenizer.SetText(text);
    const std::unique_ptr<TXLSTokenList> list = tokenizer.Tokenize();
    // Nothing to encode: the result is 0 and the caller's array keeps its old content.
    if (!list) return 0;
    TXLSFormulaEncoder encoder(manager);
    encoder.Tables = tables;
    return encoder.Encode(*list, ptgs, sheetIndex, col, row);
}

// BIFF8 column word and 16-bit row of one corner, shifted where relative; false off the grid.
bool ShiftBiffCorner(std::uint8_t* rowField, std::uint8_t* colField, int32_t c, int32_t r) {
    // The low 14 bits are the column; bit 14 marks it relative and bit 15 marks the row relative.
    // With c = 3, the word 0xC002 becomes 0xC005.
    const std::uint32_t word = U16(colField);
    const int32_t col = static_cast<int32_t>(word & 0x3FFF) + ((word & 0x4000) ? c : 0);
    const int32_t row = static_cast<int32_t>(U16(rowField)) + ((word & 0x8000) ? r : 0);
    // Tested before either field is written, so a corner that leaves the grid keeps its old bytes.
    if (col < 0 || col > 255 || row < 0 || row > 65535) return false;
    Set16(colField, (word & 0xC000) | static_cast<std::uint32_t>(col));
    Set16(rowField, static_cast<std::uint32_t>(row));
    return true;
}

// Model corner: column bit 15 and row bit 31 mark absolute parts.
bool ShiftModelCorner(std::uint8_t* rowField, std::uint8_t* colField, int32_t c, int32_t r) {
    // The flags mean the opposite of the BIFF ones: a set bit stops the shift. The sums are
    // 64-bit, so a large offset cannot overflow before the range test.
    const std::uint32_t word = U16(colField), rowWord = U32(rowField);
    const int64_t col = static_cast<int64_t>(word & 0x7FFF) + ((word & 0x8000) ? 0 : c);
    const int64_t row = static_cast<int64_t>(rowWord & 0x7FFFFFFF) + ((rowWord & 0x80000000u) ? 0 : r);
    if (col < 0 || col > 16383 || row < 0 || row > 1048575) return false;
    Set16(colField, (word & 0x8000) | static_cast<std::uint32_t>(col));
    Set32(rowField, (rowWord & 0x80000000u) | static_cast<std::uint32_t>(row));
    return true;
}

}  // namespace

TXLSFormulaHandler::TXLSFormulaHandler(TXssManager& manager)
    : manager_(manager),
      tokenizer_(manager.Errors),
      decoder_(manager),
      calcChainBuilder_(std::make_unique<TXLSCalcChainBuilder>()),
      evaluator_(std::make_unique<TXLSFormulaEvaluator>()),
      calcChain_(std::make_unique<TXLSCalcChain>()) {}

TXLSFormulaHandler::~TXLSFormulaHandler() = default;

TFormulaSeparators TXLSFormulaHandler::DisplaySeparators(const TFormatSettings& settings, char arrayColSeparator) {
    return {settings.DecimalSeparator, settings.ListSeparator, arrayColSeparator, settings.ListSeparator};
}

int32_t TXLSFormulaHandler::EncodeFormula(std::string_view text, std::vector<std::uint8_t>& ptgs, int32_t sheetIndex) {
    // No host cell is known here, hence -1 for column and row; the tokenizer mode stays as last
    // set.
    return Encode(manager_, tokenizer_, tables_, text, ptgs, sheetIndex, -1, -1);
}

int32_t TXLSFormulaHandler::EncodeFormulaAt(std::string_view text, std::vector<std::uint8_t>& ptgs, int32_t sheetIndex,
                                            int32_t col, int32_t row, bool standardSeparators) {
    tokenizer_.SetStandardSeparators(standardSeparators);
    return Encode(manager_, tokenizer_, tables_, text, ptgs, sheetIndex, col, row);
}

std::string TXLSFormulaHandler::DecodeFormula(TXLSCellMMU* cells, int32_t sheetIndex, const std::uint8_t* ptgs,
                                              int32_t size, bool linkNumbers, const TFormulaSeparators& separators) {
    // Declared outside the block because ptgs may point into it until decoding ends.
    std::vector<std::uint8_t> master;
    // An array child is seven bytes: the id, a 16-bit column and a 32-bit row of the master cell.
    // If that cell is missing or has no compiled formula, the child token itself goes on to the
    // decoder.
    if (ptgs != nullptr && size >= 7 && ptgs[0] == xptgArrayChild97 && cells != nullptr) {
        TXLSCellItem item;
        if (cells->FindCell(static_cast<int32_t>(U16(ptgs + 1)), static_cast<int32_t>(U32(ptgs + 3)), item) &&
            TXLSCellMMU::IsFormulaCompiled(item)) {
            int32_t masterSize = 0;
            const std::uint8_t* p = TXLSCellMMU::GetFormulaPtgs(item, masterSize);
            master.assign(p, p + masterSize);
            ptgs = master.data();
            size = masterSize;
        }
    }
    // Tested after the swap, so a master formula held in BIFF form also reaches the BIFF decoder.
    if (ptgs != nullptr && size > 0 && (ptgs[0] == xptgBiff || ptgs[0] == xptgBiffExtra)) {
        return BIFF_DecodeFormula::DecodeFormula(ptgs, size, sheetIndex, 0, 0, BiffReferenceText, separators);
    }
    decoder_.Tables = tables_;
    return decoder_.Decode(cells, sheetIndex, ptgs, size, linkNumbers, separators);
}

// Sizes the token at the current position and steps past it before returning. Callers may
// therefore overwrite the id of the current token without disturbing the walk, as long as its
// length stays the same.
bool TXLSIteratePtgs::Next() {
    if (left_ <= 0) return false;
    current_ = pos_;
    const std::uint8_t* t = p_ + pos_;
    const std::uint8_t id = t[0];
    auto fail = [&]() -> bool { throw Exception("Unknown ptgs " + Hex2(id)); };
    auto need = [&](int32_t n) {
        if (n > left_) fail();
    };
    // Only the first byte can select BIFF form. The marker is itself returned as a step, with
    // IsBiff() already true.
    if (pos_ == 0 && (id == xptgBiff || id == xptgBiffExtra)) {
        biff_ = true;
        if (id == xptgBiff) {
            ++pos_;
            --left_;
            return true;
        }
        need(3);
        const int32_t extra = static_cast<int32_t>(U16(t + 1));
        if (extra + 3 > left_) fail();
        pos_ += 3;
        // The extra data is taken off the remaining length, not skipped over: with 20 bytes and
        // extra = 5, 12 are left to walk and the last 5 are not visited.
        left_ -= extra + 3;
        return true;
    }
    if (id == 0x00) throw Exception("Illegal ptgs");
    const std::uint8_t folded = XssUtils::FoldPtgClass(id);
    int32_t size = -1;
    if (biff_) {
        if (id >= 0x80) fail();
        switch (folded) {
            case 0x0F: size = 1; break;
            case 0x17:
                need(3);
                // Bit 0 of the flag byte means two bytes per character, so 5 wide characters take
                // 3 + 10 = 13 bytes.
                size = 3 + static_cast<int32_t>(t[1]) * ((t[2] & 0x01) ? 2 : 1);
                break;
            case 0x18: {
                need(2);
                switch (t[1]) {
                    case 1: case 2: case 3: case 6: case 7: case 12: case 13: case 14: case 15: case 16: case 29:
                        size = 6;
                        break;
                    case 10: case 11: size = 15; break;
                    default: fail();
                }
                break;
            }
            case 0x19:
                need(4);
                // With bit 2 set, a jump table of count + 1 two-byte entries follows the 4-byte
                // head: a count of 3 gives 12 bytes.
                size = (t[1] & 0x04) ? 6 + 2 * static_cast<int32_t>(U16(t + 2)) : 4;
                break;
            case 0x24: size = 5; break;
            case 0x25: size = 9; break;
            case 0x26: case 0x27: case 0x28: size = 7; break;
            case 0x29: case 0x2E: case 0x2F: size = 3; break;
            default: size = PtgSizes[folded]; break;
        }
    } else {
        switch (id) {
            case xptgRef: case xptgRefErr: size = 7; break;
            case xptgArea: case xptgAreaErr: size = 13; break;
            case xptgStr:
                need(3);
                // Model strings have a 16-bit count of two-byte units, so 4 units take 11 bytes.
                size = 3 + 2 * static_cast<int32_t>(U16(t + 1));
                break;
            case xptgUserFunc:
                need(4);
                size = 4 + 2 * static_cast<int32_t>(U16(t + 2));
                break;
            case xptgArrayChild97: size = 7; break;
            case xptgBiff: case xptgBiffExtra: fail(); break;
            default: size = PtgSizes[id]; break;
        }
    }
    // Rejecting sizes below 1 also guarantees that each step moves forward.
    if (size < 1) fail();
    need(size);
    pos_ += size;
    left_ -= size;
    return true;
}

namespace XLSFormula {

int32_t EncodeFormulaText(TXssManager& manager, std::string_view text, std::vector<std::uint8_t>& ptgs,
                          int32_t sheetIndex) {
    // A fresh tokenizer keeps this call independent of any separators or reference style set on a
    // handler.
    TXLSTokenizer tokenizer(manager.Errors);
    return Encode(manager, tokenizer, nullptr, text, ptgs, sheetIndex, -1, -1);
}

void OffsetRelativeRefs(std::uint8_t* ptgs, int32_t size, int32_t colOffset, int32_t rowOffset) {
    TXLSIteratePtgs walker(ptgs, size);
    while (walker.Next()) {
        std::uint8_t* t = walker.Current();
        const std::uint8_t id = t[0];
        if (walker.IsBiff()) {
            const std::uint8_t folded = XssUtils::FoldPtgClass(id);
            if (folded == PtgRef) {
                // Adding 6 to the id gives the error token of the same class and length: 0x44
                // becomes 0x4A.
                if (!ShiftBiffCorner(t + 1, t + 3, colOffset, rowOffset)) t[0] = static_cast<std::uint8_t>(id + 6);
            } else if (folded == PtgArea) {
                // An area stores both rows first, then both columns, so the first corner is at
                // offsets 1 and 5 and the second at 3 and 7. One corner off the grid is enough to
                // make the whole area an error.
                const bool a = ShiftBiffCorner(t + 1, t + 5, colOffset, rowOffset);
                const bool b = ShiftBiffCorner(t + 3, t + 7, colOffset, rowOffset);
                if (!(a && b)) t[0] = static_cast<std::uint8_t>(id + 6);
            }
        } else if (id == xptgRef) {
            if (!ShiftModelCorner(t + 1, t + 5, colOffset, rowOffset)) t[0] = xptgRefErr;
        } else if (id == xptgArea) {
            // Same order as in BIFF but with 4-byte rows, which puts the columns at 9 and 11.
            const bool a = ShiftModelCorner(t + 1, t + 9, colOffset, rowOffset);
            const bool b = ShiftModelCorner(t + 5, t + 11, colOffset, rowOffset);
            if (!(a && b)) t[0] = xptgAreaErr;
        }
    }
}

void AdjustSheetRefs(std::uint8_t* ptgs, int32_t size, int32_t first, int32_t count) {
    // -1: the sheet was deleted.
    auto map = [&](int32_t x) {
        if (x < first) return x;
        // With first = 2 and count = -2, sheets 2 and 3 give -1, sheet 4 becomes 2 and sheet 1
        // stays.
        if (count <= 0 && x < first - count) return -1;
        return x + count;
    };
    TXLSIteratePtgs walker(ptgs, size);
    while (walker.Next()) {
        if (walker.IsBiff()) continue;
        std::uint8_t* t = walker.Current();
        const std::uint8_t id = t[0];
        if (id == xptgRef3d || id == xptgArea3d) {
            // The sheet byte follows the plain reference layout: 7 bytes for a cell, 13 for an
            // area.
            const int32_t at = id == xptgRef3d ? 7 : 13;
            const int32_t x = map(t[at]);
            if (x < 0) {
                t[0] = id == xptgRef3d ? xptgRefErr3d : xptgAreaErr3d;
                t[at] = errRef;
            } else {
                t[at] = static_cast<std::uint8_t>(x);
            }
        } else if (id == xptgRef3dSpan || id == xptgArea3dSpan) {
            const int32_t at = id == xptgRef3dSpan ? 7 : 13;
            const int32_t a = map(t[at]), b = map(t[at + 1]);
            // The span is lost only when both ends were deleted; sheets inserted inside it widen
            // it, so 1 to 3 becomes 1 to 5 after two are inserted at 2.
            if (a < 0 && b < 0) {
                t[0] = id == xptgRef3dSpan ? xptgRefErr3dSpan : xptgAreaErr3dSpan;
                t[at] = t[at + 1] = errRef;
            } else {
                // One bound deleted: the span shrinks to the sheets that are left (a deleted first
                // sheet gives way to the sheet that followed the deleted ones, now at `first`).
                t[at] = static_cast<std::uint8_t>(a < 0 ? first : a);
                // A deleted last sheet gives way to the one before the deleted range: deleting
                // sheets 3 and 4 turns the span 1 to 3 into 1 to 2.
                t[at + 1] = static_cast<std::uint8_t>(b < 0 ? first - 1 : b);
            }
        }
    }
}

}  // namespace XLSFormula

}  // namespace qm
