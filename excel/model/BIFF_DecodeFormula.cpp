/*
 * Turns the token bytes of a BIFF8 formula into text, and rewrites a shared formula's relative
 * cell tokens for one cell. DecodeFormula runs a TDecoder over the tokens from left to right:
 * operands push text on a stack, operators and functions replace their operands with the combined
 * text, and the top of the stack is the result. ConvertSharedFormula works in place on BIFF8 or
 * BIFF5 tokens and leaves ordinary cell and area tokens, which need no base cell. Both walk by
 * token size, so one wrong size puts the tokens after it out of step.
 */
#include "excel/model/BIFF_DecodeFormula.h"

#include <cstring>
#include <vector>

#include "excel/model/XssUtils.h"
#include "foundation/Exception.h"

namespace qm::BIFF_DecodeFormula {

namespace {

using PtgBytes::Hex2;
using PtgBytes::U16;

// Pushed when an operator finds too few operands, so that damaged input still gives text.
constexpr std::string_view kValMissing = "<Val missing>";

std::string_view BiffErrorText(std::uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        default: return "#???";
    }
}

// Doubles inner quotes, as formula syntax asks: a"b comes out as "a""b".
std::string QuoteString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

// The value can start at any byte offset, so it is copied; reading through a double pointer would
// break alignment and aliasing rules.
double F64(const std::uint8_t* p) {
    double value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// A cell of a BIFF8 token: "$" before the parts whose relative bit (14 column, 15 row) is clear.
std::string CellText(int32_t col, int32_t row, std::uint16_t colWord) {
    return XssUtils::ColRowToRefStrAbs(col, row, (colWord & 0x4000) == 0, (colWord & 0x8000) == 0);
}

// One decoder serves one formula, as nothing resets its position or stack. It keeps the caller's
// byte pointer and references, so these must outlive it.
class TDecoder {
public:
    TDecoder(const std::uint8_t* bytes, int32_t size, int32_t sheetIndex, int32_t baseCol, int32_t baseRow,
             const TBIFFReferenceTextEvent& referenceText, const TFormulaSeparators& separators)
        : p_(bytes),
          end_(size < 0 ? 0 : size),
          extra_(-1),
          sheetIndex_(sheetIndex),
          baseCol_(baseCol),
          baseRow_(baseRow),
          refText_(referenceText),
          seps_(separators) {}

    // The last text pushed is the result, so a marker from Unknown hides whatever was built before
    // it. No text at all gives "[ERROR]".
    std::string Run() {
        while (pos_ < end_) {
            if (!Step()) break;
        }
        return stack_.empty() ? std::string("[ERROR]") : stack_.back();
    }

private:
    // The count includes the id byte, as pos_ still stands on it. Token 0xFE lowers end_, which
    // keeps later tokens from reading into the array data.
    bool Has(int32_t count) const { return pos_ + count <= end_; }

    // Ends decoding with the marker of the token at the position.
    bool Unknown(std::uint8_t id) {
        stack_.push_back("Unknown ptg[" + Hex2(id) + "]");
        return false;
    }

    void Push(std::string text) { stack_.push_back(std::move(text)); }

    // The right operand is on top: "1", "2" and "+" leave "1+2". No parentheses are added for
    // precedence; token 0x15 brings those the formula had, as in (1+2)*3.
    void Combine(std::string_view op) {
        if (stack_.size() < 2) {
            Push(std::string(kValMissing));
            return;
        }
        std::string top = std::move(stack_.back());
        stack_.pop_back();
        stack_.back() += op;
        stack_.back() += top;
    }

    // Wraps the top; an empty stack gets the missing-value text instead.
    void Wrap(std::string_view before, std::string_view after) {
        if (stack_.empty()) {
            Push(std::string(kValMissing));
            return;
        }
        stack_.back() = std::string(before) + stack_.back() + std::string(after);
    }

    // Takes the top count texts, deepest first, as arguments: A1 and B2 with SUM and 2 leave
    // SUM(A1,B2) if the list separator is a comma. Unlike the operators, it throws on a short
    // stack, and the exception leaves DecodeFormula.
    void Function(std::string name, int32_t count) {
        if (count < 1) {
            Push(name + "()");
            return;
        }
        if (stack_.size() < static_cast<std::size_t>(count)) throw Exception("Function arguments missing");
        std::string text = std::move(name);
        text += '(';
        const std::size_t first = stack_.size() - static_cast<std::size_t>(count);
        for (std::size_t i = first; i < stack_.size(); ++i) {
            if (i > first) text += seps_.List;
            text += stack_[i];
        }
        text += ')';
        stack_.resize(first);
        Push(std::move(text));
    }

    // Asks the caller's callback for the text, with -1 for an index that does not apply. Without a
    // callback the text is empty, so cases that want a placeholder test refText_ first.
    std::string RefText(int32_t kind, int32_t index, int32_t nameIndex) {
        std::string text;
        if (refText_) refText_(text, kind, index, nameIndex, -1, -1);
        return text;
    }

    // A relative corner of PtgRefN / PtgAreaN; false when it leaves the BIFF8 grid.
    bool RelativeCell(std::uint16_t rowField, std::uint16_t colWord, int32_t& col, int32_t& row) const {
        // The column offset is a signed byte and does not wrap, while the row wraps at 65536: from
        // column 1 the byte 0xFE gives -1 and fails, from row 5 the field 0xFFFE gives 3.
        col = (colWord & 0x4000) ? baseCol_ + static_cast<std::int8_t>(colWord & 0xFF) : (colWord & 0xFF);
        row = (colWord & 0x8000) ? ((baseRow_ + rowField) & 0xFFFF) : rowField;
        return col >= 0 && col <= 255;
    }

    // Prints the next array constant from the data behind the tokens. An empty result means that
    // the data is absent or cut short; a complete array has at least its braces, so the caller can
    // tell them apart.
    std::string ArrayText() {
        // Columns - 1 (8 bits), rows - 1 (16 bits), then the values row after row.
        if (extra_ < 0 || extra_ + 3 > extraEnd_) return {};
        const int32_t cols = p_[extra_] + 1;
        const int32_t rows = U16(p_ + extra_ + 1) + 1;
        int32_t at = extra_ + 3;
        std::string text = "{";
        for (int32_t r = 0; r < rows; ++r) {
            if (r > 0) text += seps_.ArrayRow;
            for (int32_t c = 0; c < cols; ++c) {
                if (c > 0) text += seps_.ArrayCol;
                if (at + 1 > extraEnd_) return {};
                const std::uint8_t kind = p_[at];
                if (kind == 0x02) {
                    if (at + 4 > extraEnd_) return {};
                    const int32_t count = U16(p_ + at + 1);
                    const bool wide = (p_[at + 3] & 0x01) != 0;
                    // The count is in characters: 5 wide ones take 10 bytes, 14 with the element's
                    // 4-byte head.
                    const int32_t bytes = wide ? 2 * count : count;
                    if (at + 4 + bytes > extraEnd_) return {};
                    text += QuoteString(Utf16BytesToUtf8(p_ + at + 4, static_cast<std::size_t>(count), wide));
                    at += 4 + bytes;
                    continue;
                }
                // Elements other than strings take 9 bytes, the kind and 8 for the value, even
                // when empty or when one value byte is used.
                if (at + 9 > extraEnd_) return {};
                switch (kind) {
                    case 0x00: break;
                    case 0x01: text += FormulaNumberText(F64(p_ + at + 1), seps_.Decimal); break;
                    case 0x04: text += p_[at + 1] != 0 ? "TRUE" : "FALSE"; break;
                    case 0x10: text += BiffErrorText(p_[at + 1]); break;
                    default: return "Bad element ID#" + std::to_string(kind) + " in array";
                }
                at += 9;
            }
        }
        // The next constant's values start here. Token 0x20 is not read for an offset, so the data
        // must lie in the order of the tokens.
        extra_ = at;
        return text + "}";
    }

    // Decodes the token at pos_ and moves past it; false ends the walk. Cases with operands check
    // the length before reading them, and a token that does not fit ends in its marker.
    bool Step() {
        const std::uint8_t id = p_[pos_];
        const std::uint8_t folded = XssUtils::FoldPtgClass(id);
        // Indexed by the token id less 0x03, so the order is fixed: 0x08 gives "&" and 0x0B gives
        // "=".
        static constexpr std::string_view kOps[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
        if (folded >= 0x03 && folded <= 0x0E) {
            Combine(kOps[folded - 0x03]);
            ++pos_;
            return true;
        }
        switch (folded) {
            // A zero byte ends the walk without a marker; the text built so far stands.
            case 0x00: return false;
            case 0x10: Combine(std::string(1, seps_.List)); ++pos_; return true;
            case 0x11: Combine(":"); ++pos_; return true;
            case 0x12: Wrap("+", ""); ++pos_; return true;
            case 0x13: Wrap("-", ""); ++pos_; return true;
            case 0x14: Wrap("", "%"); ++pos_; return true;
            case 0x15: Wrap("(", ")"); ++pos_; return true;
            // A left-out argument is pushed as empty text so that it still counts as an operand,
            // as in IF(A1,,2).
            case 0x16: Push(""); ++pos_; return true;
            case 0x17: {
                if (!Has(3)) return Unknown(id);
                const int32_t count = p_[pos_ + 1];
                const bool wide = (p_[pos_ + 2] & 0x01) != 0;
                // The full size is known only after the length byte and the wide flag, hence the
                // second check: 4 wide characters make 3 + 8 = 11 bytes.
                const int32_t size = 3 + (wide ? 2 * count : count);
                if (!Has(size)) return Unknown(id);
                Push(QuoteString(Utf16BytesToUtf8(p_ + pos_ + 3, static_cast<std::size_t>(count), wide)));
                pos_ += size;
                return true;
            }
            case 0x18: {
                if (!Has(2)) return Unknown(id);
                const std::uint8_t eptg = p_[pos_ + 1];
                // Subtypes 6 and 7 push the callback's text and the other listed ones are stepped
                // over without text. An unlisted one keeps the size 2, which is what makes it
                // leave a marker below, and decoding goes on.
                int32_t size = 2;
                switch (eptg) {
                    case 1: case 2: case 3: case 12: case 13: case 14: case 15: case 16: case 29: size = 6; break;
                    case 10: case 11: size = 15; break;
                    case 6: case 7: size = 6; break;
                    default: break;
                }
                if (!Has(size)) return Unknown(id);
                if (eptg == 6 || eptg == 7) Push(RefText(4, sheetIndex_, -1));
                else if (size == 2) Push("Unknown eptg[" + Hex2(eptg) + "]");
                pos_ += size;
                return true;
            }
            case 0x19: {
                if (!Has(4)) return Unknown(id);
                const std::uint8_t flags = p_[pos_ + 1];
                int32_t size = 4;
                // Flag 0x04 brings a jump table of count + 1 words after the 4-byte head, so a
                // count of 3 gives 12 bytes to skip. Flag 0x10 is the short form of a SUM with one
                // argument.
                if (flags & 0x04) size = 6 + 2 * U16(p_ + pos_ + 2);
                else if (flags & 0x10) Function("SUM", 1);
                if (!Has(size)) return Unknown(id);
                pos_ += size;
                return true;
            }
            case 0x1C:
                if (!Has(2)) return Unknown(id);
                Push(std::string(BiffErrorText(p_[pos_ + 1])));
                pos_ += 2;
                return true;
            case 0x1D:
                if (!Has(2)) return Unknown(id);
                Push(p_[pos_ + 1] != 0 ? "TRUE" : "FALSE");
                pos_ += 2;
                return true;
            case 0x1E:
                if (!Has(3)) return Unknown(id);
                Push(std::to_string(U16(p_ + pos_ + 1)));
                pos_ += 3;
                return true;
            case 0x1F:
                if (!Has(9)) return Unknown(id);
                Push(FormulaNumberText(F64(p_ + pos_ + 1), seps_.Decimal));
                pos_ += 9;
                return true;
            case 0x20: {
                if (!Has(8)) return Unknown(id);
                // The token's own 7 operand bytes are skipped; the values come from the data set
                // apart by 0xFE, which must have come earlier.
                std::string text = ArrayText();
                if (text.empty()) return Unknown(id);
                Push(std::move(text));
                pos_ += 8;
                return true;
            }
            case 0x21: {
                if (!Has(3)) return Unknown(id);
                const int32_t number = U16(p_ + pos_ + 1);
                if (number >= BiffFunctionCount) return Unknown(id);
                // This token carries no argument count, so the table's MinArgs serves as the fixed
                // number.
                const TExcelFunctions& f = ExcelFunctions[number];
                Function(f.Name, f.MinArgs);
                pos_ += 3;
                return true;
            }
            case 0x22: {
                if (!Has(4)) return Unknown(id);
                // The top bit of the count and of the number is no part of the value: 0x83 means 3
                // arguments.
                int32_t count = p_[pos_ + 1] & 0x7F;
                const int32_t number = U16(p_ + pos_ + 2) & 0x7FFF;
                if (number >= BiffFunctionCount) return Unknown(id);
                std::string name = ExcelFunctions[number].Name;
                if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
                    // A call by name (add-ins, macro functions): the name is the first operand.
                    if (count < 1 || stack_.size() < static_cast<std::size_t>(count)) {
                        throw Exception("Function arguments missing");
                    }
                    // The count includes the name, which lies deepest: F, 1, 2 with a count of 3
                    // gives F(1,2).
                    const std::size_t at = stack_.size() - static_cast<std::size_t>(count);
                    name = std::move(stack_[at]);
                    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(at));
                    --count;
                }
                Function(std::move(name), count);
                pos_ += 4;
                return true;
            }
            case 0x23:
                if (!Has(5)) return Unknown(id);
                Push(refText_ ? RefText(0, -1, U16(p_ + pos_ + 1)) : std::string("[EXTERNNAME]"));
                pos_ += 5;
                return true;
            case 0x24:
                if (!Has(5)) return Unknown(id);
                Push(CellText(U16(p_ + pos_ + 3) & 0x3FFF, U16(p_ + pos_ + 1), U16(p_ + pos_ + 3)));
                pos_ += 5;
                return true;
            case 0x25:
                if (!Has(9)) return Unknown(id);
                Push(AreaText(p_ + pos_ + 1));
                pos_ += 9;
                return true;
            case 0x26:
            case 0x27:
                // PtgMemArea / PtgMemErr: the sub-expression that follows is decoded as it stands.
                if (!Has(7)) return Unknown(id);
                pos_ += 7;
                return true;
            case 0x29:
                if (!Has(3)) return Unknown(id);
                pos_ += 3;
                return true;
            case 0x2A:
                if (!Has(5)) return Unknown(id);
                Push("#REF!");
                pos_ += 5;
                return true;
            case 0x2B:
                if (!Has(9)) return Unknown(id);
                Push("#REF!");
                pos_ += 9;
                return true;
            case 0x2C: {
                if (!Has(5)) return Unknown(id);
                const std::uint16_t colWord = U16(p_ + pos_ + 3);
                int32_t col = 0, row = 0;
                // A cell off the grid becomes #REF! but still fills its operand slot, so the
                // operators after it find what they need.
                Push(RelativeCell(U16(p_ + pos_ + 1), colWord, col, row) ? CellText(col, row, colWord)
                                                                          : std::string("#REF!"));
                pos_ += 5;
                return true;
            }
            case 0x2D: {
                if (!Has(9)) return Unknown(id);
                const std::uint8_t* q = p_ + pos_ + 1;
                const std::uint16_t colWord1 = U16(q + 4), colWord2 = U16(q + 6);
                int32_t col1 = 0, row1 = 0, col2 = 0, row2 = 0;
                const bool ok = RelativeCell(U16(q), colWord1, col1, row1) & RelativeCell(U16(q + 2), colWord2, col2, row2);
                Push(ok ? CellText(col1, row1, colWord1) + ":" + CellText(col2, row2, colWord2) : std::string("#REF!"));
                pos_ += 9;
                return true;
            }
            case 0x39:
                if (!Has(7)) return Unknown(id);
                Push(refText_ ? RefText(2, U16(p_ + pos_ + 1), U16(p_ + pos_ + 3)) : std::string("[EXTERNNAME X]"));
                pos_ += 7;
                return true;
            case 0x3A:
            case 0x3C: {
                if (!Has(7)) return Unknown(id);
                // The sheet text and the cell text are joined as they are, so the callback has to
                // supply the "!" itself.
                std::string text = refText_ ? RefText(2, U16(p_ + pos_ + 1), -1) : std::string("[ExternSheet]");
                // A reference that became invalid keeps its sheet: Sheet1!#REF!.
                text += folded == 0x3C ? std::string("#REF!")
                                       : CellText(U16(p_ + pos_ + 5) & 0x3FFF, U16(p_ + pos_ + 3), U16(p_ + pos_ + 5));
                Push(std::move(text));
                pos_ += 7;
                return true;
            }
            case 0x3B:
            case 0x3D: {
                if (!Has(11)) return Unknown(id);
                std::string text = refText_ ? RefText(2, U16(p_ + pos_ + 1), -1) : std::string("[ExternSheet]");
                text += folded == 0x3D ? std::string("#REF!") : AreaText(p_ + pos_ + 3);
                Push(std::move(text));
                pos_ += 11;
                return true;
            }
            case 0xFE: {
                if (!Has(3)) return Unknown(id);
                // The word says how many bytes at the end hold array values. With 20 bytes in all,
                // this token first and a word of 8, the tokens end at 12 and the array data runs
                // from 12 to 20.
                const int32_t extra = U16(p_ + pos_ + 1);
                if (extra > end_ - pos_ - 3) return Unknown(id);
                extraEnd_ = end_;
                end_ -= extra;
                extra_ = end_;
                pos_ += 3;
                return true;
            }
            case 0xFF: ++pos_; return true;
            default: return Unknown(id);
        }
    }

    // Rows at q[0] and q[2], column words at q[4] and q[6].
    std::string AreaText(const std::uint8_t* q) const {
        const std::uint16_t colWord1 = U16(q + 4), colWord2 = U16(q + 6);
        return CellText(colWord1 & 0x3FFF, U16(q), colWord1) + ":" + CellText(colWord2 & 0x3FFF, U16(q + 2), colWord2);
    }

    const std::uint8_t* p_;
    int32_t end_;
    int32_t pos_ = 0;
    // The next unread array data, or -1 until token 0xFE has been decoded.
    int32_t extra_;
    int32_t extraEnd_ = 0;
    int32_t sheetIndex_;
    // The cell that tokens 0x2C and 0x2D count from; the other references do not use it.
    int32_t baseCol_;
    int32_t baseRow_;
    const TBIFFReferenceTextEvent& refText_;
    const TFormulaSeparators& seps_;
    // Texts not yet taken by an operator or function.
    std::vector<std::string> stack_;
};

// Throws where the decoder would print a marker, since the walk cannot go on past a token of
// unknown size.
[[noreturn]] void SharedFormulaError(std::uint8_t id) {
    throw Exception("Unknown ptg[" + Hex2(id) + "] in Shared Formula");
}

// BIFF8: column word (bit 14 column relative, bit 15 row relative), 16-bit row.
// Returns false when the column leaves 0..255.
bool ConvertCorner8(std::uint8_t* rowField, std::uint8_t* colField, int32_t col, int32_t row) {
    // For column 3 and row 10, the row field 0xFFFF and the column word 0xC0FF both mean one back
    // and become 9 and 0xC002. The flags are kept, so the cell still prints without "$".
    const std::uint16_t word = U16(colField);
    const std::uint16_t rowValue = U16(rowField);
    const int32_t newCol = (word & 0x4000) ? col + static_cast<std::int8_t>(word & 0xFF) : (word & 0xFF);
    const std::uint16_t newRow = (word & 0x8000) ? static_cast<std::uint16_t>(row + rowValue) : rowValue;
    rowField[0] = static_cast<std::uint8_t>(newRow);
    rowField[1] = static_cast<std::uint8_t>(newRow >> 8);
    // The row is already rewritten here, but false makes the caller store an error token, whose
    // operands the decoder does not print.
    if (newCol < 0 || newCol > 255) return false;
    const std::uint16_t newWord = static_cast<std::uint16_t>((word & 0xC000) | newCol);
    colField[0] = static_cast<std::uint8_t>(newWord);
    colField[1] = static_cast<std::uint8_t>(newWord >> 8);
    return true;
}

// BIFF5: row word with the relative flags in bits 14 and 15 and a 14-bit row, 8-bit column.
bool ConvertCorner5(std::uint8_t* rowField, std::uint8_t* colField, int32_t col, int32_t row) {
    // For row 10 the word 0xFFFF holds the offset 0x3FFF, which is -1, and becomes 0xC009. The
    // mask on the new row keeps it clear of the two flag bits.
    const std::uint16_t word = U16(rowField);
    int32_t newRow = word & 0x3FFF;
    if (word & 0x8000) {
        // A 14-bit signed offset.
        const int32_t offset = (newRow & 0x2000) ? newRow - 0x4000 : newRow;
        newRow = (row + offset) & 0x3FFF;
    }
    const int32_t newCol = (word & 0x4000) ? col + static_cast<std::int8_t>(colField[0]) : colField[0];
    const std::uint16_t newWord = static_cast<std::uint16_t>((word & 0xC000) | newRow);
    rowField[0] = static_cast<std::uint8_t>(newWord);
    rowField[1] = static_cast<std::uint8_t>(newWord >> 8);
    if (newCol < 0 || newCol > 255) return false;
    colField[0] = static_cast<std::uint8_t>(newCol);
    return true;
}

}  // namespace

