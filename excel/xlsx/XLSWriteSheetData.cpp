/*
 * Feeds one sheet's rows, cells, columns and comments to the XML writer piece by piece, as the
 * writer asks for them. Prepare picks the source, either the sheet's cell store or the event cell
 * that a user's handler fills, and installs the matching pair of callbacks. The save then asks for
 * a row, for the cells of that row until more comes back false, and for the next row. Comments go
 * into a part of their own through WriteComments, which numbers the authors before it streams. The
 * callbacks hold this object's address, so it must live until the save is over.
 */
#include "excel/xlsx/XLSWriteSheetData.h"

#include <charconv>
#include <cmath>

#include "excel/model/XLSFormula.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/package/xgdPUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm {

using namespace qm::xlsx;

TXLSWriteSheetData::TXLSWriteSheetData(TXLSWriteXLSX& writer, TXssDataWorksheet& sheet, TCT_SheetData& sheetData,
                                       TCT_Comments& comments)
    : Writer(writer), Manager(writer.Manager), SheetModel(sheet), SheetDataElement(sheetData), CommentsElement(comments) {}

// Gives 42.0 as 42 and sends 0.5 to the float formatter. Below 1e15 a whole double converts to a
// 64-bit integer exactly; larger values and infinity fail the size test, and NaN fails the first
// comparison, so the cast never sees a value it cannot hold.
void TXLSWriteSheetData::NumberText(double value, std::string& out) {
    // Whole numbers are most cells: their text needs no float formatting.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value)).ptr;
        out.assign(buf, end);
        return;
    }
    out = xgdPUtils::XmlFloatToStr(value);
}

