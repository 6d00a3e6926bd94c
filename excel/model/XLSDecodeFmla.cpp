/*
 * Turns a formula's token bytes back into its text. Decode stores the settings, empties the stack
 * and lets Run walk the tokens, which come in postfix order: operands push text, operators and
 * functions replace the entries they use with one joined text, and the entry left on top is the
 * result. Child tokens take their text from another cell through ChildText, which may start a
 * nested decoder. Malformed tokens raise an exception, while references that can't be resolved
 * turn into error text such as #REF!. Tables has to be set before Decode, or table references
 * can't be named.
 */
#include "excel/model/XLSDecodeFmla.h"

#include <cstring>

#include "excel/model/XLSCellMMU.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "excel/model/XssUtils.h"
#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

using PtgBytes::Hex2;
using PtgBytes::U16;
using PtgBytes::U32;

constexpr std::size_t kStackSize = 256;
// Bounds the chain of child formulas, so that cells which name each other as anchor end in #REF!
// instead of endless recursion.
constexpr int32_t kMaxChildDepth = 8;


// Reads 6 bytes: a zero-based row, then a column, whose top bits stand for the $ marks. Row
// 0x80000004 with column 2 gives C$5.
std::string CellText(const std::uint8_t* p) {
    const std::uint32_t row = U32(p), col = U16(p + 4);
    return XssUtils::ColRowToRefStrAbs(static_cast<int32_t>(col & 0x3FFF), static_cast<int32_t>(row & 0xFFFFF),
                                       (col & 0x8000) != 0, (row & 0x80000000u) != 0);
}

std::string AreaText(const std::uint8_t* p) {
    // The rows keep their $ bits here, so a $ mark on either row rules out the short A:C form
    // below.
    const std::uint32_t row1 = U32(p), row2 = U32(p + 4), col1 = U16(p + 8), col2 = U16(p + 10);
    auto col = [](std::uint32_t c) { return ((c & 0x8000) ? "$" : "") + XssUtils::ColToRefStr(static_cast<int32_t>(c & 0x3FFF)); };
    auto row = [](std::uint32_t r) { return ((r & 0x80000000u) ? "$" : "") + std::to_string((r & 0xFFFFF) + 1); };
    // Whole columns (A:C) and whole rows (1:3) as Excel writes them.
    if (row1 == 0 && row2 == 1048575) return col(col1) + ":" + col(col2);
    // Only columns 0 to 16383 without $ marks count as whole rows; rows 0 and 2 then give 1:3.
    if ((col1 & 0x7FFF) == 0 && (col2 & 0x7FFF) == 16383 && !(col1 & 0x8000) && !(col2 & 0x8000)) {
        return row(row1) + ":" + row(row2);
    }
    // The masks keep the $ bits and the 14-bit column or 20-bit row, and drop the bits between.
    return XssUtils::PackedAreaToRefStr(U16(p + 8) & 0xBFFF, U32(p) & 0x800FFFFF, U16(p + 10) & 0xBFFF,
                                        U32(p + 4) & 0x800FFFFF);
}

