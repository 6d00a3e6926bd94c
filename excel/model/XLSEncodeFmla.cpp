/*
 * Turns the parsed tokens of a formula into the postfix byte array of the model. Encode walks the
 * list once: operands go straight to output_, while operators and group openers wait on ops_ until
 * precedence or a closing token releases them. Function, Reference and Structured take over at
 * tokens that need more context; the last two also move the list index past what they consume.
 * These methods share toks_, ops_, groups_ and output_, which Encode clears first, so one encoder
 * handles one formula at a time. NameTokensToArea goes the other way and reads a sheet and an area
 * out of finished tokens.
 */
#include "excel/model/XLSEncodeFmla.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "excel/base/XLSUtils.h"
#include "excel/model/BIFF_Names.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

using PtgBytes::Hex2;

// Absolute marks share a word with the index. Rows are masked to the low 20 bits and columns to
// the low 14, so absolute column 1 is stored as 0x8001 and absolute row 2 as 0x80000002.
constexpr std::uint32_t kRowAbs = 0x80000000u;
constexpr std::uint16_t kColAbs = 0x8000;

// Low byte first; bits above 16 are dropped, so callers keep the value in range.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Cut to 65535 units because the tokens store the length in 16 bits. The count is in UTF-16 units,
// not in bytes or characters.
std::vector<std::uint16_t> Utf16(std::string_view text) {
    const std::u16string units = UCharsetUtil::Utf8ToUtf16(text);
    std::vector<std::uint16_t> out(units.begin(), units.end());
    if (out.size() > 0xFFFF) out.resize(0xFFFF);
    return out;
}

void PutUtf16(std::vector<std::uint8_t>& b, const std::vector<std::uint16_t>& units) {
    for (std::uint16_t u : units) Put16(b, u);
}

// Looks at the token id alone, so it judges what the last step of an operand was. A parenthesis
// counts whatever it encloses, which lets ((A1,B1),C1) pass: at the outer comma the last two
// tokens are the parenthesis and C1.
bool IsRefToken(std::uint8_t id) {
    return id == xptgIsect || id == PtgUnion || id == PtgRange || id == PtgParen || id == xptgRef ||
           id == xptgArea || id == xptgRefErr || id == xptgAreaErr || id == xptgName || (id >= 0xA2 && id <= 0xA9) ||
           (id >= 0xB0 && id <= 0xB3) || id == xptgTableRef;
}

// One reference as the tokens give it: a cell, an area, whole columns or whole rows.
struct TShape {
    // Kind decides which fields count: Cell uses Row1 and Col1, Area uses both pairs, and Error
    // uses ErrorValue. Rows and columns already carry their absolute marks.
    enum { None, Cell, Area, Error } Kind = None;
    std::uint32_t Row1 = 0, Row2 = 0;
    std::uint16_t Col1 = 0, Col2 = 0;
    std::uint8_t ErrorValue = 0;
};

// A cell takes 6 bytes, an area 12 with both rows ahead of both columns. NameTokensToArea relies
// on this layout and on these sizes.
void PutShape(std::vector<std::uint8_t>& b, const TShape& s) {
    if (s.Kind == TShape::Cell) {
        Put32(b, s.Row1);
        Put16(b, s.Col1);
    } else {
        Put32(b, s.Row1);
        Put32(b, s.Row2);
        Put16(b, s.Col1);
        Put16(b, s.Col2);
    }
}

// A complete area token of 13 bytes, embedded in the table tokens. Negative coordinates become 0,
// and no absolute marks are set.
std::vector<std::uint8_t> AreaToken(const TXLSCellAreaRec& a) {
    std::vector<std::uint8_t> b{xptgArea};
    Put32(b, static_cast<std::uint32_t>(std::max(a.Row1, 0)));
    Put32(b, static_cast<std::uint32_t>(std::max(a.Row2, 0)));
    Put16(b, static_cast<std::uint32_t>(std::max(a.Col1, 0)));
    Put16(b, static_cast<std::uint32_t>(std::max(a.Col2, 0)));
    return b;
}

}  // namespace

// Reporting does not stop the encoding. A caller that wants to give up has to return false or set
// failed_ as well.
void TXLSFormulaEncoder::Error(int32_t code, std::string_view text) {
    if (manager_.Errors != nullptr) manager_.Errors->Error(text, code);
}

// Tokens are named by their index in toks_, since a reference into the vector may dangle once
// another token is added. Blanks read earlier stick to the first token created after them, even if
// that token is output much later.
int32_t TXLSFormulaEncoder::NewToken(std::vector<std::uint8_t> bytes) {
    TOut out;
    out.Bytes = std::move(bytes);
    if (pending_) {
        out.Spaces = true;
        out.SpaceCount = static_cast<std::uint8_t>(pendingCount_);
        pending_ = false;
    }
    toks_.push_back(std::move(out));
    return static_cast<int32_t>(toks_.size() - 1);
}