// Null bytes count as an empty formula. An unreadable token gives marker text, but a function with
// too few operands throws Exception.
std::string DecodeFormula(const std::uint8_t* bytes, int32_t size, int32_t sheetIndex, int32_t baseCol,
                          int32_t baseRow, const TBIFFReferenceTextEvent& referenceText,
                          const TFormulaSeparators& separators) {
    if (bytes == nullptr) size = 0;
    TDecoder decoder(bytes, size, sheetIndex, baseCol, baseRow, referenceText, separators);
    return decoder.Run();
}

// The buffer is changed in place and keeps its length, so a caller that needs the shared formula
// for further cells must pass a copy each time. On an exception the tokens before the bad one are
// already changed.
void ConvertSharedFormula(bool biff8, std::uint8_t* tokens, int32_t size, int32_t col, int32_t row) {
    int32_t pos = 0;
    while (pos < size) {
        const std::uint8_t id = tokens[pos];
        const std::uint8_t folded = XssUtils::FoldPtgClass(id);
        const int32_t left = size - pos;
        // Returns the count it has checked, so that a step can be checked and set at once.
        auto need = [&](int32_t count) {
            if (count > left) SharedFormulaError(id);
            return count;
        };
        int32_t step = 0;
        if (folded >= 0x03 && folded <= 0x16) {
            step = 1;
        } else {
            switch (folded) {
                case 0x17:
                    // The head must fit before the length byte is read. BIFF5 text has no flag
                    // byte and one byte per character, so 4 characters take 6 bytes there.
                    need(biff8 ? 3 : 2);
                    step = biff8 ? 3 + (tokens[pos + 2] & 0x01 ? 2 : 1) * tokens[pos + 1] : 2 + tokens[pos + 1];
                    break;
                case 0x19:
                    need(4);
                    step = (tokens[pos + 1] & 0x04) ? 6 + 2 * U16(tokens + pos + 2) : 4;
                    break;
                case 0x1C: case 0x1D: step = 2; break;
                case 0x1E: case 0x21: case 0x38: step = 3; break;
                case 0x20: step = 8; break;
                case 0x02: step = 5; break;
                case 0x23: step = biff8 ? 5 : 15; break;
                case 0x22: step = 4; break;
                case 0x24: case 0x2A: step = biff8 ? 5 : 4; break;
                case 0x1F: step = 9; break;
                case 0x25: case 0x2B: step = biff8 ? 9 : 7; break;
                // The memory tokens are stepped over; their sub-expressions follow as ordinary tokens.
                case 0x26: case 0x27: case 0x28: step = biff8 ? 7 : 5; break;
                case 0x29: case 0x2E: case 0x2F: step = 3; break;
                case 0x39: step = biff8 ? 7 : 25; break;
                case 0x3A: case 0x3C: step = biff8 ? 7 : 18; break;
                case 0x3B: case 0x3D: step = biff8 ? 11 : 21; break;
                case 0x2C: {
                    // Checked before the corners are written, as a cut-off token would otherwise
                    // be written past its end.
                    step = need(biff8 ? 5 : 4);
                    std::uint8_t* t = tokens + pos;
                    const bool ok = biff8 ? ConvertCorner8(t + 1, t + 3, col, row) : ConvertCorner5(t + 1, t + 3, col, row);
                    // Shifting the id instead of setting it keeps the token's class: 0x4C becomes
                    // 0x44, or 0x4A when the cell leaves the grid.
                    t[0] = static_cast<std::uint8_t>(id - 0x2C + (ok ? 0x24 : 0x2A));
                    break;
                }
                case 0x2D: {
                    step = need(biff8 ? 9 : 7);
                    std::uint8_t* t = tokens + pos;
                    // The single & converts both corners even when one fails. The row words come
                    // first; the columns follow as words at 5 and 7 in BIFF8, as bytes at 5 and 6
                    // in BIFF5.
                    const bool ok = biff8 ? ConvertCorner8(t + 1, t + 5, col, row) & ConvertCorner8(t + 3, t + 7, col, row)
                                          : ConvertCorner5(t + 1, t + 5, col, row) & ConvertCorner5(t + 3, t + 6, col, row);
                    t[0] = static_cast<std::uint8_t>(id - 0x2D + (ok ? 0x25 : 0x2B));
                    break;
                }
                default: SharedFormulaError(id);
            }
        }
        // Covers the sizes set above without a check. An accepted token has a step of at least 1,
        // so the walk always ends.
        need(step);
        pos += step;
    }
}

}  // namespace qm::BIFF_DecodeFormula