std::string QuoteString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// A table column name inside brackets: "#", "'", "[" and "]" take a "'" before them.
std::string ColumnText(std::string_view name) {
    std::string out = "[";
    for (char c : name) {
        if (c == '#' || c == '\'' || c == '[' || c == ']') out += '\'';
        out += c;
    }
    return out + "]";
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Gives the name as it goes before the ! of a reference, in quotes unless it is plain. Quoted text
// starts with an apostrophe and the result is never empty, which the callers that test front()
// rely on.
std::string FormulaSheetName(std::string_view name) {
    bool plain = !name.empty() && !IsDigit(name[0]);
    for (char c : name) plain = plain && (IsLetter(c) || IsDigit(c));
    if (plain) {
        // Names that read as a cell (AB12) or a boolean need the quotes too.
        std::size_t letters = 0;
        while (letters < name.size() && IsLetter(name[letters])) ++letters;
        // One to three letters and then digits only, so AB12 is quoted, while Sheet1 with its five
        // letters stays plain.
        const bool cellLike = letters >= 1 && letters <= 3 && letters < name.size();
        bool digitsRest = true;
        for (std::size_t i = letters; i < name.size(); ++i) digitsRest = digitsRest && IsDigit(name[i]);
        const std::string upper = UUtf8::AsciiUpper(name);
        plain = !(cellLike && digitsRest) && upper != "TRUE" && upper != "FALSE";
    }
    if (plain) return std::string(name);
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

void TXLSFormulaDecoder::Push(std::string text) {
    if (stack_.size() >= kStackSize) throw Exception("Out of decode stack");
    stack_.push_back(std::move(text));
}

std::string& TXLSFormulaDecoder::Top() {
    if (stack_.empty()) throw Exception("Empty decode stack");
    return stack_.back();
}

// The right operand is on top and joins the left one below it: A1 and 2 with + leave A1+2. No
// brackets are added for precedence; these come from PtgParen.
void TXLSFormulaDecoder::Combine(std::string_view op) {
    if (stack_.size() < 2) throw Exception("Empty decode stack");
    std::string top = std::move(stack_.back());
    stack_.pop_back();
    stack_.back() += op;
    stack_.back() += top;
}

// Replaces the top count entries, in the order they were pushed, with one text. With a comma as
// List, SUM over 1 and 2 gives SUM(1,2); a count of 0 pushes SUM().
void TXLSFormulaDecoder::CombineN(std::string name, int32_t count, char open, char close) {
    if (count < 1) {
        Push(name + open + close);
        return;
    }
    if (stack_.size() < static_cast<std::size_t>(count)) throw Exception("Empty decode stack");
    const std::size_t first = stack_.size() - static_cast<std::size_t>(count);
    std::string text = std::move(name);
    text += open;
    for (std::size_t i = first; i < stack_.size(); ++i) {
        if (i > first) text += seps_.List;
        text += stack_[i];
    }
    text += close;
    stack_.resize(first);
    stack_.push_back(std::move(text));
}

std::string TXLSFormulaDecoder::SheetName(int32_t index) const {
    TXssDataWorksheets& sheets = manager_.Worksheets();
    if (index < 0 || index >= sheets.Count()) return "#REF";
    return sheets[index]->Name;
}

std::string TXLSFormulaDecoder::ExternalPrefix(int32_t link, const std::string& first, const std::string& last,
                                               bool span) const {
    const auto& links = manager_.XLinks().Links;
    std::string book;
    if (linkNumbers_) {
        // Links count from 0 in the tokens and from 1 in the text, so link 0 prints as [1].
        book = std::to_string(link + 1);
    } else if (link >= 0 && link < static_cast<int32_t>(links.size())) {
        book = links[static_cast<std::size_t>(link)].Target;
    }
    const std::string sheets = span ? first + ":" + last : last;
    // The whole prefix is quoted when the sheet part needs it: '[1]My Data'!A1.
    const std::string quoted = FormulaSheetName(span ? first + last : last);
    // The two names of a span were tested without their colon, which alone would have forced
    // quotes: Jan and Mar give [1]Jan:Mar!.
    if (quoted.front() != '\'') return "[" + book + "]" + sheets + "!";
    std::string out = "'[" + book + "]";
    for (char c : sheets) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'!";
}

// Gives the text of the formula stored at another cell. A missing cell or too deep a chain gives
// #REF!, and a formula kept as text is returned as it stands. Without a cell store the call
// throws.
std::string TXLSFormulaDecoder::ChildText(int32_t col, int32_t row) {
    if (cells_ == nullptr) throw Exception("Decode formula with ACells = Nil");
    TXLSCellItem item;
    if (!cells_->FindCell(col, row, item) || depth_ >= kMaxChildDepth) return "#REF!";
    if (!TXLSCellMMU::IsFormulaCompiled(item)) return TXLSCellMMU::GetFormulaText(item);
    int32_t size = 0;
    const std::uint8_t* ptgs = TXLSCellMMU::GetFormulaPtgs(item, size);
    // The cell store's addresses hold only until its next change, so the tokens are decoded from a
    // copy.
    const std::vector<std::uint8_t> copy(ptgs, ptgs + size);
    // A new decoder is needed because this one's stack is in use. Decode passes on the settings,
    // but Tables and the depth have to be set by hand.
    TXLSFormulaDecoder inner(manager_);
    inner.Tables = Tables;
    inner.depth_ = depth_ + 1;
    return inner.Decode(cells_, sheet_, copy.data(), size, linkNumbers_, seps_);
}

std::string TXLSFormulaDecoder::Decode(TXLSCellMMU* cells, int32_t sheetIndex, const std::uint8_t* ptgs, int32_t size,
                                       bool linkNumbers, const TFormulaSeparators& separators) {
    cells_ = cells;
    sheet_ = sheetIndex;
    linkNumbers_ = linkNumbers;
    seps_ = separators;
    stack_.clear();
    if (ptgs != nullptr && size > 0) Run(ptgs, size);
    return stack_.empty() ? std::string("???") : stack_.back();
}

void TXLSFormulaDecoder::Run(const std::uint8_t* p, int32_t size) {
    std::string blanks;
    int32_t pos = 0;
    while (pos < size) {
        const std::uint8_t id = p[pos];
        // Strings and user functions carry their length in the token; -1 stays, and is rejected
        // below, when too few bytes are left to read it.
        int32_t len = id == xptgStr || id == xptgUserFunc ? -1 : PtgSizes[id];
        if (id == xptgArrayChild97) len = 7;
        // Id, 16-bit count and two bytes per UTF-16 unit: a two-unit string takes 3 + 4 = 7 bytes.
        if (id == xptgStr && pos + 3 <= size) len = 3 + 2 * static_cast<int32_t>(U16(p + pos + 1));
        if (id == xptgUserFunc && pos + 4 <= size) len = 4 + 2 * static_cast<int32_t>(U16(p + pos + 2));
        if (id == 0x00) throw Exception("Illegal ptgs 00");
        const bool known = (id >= PtgAdd && id <= PtgParen) || id == PtgErr || id == PtgBool || id == PtgNum ||
                           (id >= xptgArray && id <= xptgStr && id != 0x85) || (id >= xptgSpace && id <= xptgAreaXSpan && id != xptgClose) ||
                           (id >= xptgRefErr3d && id <= xptgAreaErr3dSpan) || (id >= xptgArrayChild && id <= xptgTableSpecial) ||
                           id == xptgMissArg || id == xptgUserFunc;
        // Same length as a live cell (1 + 6) or area (1 + 12), whatever the size table says.
        if (id == xptgRefErr || id == xptgAreaErr) len = id == xptgRefErr ? 7 : 13;
        // Checked before the cases below read the token's bytes, so a token cut off by the end of
        // the data throws.
        if (!known || len < 1 || len > size - pos) throw Exception("Unknown Ptg \"" + Hex2(id) + "\"");
        const std::uint8_t* t = p + pos;
        pos += len;
        if (id == xptgSpace) {
            // Held for the next token, whose case usually puts them before its own text; a second
            // space token in a row replaces the first.
            blanks.assign(t[1], ' ');
            continue;
        }
        std::string b = std::move(blanks);
        // A moved-from string has no guaranteed content, and the blanks must count for one token
        // only.
        blanks.clear();
        // Indexed by id minus PtgAdd, so the order must match the token ids up to PtgNe.
        static constexpr std::string_view kOps[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
        if (id >= PtgAdd && id <= PtgNe) {
            Combine(b + std::string(kOps[id - PtgAdd]));
            continue;
        }
        switch (id) {
            // A blank is itself the intersection operator; its token holds the number of blanks.
            case xptgIsect: Combine(std::string(t[1], ' ')); break;
            case PtgUnion: Combine(b + seps_.List); break;
            case PtgRange: Combine(b + ":"); break;
            case PtgUplus: Top() = b + "+" + Top(); break;
            case PtgUminus: Top() = b + "-" + Top(); break;
            case PtgPercent: Top() += b + "%"; break;
            case PtgParen: Top() = b + "(" + Top() + ")"; break;
            case PtgErr: Push(b + std::string(XssUtils::CellErrorToErrorStr(t[1]))); break;
            case PtgBool: Push(b + (t[1] ? "TRUE" : "FALSE")); break;
            case PtgNum: {
                double v;
                std::memcpy(&v, t + 1, 8);
                Push(b + FormulaNumberText(v, seps_.Decimal));
                break;
            }
            case xptgArray: {
                // The counts are widened to 64 bits so that their product can't overflow; a
                // negative row count falls into the empty case.
                const int64_t cols = U16(t + 1), rows = static_cast<int32_t>(U32(t + 3));
                const int64_t count = cols * rows;
                if (count < 1) {
                    Push("{}");
                    break;
                }
                if (static_cast<int64_t>(stack_.size()) < count) throw Exception("Empty decode stack");
                const std::size_t first = stack_.size() - static_cast<std::size_t>(count);
                std::string text = "{";
                for (int64_t i = 0; i < count; ++i) {
                    // The elements were pushed row by row: with 2 columns, entries 0 to 3 are
                    // parted by a column, a row and a column separator.
                    if (i > 0) text += i % cols == 0 ? seps_.ArrayRow : seps_.ArrayCol;
                    text += stack_[first + static_cast<std::size_t>(i)];
                }
                stack_.resize(first);
                Push(text + "}");
                break;
            }
            case xptgFunc: {
                const int32_t fid = static_cast<int32_t>(U16(t + 1));
                const TXssFuncData* f = ExcelFuncNames().Data(fid);
                if (f == nullptr) throw Exception("Unknown function id \"" + std::to_string(fid) + "\"");
                // This token has no argument count; the function table's minimum serves as the
                // fixed number.
                CombineN(b + f->Name, f->MinArgs, '(', ')');
                break;
            }
            case xptgFuncVar: {
                const int32_t fid = static_cast<int32_t>(U16(t + 2));
                const TXssFuncData* f = ExcelFuncNames().Data(fid);
                if (f == nullptr) throw Exception("Unknown function id \"" + std::to_string(fid) + "\"");
                CombineN(b + f->Name, t[1], '(', ')');
                break;
            }
            case xptgUserFunc: {
                const std::string name = Utf16BytesToUtf8(t + 4, U16(t + 2), true);
                CombineN(b + name, t[1], '(', ')');
                break;
            }
            case xptgName: {
                const std::uint32_t index = U16(t + 1);
                TXssDefinedNames& names = *manager_.Workbook().DefinedNames;
                if (index == 0xFFFF || static_cast<int32_t>(index) >= names.Count()) {
                    Push(b + "#NAME?");
                } else {
                    // A name local to another sheet keeps its sheet: 'My Sheet'!Local.
                    const TXssDefinedName& name = *names[static_cast<int32_t>(index)];
                    std::string prefix;
                    if (name.localSheetId >= 0 && name.localSheetId != sheet_) {
                        prefix = FormulaSheetName(SheetName(name.localSheetId)) + "!";
                    }
                    Push(b + prefix + name.name);
                }
                break;
            }
            case xptgRef: Push(b + CellText(t + 1)); break;
            case xptgArea: Push(b + AreaText(t + 1)); break;
            case xptgRefErr: case xptgAreaErr: Push(b + "#REF!"); break;
            case xptgInt: Push(b + std::to_string(static_cast<int32_t>(U32(t + 1)))); break;
            case xptgStr: Push(b + QuoteString(Utf16BytesToUtf8(t + 3, U16(t + 1), true))); break;
            // The sheet index is one byte right behind the operand, at 7 after a cell's 6 bytes
            // and at 13 after an area's 12.
            case xptgRef3d: Push(b + FormulaSheetName(SheetName(t[7])) + "!" + CellText(t + 1)); break;
            case xptgArea3d: Push(b + FormulaSheetName(SheetName(t[13])) + "!" + AreaText(t + 1)); break;
            case xptgRef3dSpan:
            case xptgArea3dSpan: {
                const bool cell = id == xptgRef3dSpan;
                const int32_t at = cell ? 7 : 13;
                const std::string first = SheetName(t[at]), last = SheetName(t[at + 1]);
                // Joined without the colon for the test, since a colon would force quotes; when
                // needed, one pair encloses both names, as in 'My Jan:Mar'!A1.
                const std::string quoted = FormulaSheetName(first + last);
                std::string prefix = first + ":" + last;
                if (quoted.front() == '\'') {
                    std::string q = "'";
                    for (char c : prefix) {
                        q += c;
                        if (c == '\'') q += '\'';
                    }
                    prefix = q + "'";
                }
                Push(b + prefix + "!" + (cell ? CellText(t + 1) : AreaText(t + 1)));
                break;
            }
            case xptgRefX:
            case xptgRefXSpan:
            case xptgAreaX:
            case xptgAreaXSpan: {
                const bool cell = id == xptgRefX || id == xptgRefXSpan;
                const bool span = id == xptgRefXSpan || id == xptgAreaXSpan;
                const int32_t at = cell ? 7 : 13;
                // Behind the operand come a 16-bit link number, the sheet's index in that link
                // and, for a span, the last sheet's index.
                const int32_t link = static_cast<int32_t>(U16(t + at));
                const auto& links = manager_.XLinks().Links;
                auto sheetOf = [&](int32_t s) -> std::string {
                    if (link < 0 || link >= static_cast<int32_t>(links.size())) return "#REF";
                    const auto& names = links[static_cast<std::size_t>(link)].SheetNames;
                    return s < static_cast<int32_t>(names.size()) ? names[static_cast<std::size_t>(s)] : "#REF";
                };
                const std::string last = sheetOf(t[at + (span ? 3 : 2)]);
                const std::string first = span ? sheetOf(t[at + 2]) : last;
                Push(b + ExternalPrefix(link, first, last, span) + (cell ? CellText(t + 1) : AreaText(t + 1)));
                break;
            }
            // The error code stands where a sheet index would, and its text replaces the whole
            // reference, sheet included.
            case xptgRefErr3d: Push(b + std::string(XssUtils::CellErrorToErrorStr(t[7]))); break;
            case xptgRefErr3dSpan: Push(b + std::string(XssUtils::CellErrorToErrorStr(t[7]))); break;
            case xptgAreaErr3d: Push(b + std::string(XssUtils::CellErrorToErrorStr(t[13]))); break;
            case xptgAreaErr3dSpan: Push(b + std::string(XssUtils::CellErrorToErrorStr(t[13]))); break;
            case xptgArrayChild:
            case xptgArrayChild97:
            case xptgTableChild:
                Push(ChildText(static_cast<int32_t>(U16(t + 1)), static_cast<int32_t>(U32(t + 3))));
                break;
            case xptgTable: {
                // 0x04 means two inputs, 0x08 a first input only, neither a second only; 0x01 and
                // 0x02 mark the first and second stored input as deleted. With no flags, input B1
                // and a comma as List the text is TABLE(,$B$1).
                const std::uint8_t flags = t[1];
                auto input = [&](const std::uint8_t* q, bool deleted) {
                    if (deleted) return std::string("#REF!");
                    const std::uint32_t col = U16(q), row = U32(q + 2);
                    return XssUtils::ColRowToRefStrAbs(static_cast<int32_t>(col & 0x3FFF),
                                                       static_cast<int32_t>(row & 0xFFFFF), true, true);
                };
                std::string first, second;
                if (flags & 0x04) {
                    first = input(t + 2, flags & 0x01);
                    second = input(t + 8, flags & 0x02);
                } else if (flags & 0x08) {
                    first = input(t + 2, flags & 0x01);
                } else {
                    second = input(t + 2, flags & 0x01);
                }
                Push(b + "TABLE(" + first + seps_.List + second + ")");
                break;
            }
            case xptgTableRef: {
                TFormulaTable table;
                const bool found = Tables != nullptr && Tables->TableByIndex(static_cast<int32_t>(U16(t + 1)), table);
                const int32_t count = t[5];
                if (count == 1 && !stack_.empty()) {
                    // One column or special item: Table1[Col1] rather than Table1[[Col1]].
                    std::string& item = stack_.back();
                    // A column range such as [a]:[b] also starts and ends with brackets but must
                    // keep them, giving Table1[[a]:[b]].
                    if (item.size() >= 2 && item.front() == '[' && item.back() == ']' && item.find("]:[") == std::string::npos) {
                        item = item.substr(1, item.size() - 2);
                    }
                }
                CombineN(b + (found ? table.Name : std::string("#REF!")), count, '[', ']');
                break;
            }
            case xptgTableColumn: {
                TFormulaTable table;
                const std::size_t column = U16(t + 3);
                if (Tables != nullptr && Tables->TableByIndex(static_cast<int32_t>(U16(t + 1)), table) &&
                    column < table.Columns.size()) {
                    Push(b + ColumnText(table.Columns[column]));
                } else {
                    Push(b + "[#REF!]");
                }
                break;
            }
            case xptgTableSpecial: {
                static constexpr std::string_view kKinds[] = {"_ERROR_", "#All", "#Data", "#Headers", "#Totals",
                                                              "#This Row"};
                Push("[" + std::string(t[1] <= 5 ? kKinds[t[1]] : kKinds[0]) + "]");
                break;
            }
            // An omitted argument still takes a stack entry, so that CombineN counts right:
            // IF(A1,,2) has three.
            case xptgMissArg: Push(b); break;
            default: throw Exception("Unknown Ptg \"" + Hex2(id) + "\"");
        }
    }
}

namespace XLSDecodeFmla {

// Decodes with link targets rather than link numbers, and without setting Tables.
std::string DecodeFormulaText(TXssManager& manager, TXLSCellMMU* cells, int32_t sheetIndex, const std::uint8_t* ptgs,
                              int32_t size) {
    TXLSFormulaDecoder decoder(manager);
    return decoder.Decode(cells, sheetIndex, ptgs, size, false);
}

}  // namespace XLSDecodeFmla

}  // namespace qm
