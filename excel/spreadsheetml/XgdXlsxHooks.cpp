// The behaviours of element classes that their descriptors do not cover.
#include "excel/spreadsheetml/xgdParseXLSX.h"

namespace qm::xlsx {

// A bold (italic, ...) property is written as a bare tag when on and not at all when off.
void TCT_BooleanProperty::WriteAttributes(TXgdWriteXML&) {}

void TCT_BooleanProperty::Preset() {
    val = true;
}

// A single underline is the bare tag.
void TCT_UnderlineProperty::WriteAttributes(TXgdWriteXML& writer) {
    if (val != stuvSingle) TXGDBase::WriteAttributes(writer);
}

void TCT_UnderlineProperty::Preset() {
    val = stuvSingle;
}

// A data bar without value objects is written empty; with them its colour always follows.
void TCT_DataBar::WriteChildren(TXgdWriteXML& writer) {
    if (cfvo.Count() == 0) return;
    cfvo.Write(writer, "cfvo");
    color.WriteAttributes(writer);
    writer.WriteSimpleTag("color");
}

}  // namespace qm::xlsx

namespace qm::xlsx {

// ---- the grid ----

// Column ranges go to the document's events, whichever cols element holds them.
int32_t TCT_Cols::CountContent() {
    return SetCounts(0, 0, Doc().OnWriteCol ? 1 : 0);
}

void TCT_Cols::ChildClosed() {
    if (col.Flags != 0 && Doc().OnReadCol) Doc().OnReadCol(col);
    col.Flags = 0;
}

void TCT_Cols::WriteChildren(TXgdWriteXML& writer) {
    if (!Doc().OnWriteCol) return;
    for (;;) {
        bool more = false;
        Doc().OnWriteCol(col, more);
        if (!more) break;
        col.WriteAttributes(writer);
        writer.WriteSimpleTag("col");
    }
}

// The most frequent tag of a sheet: one byte decides.
TXGDBase* TCT_Row::ChildForTag(qm::TXGDReader& reader) {
    if (reader.TagStartsWithC()) {
        // A cell is cleared after its event; only one whose end was never seen needs it here.
        if (Cell.Flags != 0) Cell.Clear();
        Cell.Flags = xfRead;
        return &Cell;
    }
    return ReportUnknownTag(static_cast<TXGDReader&>(reader));
}

TXGDBase* TCT_Cell::ChildForTag(qm::TXGDReader& reader) {
    if (reader.TagStartsWithV()) {
        static_cast<TXGDReader&>(reader).CaptureText(V);
        return this;
    }
    return TXGDBase::ChildForTag(reader);
}

// ---- page breaks ----

// The count is always that of the breaks held.
int32_t TCT_PageBreak::CountContent() {
    const int32_t children = brk.CountToWrite();
    return SetCounts(brk.Count() > 0 || manualBreakCount != 0 ? 1 : 0, 0, children);
}

void TCT_PageBreak::WriteAttributes(TXgdWriteXML& writer) {
    writer.AddAttribute("count", xgdPUtils::XmlIntToStr(brk.Count()));
    if (manualBreakCount != 0) writer.AddAttribute("manualBreakCount", xgdPUtils::XmlIntToStr(manualBreakCount));
}

}  // namespace qm::xlsx