// Higher binds tighter. In 1+2*3 the multiplication (34) does not release the addition (33), which
// gives 1 2 3 * +. Separators rank below the operators, so a comma flushes the argument before it,
// and openers rank below separators, so releasing stops at the enclosing group. Throws for a token
// that has no place on ops_.
int32_t TXLSFormulaEncoder::Precedence(int32_t token) const {
    switch (Id(token)) {
        case xptgIsect: case PtgUnion: case PtgRange: return 38;
        case PtgUplus: case PtgUminus: return 37;
        case PtgPercent: return 36;
        case PtgPower: return 35;
        case PtgMul: case PtgDiv: return 34;
        case PtgAdd: case PtgSub: return 33;
        case PtgConcat: return 32;
        case PtgLt: case PtgLe: case PtgGe: case PtgGt: return 31;
        case PtgEq: case PtgNe: return 30;
        case xptgListSep: return 6;
        case xptgTableRef: return 5;
        case xptgFuncVar: return 4;
        case xptgFunc: case xptgUserFunc: return 3;
        case PtgParen: return 2;
        case xptgArray: return 1;
        default: throw Exception("Unknown operator " + Hex2(Id(token)));
    }
}

// Openers stay on ops_ until their closing token arrives and are then output behind their
// contents, like an operator with many operands.
bool TXLSFormulaEncoder::IsGroup(int32_t token) const {
    const std::uint8_t id = Id(token);
    return id == PtgParen || id == xptgArray || id == xptgFunc || id == xptgFuncVar || id == xptgUserFunc;
}

// Separators are settled here, when they leave ops_. Inside a function or an array they vanish, as
// the opener already counted them; inside a parenthesis or at top level they become a union.
void TXLSFormulaEncoder::Output(int32_t token) {
    if (Id(token) == xptgListSep) {
        const int32_t group = Innermost();
        if (group >= 0 && Id(group) != PtgParen) return;  // an argument or element separator
        const std::size_t n = output_.size();
        // A union needs references on both sides. Otherwise the separator is reported and dropped,
        // and the operands already written stay.
        if (n < 2 || !IsRefToken(Id(output_[n - 1])) || !IsRefToken(Id(output_[n - 2]))) {
            Error(4018);
            return;
        }
        toks_[static_cast<std::size_t>(token)].Bytes[0] = PtgUnion;
    }
    output_.push_back(token);
}

// Releases waiting operators of equal or higher rank before the new one goes on the stack. Equal
// rank releases too, so operators group from the left: 2^3^2 becomes 2 3 ^ 2 ^.
void TXLSFormulaEncoder::Push(int32_t token) {
    const std::uint8_t id = Id(token);
    // Prefix signs and openers release nothing, because their operand is still to come. In --1 the
    // second minus would otherwise push out the first one ahead of its operand. Since a sign ranks
    // above power, -2^2 gives 2, minus, 2, power, which is 4.
    if (id != PtgUplus && id != PtgUminus && !IsGroup(token)) {
        const int32_t own = Precedence(token);
        while (!ops_.empty() && Precedence(ops_.back()) >= own) {
            const int32_t top = ops_.back();
            ops_.pop_back();
            Output(top);
        }
    }
    ops_.push_back(token);
    if (IsGroup(token)) groups_.push_back(token);
}

// Releases the operators of the innermost group and then the opener itself. A closing token
// without an opener flushes ops_ and adds nothing.
void TXLSFormulaEncoder::PushClose() {
    while (!ops_.empty() && !IsGroup(ops_.back())) {
        const int32_t top = ops_.back();
        ops_.pop_back();
        Output(top);
    }
    if (ops_.empty()) return;
    const int32_t opener = ops_.back();
    ops_.pop_back();
    // The group may leave groups_ only after the loop above, because Output asks Innermost() which
    // group a separator belongs to.
    if (!groups_.empty()) groups_.pop_back();
    Output(opener);
}

// Kind of the next token that is not blank, or -1 at the end of the list. Callers use it to
// recognise an empty group such as F( ) or { }.
int32_t TXLSFormulaEncoder::NextKind(int32_t i) const {
    for (int32_t k = i + 1; k < list_->Count(); ++k) {
        const int32_t kind = list_->Items(k).Kind;
        if (kind != xtkBlanks && kind != xtkSpaces) return kind;
    }
    return -1;
}