namespace {

// A cell's A1 text into the element's buffer, which keeps its capacity from cell to cell.
void CellRef(int32_t col, int32_t row, std::string& out) {
    // The digits run forward from position 8 and the letters are put in front of them backwards,
    // so no reversing or joining is needed. Column 27, row 4: c is 28 and gives B, then 1 and
    // gives A, and the row gives 5, so the text is AB5. Eight places hold the letters of any
    // 32-bit column.
    char buf[24];
    char* p = buf + 8;
    char* start = p;
    for (int32_t c = col + 1; c > 0; c = (c - 1) / 26) *--start = static_cast<char>('A' + (c - 1) % 26);
    const auto end = std::to_chars(p, buf + sizeof buf, static_cast<int64_t>(row) + 1).ptr;
    out.assign(start, end);
}

// A 64-bit number takes at most 20 characters with its sign, so the buffer cannot run out.
void IntText(int64_t value, std::string& out) {
    char buf[24];
    out.assign(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace

// Must be called before the sheet is saved, once the cell store or the handler is ready to be read
// from the start.
void TXLSWriteSheetData::Prepare() {
    ColumnIndex = 0;
    TXLSEventCell& event = Manager.GetEventCell();
    // Direct writing covers only the sheet the event cell names; the others come from their cell
    // stores even while DirectWrite is on.
    const bool direct = Writer.DirectWrite && SheetModel.Index == event.SheetIndex;
    if (direct) {
        event.ResetForWrite();
        SheetDataElement.OnWriteRow = [this](TCT_Row& row, bool& more) { NextEventRow(row, more); };
        SheetDataElement.row.OnWriteCell = [this](TCT_Cell& cell, bool& more) { NextEventCell(cell, more); };
    } else {
        SheetDataElement.OnWriteRow = [this](TCT_Row& row, bool& more) { NextStoredRow(row, more); };
        SheetDataElement.row.OnWriteCell = [this](TCT_Cell& cell, bool& more) { NextStoredCell(cell, more); };
        // Puts the walk before the first row, since IterateNextRow moves on before it delivers.
        SheetModel.Cells->SetIterateRow(-1);
    }
    // Stored texts are in the table's escaped form; a handler's texts are the user's own.
    Writer.Document->Writer.KeepLiteralEscapes = !direct;
    CommentsElement.commentList.OnWriteComment = [this](TCT_Comment& c, bool& more) { NextComment(c, more); };
}

// ---- rows and cells of the cell store ----

void TXLSWriteSheetData::NextStoredRow(TCT_Row& row, bool& more) {
    TXLSCellMMU& cells = *SheetModel.Cells;
    more = cells.IterateNextRow();
    if (!more) return;
    // The row element is reused, so the height, style and flags of the row before would otherwise
    // carry over to a row without a record.
    row.Clear();
    row.r = cells.IterRow() + 1;
    // A row can hold cells without having properties of its own; it then gets nothing but its
    // number.
    if (const TXLSRowRecord* record = cells.IterRowRecord()) {
        // 0xFFFF means no height was set. Other values are twentieths of a point, so 255 is
        // written as 12.75.
        if (record->Height != 0xFFFF) row.ht = record->Height / 20.0;
        if (record->Style != 0) {
            row.s = record->Style;
            // Readers apply the style number in s only when customFormat is set, so the two go
            // together.
            row.customFormat = true;
        }
        row.outlineLevel = record->OutlineLevel;
        const std::uint8_t flags = record->Flags;
        row.hidden = (flags & TXLSRowRecord::Hidden) != 0;
        row.customHeight = (flags & TXLSRowRecord::CustomHeight) != 0;
        row.collapsed = (flags & TXLSRowRecord::Collapsed) != 0;
        row.thickTop = (flags & TXLSRowRecord::ThickTop) != 0;
        row.thickBot = (flags & TXLSRowRecord::ThickBottom) != 0;
        row.ph = (flags & TXLSRowRecord::Phonetic) != 0;
    }
    // Resets the walk within the row, which NextStoredCell takes up next.
    cells.RestartRow();
}

namespace {

void SetErrorValue(TCT_Cell& cell, TXssCellError error) {
    cell.t = stctE;
    cell.V = XssUtils::CellErrorToErrorStr(error);
}

}  // namespace

// Plain values are written and return from the first switch; formula cells fall through to the
// second part, which writes the stored result and then the formula. Unlike rows, the cell is not
// cleared here, so it must arrive empty.
void TXLSWriteSheetData::NextStoredCell(TCT_Cell& cell, bool& more) {
    TXLSCellMMU& cells = *SheetModel.Cells;
    more = cells.IterateNextInRow();
    if (!more) return;
    const int32_t col = cells.IterCol(), row = cells.IterRow();
    const TXLSCellItem& item = cells.IterItem();
    CellRef(col, row, cell.r);
    if (const int32_t style = TXLSCellMMU::GetStyle(item); style > 0) cell.s = style;
    // The low five bits hold the storage form, which is checked against the cell type below before
    // the value is read.
    const std::uint8_t code = item.Type & 0x1F;
    switch (TXLSCellMMU::CellType(item.Type)) {
        case xctNone:
        // A blank cell is still delivered, with more left true, because its reference and style
        // are worth keeping.
        case xctBlank: return;
        case xctBoolean:
            cell.t = stctB;
            cell.V = TXLSCellMMU::GetBoolean(item) ? "1" : "0";
            return;
        case xctError: SetErrorValue(cell, TXLSCellMMU::GetError(item)); return;
        case xctString:
            if (code != xscString16 && code != xscString32) throw Exception("Invalid string XLate");
            cell.t = stctS;
            // Stored texts are written as their index in the shared string table, not as text.
            IntText(TXLSCellMMU::GetStringIndex(item), cell.V);
            return;
        case xctFloat:
            if (code < xscInt8 || code > xscDouble) throw Exception("Invalid float XLate");
            NumberText(TXLSCellMMU::GetFloat(item), cell.V);
            return;
        default: break;
    }
    // The helper describes the formula loaded last, so this has to come before its first use.
    cells.LoadIteratedFormula();
    const TXLSFormulaHelper& helper = cells.FormulaHelper();
    switch (helper.CellType) {
        case xctFloatFormula: NumberText(helper.Result, cell.V); break;
        case xctStringFormula:
            // A formula's text result is not in the shared table, so it is written in place under
            // its own type.
            cell.t = stctStr;
            cell.V = helper.StringResult;
            break;
        case xctBooleanFormula:
            cell.t = stctB;
            cell.V = helper.GetAsBoolean() ? "1" : "0";
            break;
        case xctErrorFormula: SetErrorValue(cell, helper.GetAsError()); break;
        default: break;
    }
    CopyFormula(cell, helper, col, row);
}

// Adds the formula to a cell that already has its value. Only the cell that owns an array or data
// table describes it.
void TXLSWriteSheetData::CopyFormula(TCT_Cell& cell, const TXLSFormulaHelper& helper, int32_t, int32_t) {
    switch (helper.FormulaType) {
        case xcftArrayChild:
        case xcftArrayChild97:
        case xcftDataTableChild: return;  // members of an area carry their value only
        case xcftArray: cell.f.t = stcftArray; break;
        case xcftDataTable: cell.f.t = stcftDataTable; break;
        default: break;
    }
    TCT_CellFormula& f = cell.f;
    if (helper.HasRefArea) f.ref = helper.GetRefText();
    if (helper.FormulaType == xcftDataTable || helper.IsTable) {
        f.t = stcftDataTable;
        f.r1 = helper.GetTableRef1Text();
        f.r2 = helper.GetTableRef2Text();
        // The low four bits are separate switches: a value of 5, which is 1 + 4, sets del1 and
        // dt2D and leaves the other two off.
        const std::uint8_t bits = helper.TableOptions;
        f.del1 = (bits & 1) != 0;
        f.del2 = (bits & 2) != 0;
        f.dt2D = (bits & 4) != 0;
        f.dtr = (bits & 8) != 0;
        // A data table is defined by its input cells and switches, so no formula text is written.
        return;
    }
    // A formula held as tokens is decoded into text with the sheet as its context; otherwise the
    // text kept with the cell is used.
    if (helper.HasPtgs()) {
        f.Text = Writer.FormulaHandler.DecodeFormula(SheetModel.Cells.get(), SheetModel.Index, helper.Ptgs(),
                                                     helper.PtgsSize, true);
    } else {
        f.Text = helper.FormulaText;
    }
}

// ---- direct write ----

void TXLSWriteSheetData::NextEventRow(TCT_Row& row, bool& more) {
    // The argument true asks the handler for a new row and false, in NextEventCell, for a cell.
    // When the event cell is no longer active there are no more rows.
    Manager.FireWriteCellEvent(true);
    TXLSEventCell& event = Manager.GetEventCell();
    more = event.IsActive();
    if (!more) return;
    if (Manager.CheckEventCellMoved()) {
        row.Clear();
        row.r = event.Row + 1;
    } else {
        Manager.Errors->Error("", 1005);
        // Not raised: the row keeps its place, with whatever cells follow.
        event.HasCell = true;
        row.Clear();
        row.r = event.Row + 1;
    }
}

void TXLSWriteSheetData::NextEventCell(TCT_Cell& cell, bool& more) {
    TXLSEventCell& event = Manager.GetEventCell();
    Manager.FireWriteCellEvent(false);
    more = event.IsActive();
    if (!more) return;
    // Clears the event's value on every way out from here, the early return and exceptions
    // included, so one cell's value cannot turn up in the next.
    struct TClear {
        TXLSEventCell& e;
        ~TClear() { e.ClearValue(); }
    } clearAfter{event};
    if (!Manager.CheckEventCellMoved()) {
        Manager.Errors->Error("", 1005);
        // Nothing is taken for a position already written; the walk goes on.
        event.HasCell = true;
        more = true;
        return;
    }
    CellRef(event.Col, event.Row, cell.r);
    switch (event.GetCellType()) {
        case xctBoolean:
        case xctBooleanFormula:
            cell.t = stctB;
            cell.V = event.GetAsBoolean() ? "1" : "0";
            break;
        case xctError:
        case xctErrorFormula: SetErrorValue(cell, event.GetAsError()); break;
        case xctString:
        case xctStringFormula:
            // The handler's text is written in place instead of through the shared string table,
            // hence the same type as for a formula's text.
            cell.t = stctStr;
            cell.V = event.GetAsString();
            break;
        case xctFloat:
        case xctFloatFormula: NumberText(event.GetAsFloat(), cell.V); break;
        default: break;
    }
    if (event.IsFormula) cell.f.Text = event.GetFormula();
}

// ---- columns ----

void TXLSWriteSheetData::NextColumn(TCT_Col& col, bool& more) {
    const TXssColumns& columns = SheetModel.Columns;
    // The end of the list leaves more untouched, so the caller must pass it in as false.
    if (ColumnIndex >= columns.Count()) return;
    const TXssColumn& c = *columns.GetItems(ColumnIndex++);
    col.Clear();
    // The model counts columns from 0 and the file from 1, both ends included: 0 to 2 becomes 1 to
    // 3.
    col.min = c.min + 1;
    col.max = c.max + 1;
    col.width = c.width;
    // A column without a style gets 0, the default format.
    col.style = c.style ? c.style->Index : 0;
    col.outlineLevel = c.outlineLevel;
    col.hidden = (c.Flags & TXssColumn::Hidden) != 0;
    col.bestFit = (c.Flags & TXssColumn::BestFit) != 0;
    col.customWidth = (c.Flags & TXssColumn::CustomWidth) != 0;
    col.phonetic = (c.Flags & TXssColumn::Phonetic) != 0;
    col.collapsed = (c.Flags & TXssColumn::Collapsed) != 0;
    more = true;
}

// ---- comments ----

void TXLSWriteSheetData::WriteComments(TOPCItem& sheetPart) {
    TOPC_XLSX& package = Manager.FileData().Package();
    TOPCItem* part = package.AddComments(sheetPart, SheetModel.Index + 1);
    Writer.SetRootNamespaces(false);
    CommentIndex = 0;
    // Authors accumulate over the save: every comments part lists all met so far.
    TStringXgdList& authors = CommentsElement.authors.author;
    const TXssComments& comments = *SheetModel.Comments;
    authorIds_.clear();
    // Finds or adds each comment's author and keeps the ids in step with the comments. Starting
    // from an empty list, authors A, B, A give ids 0, 1, 0 and two entries. This runs before the
    // save, so the list is complete when the part is streamed.
    for (int32_t i = 0; i < comments.Count(); ++i) {
        const std::string& author = comments.GetItems(i)->Author;
        int32_t id = -1;
        for (int32_t k = 0; k < authors.GetCount(); ++k) {
            if (authors.GetItems(k) == author) {
                id = k;
                break;
            }
        }
        if (id < 0) id = authors.Add(author);
        authorIds_.push_back(id);
    }
    CommentsElement.commentList.OnWriteComment = [this](TCT_Comment& c, bool& more) { NextComment(c, more); };
    TMemoryStream stream;
    // Comment texts are stored in escaped form, so the escapes are kept as they are for this part
    // only.
    Writer.Document->Writer.KeepLiteralEscapes = true;
    Writer.Document->SaveToStream<TCT_Comments>(stream);
    Writer.Document->Writer.KeepLiteralEscapes = false;
    stream.SetPosition(0);
    package.WriteItem(*part, stream);
    package.CloseItem(*part);
}

void TXLSWriteSheetData::NextComment(TCT_Comment& comment, bool& more) {
    const TXssComments& comments = *SheetModel.Comments;
    if (CommentIndex >= comments.Count()) return;
    const TXssComment& c = *comments.GetItems(CommentIndex);
    comment.ref = XssUtils::ColRowToRefStr(c.Col, c.Row);
    // Uses the same index as the comment list, so the comments must not change between the
    // numbering in WriteComments and this call.
    comment.authorId = authorIds_[static_cast<std::size_t>(CommentIndex)];
    TXLSWriteXLSX::CopyRichText(c.Text, nullptr, 0, comment.text);
    ++CommentIndex;
    more = true;
}

}  // namespace qm