// Returns the byte count and replaces ptgs, or returns 0 and leaves ptgs untouched when a table
// reference fails or nothing was output. Other reported errors do not stop the run, and exceptions
// from the helpers pass through to the caller.
int32_t TXLSFormulaEncoder::Encode(const TXLSTokenList& list, std::vector<std::uint8_t>& ptgs, int32_t sheetIndex,
                                   int32_t col, int32_t row) {
    list_ = &list;
    toks_.clear();
    ops_.clear();
    groups_.clear();
    output_.clear();
    pending_ = false;
    failed_ = false;
    lastKind_ = 0;
    sheet_ = sheetIndex;
    col_ = col;
    row_ = row;
    bool stop = false;
    auto op = [&](std::uint8_t id) { Push(NewToken({id})); };
    auto out = [&](std::vector<std::uint8_t> bytes) { Output(NewToken(std::move(bytes))); };
    for (int32_t i = 0; i < list.Count() && !stop && !failed_; ++i) {
        const TXLSToken& t = list.Items(i);
        const int32_t kind = t.Kind;
        switch (kind) {
            case xtkSpaces:
            case xtkBlanks:
                pending_ = true;
                // The count is written as one byte. Of several blank tokens in a row, the last one
                // sets it.
                pendingCount_ = std::clamp(t.Int, 0, 255);
                break;
            case xtkListSep: {
                const int32_t group = Innermost();
                const std::uint8_t gid = group >= 0 ? Id(group) : 0;
                // Byte 1 of both function tokens is the argument count. Function() starts it at 1
                // for a non-empty list, so F(1,2,3) reaches 3 after two separators. Functions with
                // fixed arguments store no count.
                if (gid == xptgFuncVar || gid == xptgUserFunc) ++toks_[static_cast<std::size_t>(group)].Bytes[1];
                if (gid == xptgArray) {
                    // Until the closing brace, bytes 1 and 2 of an array token count its elements,
                    // not its columns. The reference b points into toks_, so it must not be used
                    // after op() below adds a token.
                    auto& b = toks_[static_cast<std::size_t>(group)].Bytes;
                    const std::uint16_t cols = static_cast<std::uint16_t>(b[1] | b[2] << 8) + 1;
                    b[1] = static_cast<std::uint8_t>(cols);
                    b[2] = static_cast<std::uint8_t>(cols >> 8);
                }
                // A separator right after another one or after the function itself means an
                // omitted argument. Blanks do not update lastKind_, so F(1, ,2) is recognised as
                // well.
                const bool missing = (lastKind_ == xtkListSep || lastKind_ == xtkFunction) &&
                                     (gid == xptgFunc || gid == xptgFuncVar || gid == xptgUserFunc || gid == xptgArray);
                op(xptgListSep);
                if (missing) out({xptgMissArg});
                break;
            }
            case xtkRefColon: op(PtgRange); break;
            case xtkRowSep: {
                const int32_t group = Innermost();
                if (group >= 0 && Id(group) == xptgArray) {
                    auto& b = toks_[static_cast<std::size_t>(group)].Bytes;
                    // A row separator also starts a new element, so both counters grow. For
                    // {1,2;3,4} the elements reach 4 and the rows 2.
                    const std::uint16_t cols = static_cast<std::uint16_t>(b[1] | b[2] << 8) + 1;
                    b[1] = static_cast<std::uint8_t>(cols);
                    b[2] = static_cast<std::uint8_t>(cols >> 8);
                    const std::uint32_t rows = static_cast<std::uint32_t>(b[3] | b[4] << 8 | b[5] << 16 | b[6] << 24) + 1;
                    for (int k = 0; k < 4; ++k) b[3 + k] = static_cast<std::uint8_t>(rows >> (8 * k));
                    const bool missing = lastKind_ == xtkRowSep;
                    op(xptgListSep);
                    if (missing) out({xptgMissArg});
                } else {
                    op(xptgListSep);
                }
                break;
            }
            case xtkSheetBang: case 9: case xtkTableClose: case 11: break;
            case xtkOpenParen: op(PtgParen); break;
            case xtkCloseParen:
                // A separator just before the closing parenthesis leaves one more argument open:
                // F(1,) was counted as two and needs its second operand.
                if (lastKind_ == xtkListSep) out({xptgMissArg});
                PushClose();
                break;
            case xtkTrue: out({PtgBool, 1}); break;
            case xtkFalse: out({PtgBool, 0}); break;
            case xtkString: {
                std::vector<std::uint8_t> b{xptgStr};
                const auto units = Utf16(t.Str);
                Put16(b, static_cast<std::uint32_t>(units.size()));
                PutUtf16(b, units);
                out(std::move(b));
                break;
            }
            case xtkArrayOpen: {
                std::vector<std::uint8_t> b{xptgArray};
                // A non-empty array starts with one element and one row, since separators add only
                // the following ones. An empty one keeps 0 for both, and the closing step then
                // skips the division.
                const std::uint32_t n = NextKind(i) == xtkArrayClose ? 0 : 1;
                Put16(b, n);
                Put32(b, n);
                Push(NewToken(std::move(b)));
                break;
            }
            case xtkArrayClose: {
                const int32_t group = Innermost();
                if (group >= 0 && Id(group) == xptgArray) {
                    auto& b = toks_[static_cast<std::size_t>(group)].Bytes;
                    const std::uint32_t count = static_cast<std::uint32_t>(b[1] | b[2] << 8);
                    const std::uint32_t rows = static_cast<std::uint32_t>(b[3] | b[4] << 8 | b[5] << 16 | b[6] << 24);
                    // The element count is turned into columns here. {1,2;3,4} has 4 elements in 2
                    // rows, so 2 columns; {1,2;3} has 3 in 2 rows, which does not divide and is
                    // reported as uneven.
                    if (rows != 0 && count % rows != 0) {
                        Error(4022);
                    } else if (rows != 0) {
                        b[1] = static_cast<std::uint8_t>(count / rows);
                        b[2] = static_cast<std::uint8_t>((count / rows) >> 8);
                    }
                }
                PushClose();
                break;
            }
            case xtkNumber: {
                const double v = t.Number;
                // Whole numbers that fit 32 bits take the shorter integer token, so 3.0 is stored
                // as 3. Fractions, larger values such as 3000000000, and NaN, which fails the
                // comparison, keep their 8 bytes as a double.
                if (v == std::floor(v) && v >= -2147483646.0 && v <= 2147483647.0) {
                    std::vector<std::uint8_t> b{xptgInt};
                    Put32(b, static_cast<std::uint32_t>(static_cast<int32_t>(v)));
                    out(std::move(b));
                } else {
                    std::vector<std::uint8_t> b{PtgNum};
                    std::uint8_t raw[8];
                    std::memcpy(raw, &v, 8);
                    b.insert(b.end(), raw, raw + 8);
                    out(std::move(b));
                }
                break;
            }
            case xtkPower: op(PtgPower); break;
            case xtkMul: op(PtgMul); break;
            case xtkDiv: op(PtgDiv); break;
            case xtkAdd: op(PtgAdd); break;
            case xtkSub: op(PtgSub); break;
            case xtkUminus: op(PtgUminus); break;
            case xtkUplus: op(PtgUplus); break;
            case xtkConcat: op(PtgConcat); break;
            case xtkEq: op(PtgEq); break;
            case xtkNe: op(PtgNe); break;
            case xtkLt: op(PtgLt); break;
            case xtkLe: op(PtgLe); break;
            case xtkGt: op(PtgGt); break;
            case xtkGe: op(PtgGe); break;
            // Percent follows its operand but still waits on ops_. That does no harm, because no
            // operand can come between it and the next operator: 50%^2 releases it (36) before the
            // power (35) is stacked.
            case xtkPercent: op(PtgPercent); break;
            case xtkRange: op(PtgRange); break;
            case xtkIsect: Push(NewToken({xptgIsect, static_cast<std::uint8_t>(t.Int)})); break;
            case xtkName: {
                // The lookup gets the formula's sheet along with the name. An unknown name is no
                // failure: the formula keeps a name error value in its place.
                const int32_t index = manager_.Workbook().DefinedNames->Find(t.Str, sheet_);
                if (index >= 0) {
                    std::vector<std::uint8_t> b{xptgName};
                    Put16(b, static_cast<std::uint32_t>(index));
                    out(std::move(b));
                } else {
                    out({PtgErr, errName});
                }
                break;
            }
            case xtkFunction: Function(i); break;
            case xtkTable: case xtkTableColumn: case xtkTableSpecial:
                if (!Structured(i)) failed_ = true;
                break;
            default:
                if (kind >= xtkErrorFirst && kind <= xtkErrorLast) {
                    // Error kinds run in the same order as the stored error bytes, 12 higher.
                    out({PtgErr, static_cast<std::uint8_t>(kind - 12)});
                } else if ((kind >= xtkCol && kind <= 51) || kind == xtkSheet || kind == xtkWorkbook) {
                    Reference(i);
                } else {
                    stop = true;
                }
        }
        // The helpers may have moved i, so the kind is read again from the last token consumed.
        // Blanks are left out to keep the test for omitted arguments working.
        const int32_t handled = list.Items(std::min(i, list.Count() - 1)).Kind;
        if (handled != xtkSpaces && handled != xtkBlanks) lastKind_ = handled;
    }
    if (failed_) return 0;
    if (!stop) {
        // A function left open is finished here, so SUM(1,2 gives the same tokens as SUM(1,2). As
        // in PushClose, the group leaves groups_ after its separators have been output.
        while (!ops_.empty()) {
            const int32_t top = ops_.back();
            ops_.pop_back();
            Output(top);
            if (IsGroup(top) && !groups_.empty()) groups_.pop_back();
        }
    }
    std::vector<std::uint8_t> result;
    result.reserve(255);
    for (int32_t token : output_) {
        const TOut& o = toks_[static_cast<std::size_t>(token)];
        // The blanks are written directly ahead of the token they were attached to. In "1 +2" that
        // is the plus, so the order is 1, 2, space, plus.
        if (o.Spaces) {
            result.push_back(xptgSpace);
            result.push_back(o.SpaceCount);
        }
        result.insert(result.end(), o.Bytes.begin(), o.Bytes.end());
    }
    if (result.empty()) return 0;
    ptgs = std::move(result);
    return static_cast<int32_t>(ptgs.size());
}

// Pushes the function as a group opener, which also stands for its opening parenthesis. Known
// functions are stored by id, with a count unless their arguments are fixed; an unknown name is
// kept as text in a user function token.
bool TXLSFormulaEncoder::Function(int32_t i) {
    const TXLSToken& t = list_->Items(i);
    const TXLSExcelFuncNames& names = ExcelFuncNames();
    const int32_t id = names.IndexOf(t.Str);
    // Starts at 1 because Encode raises it at separators only; an empty list has to start at 0.
    const std::uint8_t count = NextKind(i) == xtkCloseParen ? 0 : 1;
    std::vector<std::uint8_t> b;
    if (id >= 0 && names.HasFixedArgs(id)) {
        b = {xptgFunc};
        Put16(b, static_cast<std::uint32_t>(id));
    } else if (id >= 0) {
        b = {xptgFuncVar, count};
        Put16(b, static_cast<std::uint32_t>(id));
    } else {
        b = {xptgUserFunc, count};
        const auto units = Utf16(t.Str);
        Put16(b, static_cast<std::uint32_t>(units.size()));
        PutUtf16(b, units);
    }
    Push(NewToken(std::move(b)));
    return true;
}

// Reads an optional workbook and sheet prefix and then the longest reference that follows. On
// return i stands on the last token consumed, because the loop in Encode adds one. Bad prefixes
// and unknown sheets are mostly reported through Error, while a name behind an external workbook
// or a sheet span throws.
bool TXLSFormulaEncoder::Reference(int32_t& i) {
    const int32_t n = list_->Count();
    auto kindAt = [&](int32_t k) { return k < n ? static_cast<int32_t>(list_->Items(k).Kind) : -1; };
    int32_t j = i;
    bool external = false, span = false, hasPrefix = false;
    // A single sheet sits in last; first is filled for a span only. In Jan:Mar!A1 first is Jan and
    // last is Mar.
    std::string book, first, last;
    if (kindAt(j) == xtkWorkbook) {
        external = true;
        book = list_->Items(j++).Str;
    }
    if (kindAt(j) == xtkSheet) {
        hasPrefix = true;
        last = list_->Items(j++).Str;
        // The colon belongs to the prefix only when another sheet follows. Elsewhere it is part of
        // an area or stays in the list as a range operator.
        if (kindAt(j) == xtkRefColon && kindAt(j + 1) == xtkSheet) {
            span = true;
            first = std::move(last);
            last = list_->Items(j + 1).Str;
            j += 2;
        }
        if (kindAt(j) == xtkSheetBang) ++j;
    } else if (external) {
        if (kindAt(j) == xtkSheetBang) ++j;
        hasPrefix = true;
    }
    auto isCol = [&](int32_t k) { return kindAt(k) == xtkCol || kindAt(k) == xtkColAbs; };
    auto isRow = [&](int32_t k) { return kindAt(k) == xtkRow || kindAt(k) == xtkRowAbs; };
    auto colWord = [&](int32_t k) {
        const TXLSToken& t = list_->Items(k);
        return static_cast<std::uint16_t>((t.Int & 0x3FFF) | (t.Kind == xtkColAbs ? kColAbs : 0));
    };
    auto rowField = [&](int32_t k) {
        const TXLSToken& t = list_->Items(k);
        return static_cast<std::uint32_t>(t.Int & 0xFFFFF) | (t.Kind == xtkRowAbs ? kRowAbs : 0);
    };
    TShape shape;
    if (isCol(j) && isRow(j + 1)) {
        shape.Kind = TShape::Cell;
        shape.Col1 = colWord(j);
        shape.Row1 = rowField(j + 1);
        j += 2;
        // A1:B2 is folded into one area token. When something other than a cell follows the colon,
        // the cell ends here and Encode turns the colon into a range operator.
        if (kindAt(j) == xtkRefColon && isCol(j + 1) && isRow(j + 2)) {
            shape.Kind = TShape::Area;
            shape.Col2 = colWord(j + 1);
            shape.Row2 = rowField(j + 2);
            j += 3;
        }
    } else if (isCol(j) && kindAt(j + 1) == xtkRefColon && isCol(j + 2)) {
        shape.Kind = TShape::Area;
        shape.Col1 = colWord(j);
        shape.Col2 = colWord(j + 2);
        shape.Row1 = 0;
        // Whole columns become an area over rows 0 to 1048575, without absolute marks on the rows.
        // Whole rows below do the same with columns 0 to 16383.
        shape.Row2 = 1048575;
        j += 3;
    } else if (isRow(j) && kindAt(j + 1) == xtkRefColon && isRow(j + 2)) {
        shape.Kind = TShape::Area;
        shape.Row1 = rowField(j);
        shape.Row2 = rowField(j + 2);
        shape.Col1 = 0;
        shape.Col2 = 16383;
        j += 3;
    } else if (hasPrefix && kindAt(j) >= xtkErrorFirst && kindAt(j) <= xtkErrorLast) {
        shape.Kind = TShape::Error;
        shape.ErrorValue = static_cast<std::uint8_t>(kindAt(j) - 12);
        ++j;
    } else if (hasPrefix && kindAt(j) == xtkName) {
        const std::string& name = list_->Items(j).Str;
        i = j;
        TXssDefinedNames& names = *manager_.Workbook().DefinedNames;
        int32_t index = -1;
        // Workbook "0" without a sheet means the names of this workbook, so FindLocal gets -1 in
        // place of a sheet position.
        if (external && book == "0" && last.empty() && !span) {
            index = names.FindLocal(name, -1);
        } else if (external && !span && last.empty()) {
            throw Exception("Unknown workbook \"" + book + "\" name");
        } else if (external || span) {
            throw Exception("Unknown name reference");
        } else {
            const int32_t sheet = manager_.Worksheets().Find(last);
            index = sheet >= 0 ? names.FindLocal(name, sheet) : -1;
        }
        std::vector<std::uint8_t> b{xptgName};
        // A prefixed name that is not found keeps its token with index 0xFFFF, unlike a plain
        // name, which Encode replaces by an error value.
        Put16(b, index >= 0 ? static_cast<std::uint32_t>(index) : 0xFFFF);
        Output(NewToken(std::move(b)));
        return true;
    } else if (kindAt(j) >= xtkR1C1Col && kindAt(j) <= xtkR1C1RowAbs) {
        // No token array holds R1C1 references: reported, not silently left out of the formula.
        while (kindAt(j + 1) >= xtkR1C1Col && kindAt(j + 1) <= xtkR1C1RowAbs) ++j;
        i = j;
        Error(4014);
        return true;
    } else if (isRow(j) || isCol(j)) {
        i = j;  // a row or column alone: nothing
        return true;
    } else if (!hasPrefix) {
        throw Exception("Unknown sheet reference type: \"" + Hex2(kindAt(j)) + "\"");
    } else {
        // The prefix has been consumed, but the token behind it has not; Encode handles that one
        // next.
        i = j - 1;
        Error(4010);
        return true;
    }
    // From here on the whole reference counts as consumed, also on the error paths below.
    i = j - 1;
    std::vector<std::uint8_t> b;
    const bool cell = shape.Kind == TShape::Cell;
    if (!hasPrefix) {
        b = {cell ? xptgRef : xptgArea};
        PutShape(b, shape);
        Output(NewToken(std::move(b)));
        return true;
    }
    if (shape.Kind == TShape::Error && (span || external)) {
        Error(4010);
        return true;
    }
    if (external) {
        const auto& links = manager_.XLinks().Links;
        int32_t link = -1;
        const bool number = !book.empty() && std::all_of(book.begin(), book.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Up to five digits are a link number counted from 1, so 2 picks Links[1]; the limit also
        // keeps std::stoi in range. The value 0 gives -1 and ends in error 4012. Longer digit
        // strings go through the search by name.
        if (number && book.size() < 6) {
            link = std::stoi(book) - 1;
            if (link >= static_cast<int32_t>(links.size())) link = -1;
        } else {
            for (std::size_t k = 0; k < links.size() && link < 0; ++k) {
                const std::string& target = links[k].Target;
                const std::size_t slash = target.find_last_of("/\\");
                // A link matches by its full target or by the part after the last slash or
                // backslash, so "dir/Book1.xlsx" is found as Book1.xlsx. The first match wins.
                const std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
                if (UUtf8::SameTextAscii(target, book) || UUtf8::SameTextAscii(file, book)) link = static_cast<int32_t>(k);
            }
        }
        if (link < 0) {
            Error(4012);
            return true;
        }
        const auto& sheets = links[static_cast<std::size_t>(link)].SheetNames;
        auto sheetOf = [&](const std::string& name) {
            // Positions from 256 on are not searched, since the token stores a sheet in one byte.
            for (std::size_t k = 0; k < sheets.size() && k < 256; ++k) {
                if (UUtf8::SameTextAscii(sheets[k], name)) return static_cast<int32_t>(k);
            }
            return -1;
        };
        const int32_t s2 = sheetOf(last);
        const int32_t s1 = span ? sheetOf(first) : s2;
        if (s1 < 0 || s2 < 0) {
            Error(4016, s2 < 0 ? last : first);
            // The reference is still written, without workbook and sheet, so that the operators
            // around it keep their operand.
            b = {cell ? xptgRef : xptgArea};
            PutShape(b, shape);
            Output(NewToken(std::move(b)));
            return true;
        }
        b = {static_cast<std::uint8_t>(cell ? (span ? xptgRefXSpan : xptgRefX) : (span ? xptgAreaXSpan : xptgAreaX))};
        PutShape(b, shape);
        Put16(b, static_cast<std::uint32_t>(link));
        // The token ends with the sheets, the first one present in the span forms only; a reader
        // has to tell the length from the token id.
        if (span) b.push_back(static_cast<std::uint8_t>(s1));
        b.push_back(static_cast<std::uint8_t>(s2));
        Output(NewToken(std::move(b)));
        return true;
    }
    const int32_t s2 = manager_.Worksheets().Find(last);
    // Own sheets must fit one byte too. A position above 255 is reported like a missing sheet, and
    // no token is written.
    if (s2 < 0 || s2 > 255) {
        Error(4016, last);
        return true;
    }
    int32_t s1 = s2;
    if (span) {
        s1 = manager_.Worksheets().Find(first);
        if (s1 < 0 || s1 > 255) {
            Error(4016, first);
            return true;
        }
    }
    if (shape.Kind == TShape::Error) {
        // Row and column are written as 0, and the error byte takes the place of the sheet. The
        // length is 8 bytes, the same as a cell on another sheet.
        b = {xptgRefErr3d};
        Put32(b, 0);
        Put16(b, 0);
        b.push_back(shape.ErrorValue);
    } else {
        b = {static_cast<std::uint8_t>(cell ? (span ? xptgRef3dSpan : xptgRef3d) : (span ? xptgArea3dSpan : xptgArea3d))};
        PutShape(b, shape);
        if (span) b.push_back(static_cast<std::uint8_t>(s1));
        b.push_back(static_cast<std::uint8_t>(s2));
    }
    Output(NewToken(std::move(b)));
    return true;
}

// Encodes a table reference in two passes: the first collects the items and checks their order,
// the second outputs one token per item and finally the table token that binds them. On false
// Encode returns 0, so tokens already output do no harm. On true i stands on the last token
// consumed.
bool TXLSFormulaEncoder::Structured(int32_t& i) {
    const int32_t n = list_->Count();
    auto kindAt = [&](int32_t k) { return k < n ? static_cast<int32_t>(list_->Items(k).Kind) : -1; };
    TFormulaTable table;
    const bool named = kindAt(i) == xtkTable;
    if (named) {
        const std::string& name = list_->Items(i).Str;
        if (Tables == nullptr || !Tables->FindTable(name, table)) {
            Error(4024, name);
            return false;
        }
        ++i;
    } else if (Tables == nullptr || !Tables->TableAt(sheet_, col_, row_, table)) {
        Error(4024, "at " + XssUtils::ColRowToRefStr(std::max(col_, 0), std::max(row_, 0)));
        return false;
    }
    TXLSCellAreaRec data = table.Area;
    // Leaves the data rows. An area over rows 4 to 10 with one header row and one totals row
    // becomes 5 to 9.
    data.Row1 += table.HeaderRows;
    data.Row2 -= table.TotalsRows;
    // The items: columns and specials joined by separators, ranges or blanks.
    std::vector<int32_t> items;
    int32_t k = i;
    int32_t specials = 0;
    while (kindAt(k) == xtkTableColumn || kindAt(k) == xtkTableSpecial) {
        const bool special = kindAt(k) == xtkTableSpecial;
        specials += special ? 1 : 0;
        items.push_back(k++);
        const int32_t next = kindAt(k);
        if (next == xtkListSep) {
            ++k;
        } else if (next == xtkRefColon || next == xtkTableSpace || next == xtkRowSep) {
            // A special item can be followed by a list separator or end the list; it cannot take
            // part in a range.
            if (special) {
                Error(4028);
                return false;
            }
            ++k;
        } else {
            break;
        }
        while (kindAt(k) == xtkTableSpace) ++k;
    }
    // When specials and columns are mixed, the first item has to be a special.
    if (items.size() >= 2 && specials > 0 && kindAt(items[0]) != xtkTableSpecial) {
        Error(4030);
        return false;
    }
    if (specials > 2) {
        Error(4026, list_->Items(items.back()).Str);
        return false;
    }
    std::vector<std::uint8_t> ref{xptgTableRef};
    Put16(ref, static_cast<std::uint32_t>(table.Index));
    // 0xFFFF marks a table on the formula's own sheet.
    Put16(ref, table.Sheet == sheet_ ? 0xFFFF : static_cast<std::uint32_t>(table.Sheet));
    // Byte 5 counts the items and is raised below for separators between them; a bare table name
    // has 0.
    ref.push_back(items.empty() ? 0 : 1);
    const auto area = AreaToken(data);
    ref.insert(ref.end(), area.begin(), area.end());
    // Created before its items so that blanks read earlier attach to it and its count can be
    // raised, but output after them.
    const int32_t refToken = NewToken(std::move(ref));
    bool pendingRange = false;
    for (int32_t item : items) {
        const TXLSToken& t = list_->Items(item);
        std::vector<std::uint8_t> b;
        if (t.Kind == xtkTableColumn) {
            int32_t index = -1;
            const std::string upper = UUtf8::AsciiUpper(t.Str);
            for (std::size_t c = 0; c < table.Columns.size(); ++c) {
                // Both sides are raised to ASCII upper case, so other letters must match exactly.
                // The first column that fits is taken.
                if (UUtf8::AsciiUpper(table.Columns[c]) == upper) {
                    index = static_cast<int32_t>(c);
                    break;
                }
            }
            if (index < 0) {
                Error(4025, t.Str);
                return false;
            }
            TXLSCellAreaRec column = data;
            // The column position counts from the left edge of the table, and the rows stay
            // limited to the data rows: item 2 of a table starting at column 3 is column 5.
            column.Col1 = column.Col2 = table.Area.Col1 + index;
            b = {xptgTableColumn};
            Put16(b, static_cast<std::uint32_t>(table.Index));
            Put16(b, static_cast<std::uint32_t>(index));
            const auto a = AreaToken(column);
            b.insert(b.end(), a.begin(), a.end());
        } else {
            const std::string upper = UUtf8::AsciiUpper(t.Str);
            static constexpr std::string_view kSpecials[] = {"ALL", "DATA", "HEADERS", "TOTALS", "THIS ROW"};
            int32_t kind = 0;
            for (int32_t s = 0; s < 5; ++s) {
                // The kind is the position in the list plus one, so 0 is left to mean an unknown
                // item.
                if (upper == kSpecials[s]) kind = s + 1;
            }
            if (kind == 0) {
                Error(4026, t.Str);
                return false;
            }
            // ALL covers the whole table; the others start from the data rows. With rows 4 to 10,
            // one header and one totals row, HEADERS gives 4 to 4 and TOTALS gives 10-1+1=10 to
            // 10.
            TXLSCellAreaRec a = kind == 1 ? table.Area : data;
            std::uint8_t flags = 0;
            if (kind == 3) {
                a.Row1 = table.Area.Row1;
                a.Row2 = table.Area.Row1 + table.HeaderRows - 1;
                // A table without header rows would end one row above its start, so the rows are
                // cleared and the flag says there is nothing to refer to. TOTALS below does the
                // same.
                if (table.HeaderRows <= 0) flags = 4, a.Row1 = a.Row2 = 0;
            } else if (kind == 4) {
                a.Row1 = table.Area.Row2 - table.TotalsRows + 1;
                a.Row2 = table.Area.Row2;
                if (table.TotalsRows <= 0) flags = 4, a.Row1 = a.Row2 = 0;
            } else if (kind == 5) {
                // THIS ROW fixes no row here; the area carries just the columns of the table.
                a.Row1 = a.Row2 = 0;
            }
            b = {xptgTableSpecial, static_cast<std::uint8_t>(kind), flags};
            const auto at = AreaToken(a);
            b.insert(b.end(), at.begin(), at.end());
        }
        Output(NewToken(std::move(b)));
        // The range operator follows its second operand: [A]:[C] becomes column A, column C,
        // range, and counts as one item.
        if (pendingRange) {
            Output(NewToken({PtgRange}));
            pendingRange = false;
        }
        const int32_t after = kindAt(item + 1);
        // A separator behind the last item starts nothing new and is not counted. For
        // [#Headers],[A]:[C] the count goes from 1 to 2.
        if (after == xtkListSep && &t != &list_->Items(items.back())) {
            ++toks_[static_cast<std::size_t>(refToken)].Bytes[5];
        } else if (after == xtkRefColon || after == xtkTableSpace) {
            pendingRange = after == xtkRefColon;
        }
    }
    i = items.empty() ? i : items.back() + 1;
    while (kindAt(i) == xtkTableSpace) ++i;
    // A named reference must end with its closing token, and i stays on it. Without a name i
    // already points past the last item and steps back, as the loop in Encode adds one.
    if (named) {
        if (kindAt(i) != xtkTableClose) {
            Error(4027, table.Name);
            return false;
        }
    } else {
        --i;
    }
    Output(refToken);
    return true;
}

namespace XLSEncodeFmla {

// Returns 1 for a single cell, 2 for an area, 3 when the first sheet of a BIFF token is 255 or
// higher, and 0 when the tokens are something else. With 0 the area is left as it was; with 3 it
// is filled.
int32_t NameTokensToArea(const TExternalNames* names, const std::uint8_t* ptgs, int32_t size, TNameArea& area) {
    auto u16 = [&](int32_t at) { return static_cast<int32_t>(ptgs[at] | ptgs[at + 1] << 8); };
    auto u32 = [&](int32_t at) { return static_cast<int32_t>(static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16); };
    if (ptgs == nullptr || size < 1) return 0;
    // The exact size makes sure the reference is the whole formula: 1 id byte, 12 bytes of area
    // and 1 sheet byte. A cell has 1+6+1=8. Rows and columns are taken as stored, absolute marks
    // included.
    if (size == 14 && ptgs[0] == xptgArea3d) {
        area = {ptgs[13], u32(1), u32(5), u16(9), u16(11)};
        return 2;
    }
    if (size == 8 && ptgs[0] == xptgRef3d) {
        area = {ptgs[7], u32(1), u32(1), u16(5), u16(5)};
        return 1;
    }
    if ((ptgs[0] == xptgBiff || ptgs[0] == xptgBiffExtra) && names != nullptr) {
        // The wrapped BIFF token starts behind the id, or two bytes later in the extra form. The
        // sizes below are therefore counted from at.
        const int32_t at = ptgs[0] == xptgBiff ? 1 : 3;
        if (size < at + 1) return 0;
        const std::uint8_t id = ptgs[at];
        int32_t first = 0, last = 0;
        // The size test comes first so that the sheet reference is not read past the end, and the
        // index must exist in ExtSheets before GetSheetRange is asked.
        const bool known = size >= at + 3 && u16(at + 1) < names->ExtSheets.Count();
        if (id == 0x3A && size >= at + 7 && known) {
            names->GetSheetRange(u16(at + 1), first, last);
            // Rows and columns are 16 bits wide in this form. One cell fills both corners, and of
            // the sheet range the first sheet alone is kept.
            area = {first, u16(at + 3), u16(at + 3), u16(at + 5), u16(at + 5)};
            return first >= 255 ? 3 : 1;
        }
        if (id == 0x3B && size >= at + 11 && known) {
            names->GetSheetRange(u16(at + 1), first, last);
            area = {first, u16(at + 3), u16(at + 5), u16(at + 7), u16(at + 9)};
            return first >= 255 ? 3 : 2;
        }
    }
    return 0;
}

}  // namespace XLSEncodeFmla

}  // namespace qm
