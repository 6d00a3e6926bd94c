// The behaviours of element classes that their descriptors do not cover, and the hand-written
// forms of the operations that run once per cell and row.
#include <charconv>

#include "excel/xlsx/spreadsheetml/xgdParseXLSX.h"

namespace qm::xlsx {

namespace {

void AddInt(TXgdWriteXML& writer, std::string_view name, int64_t value) {
    char buf[24];
    writer.AddAttribute(name, std::string_view(buf, std::to_chars(buf, buf + sizeof buf, value).ptr));
}

void AddTrue(TXgdWriteXML& writer, std::string_view name) {
    writer.AddAttribute(name, "1");
}

// The text of an enumeration attribute as the descriptor writes it (an unset one is empty).
std::string_view EnumText(const TXgdClassDesc& desc, std::size_t index, uint8_t ordinal) {
    const TXgdEnumDesc& e = *desc.Attributes[index].Enum;
    return ordinal < e.Count ? e.Texts[ordinal] : std::string_view();
}

}  // namespace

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

// Rows, cells and their formulas and inline texts are reset, counted and written once per item
// of a sheet, read or written: field by field rather than through the descriptors. Each does
// what the descriptor-driven operation does, in the same order.

void TCT_Row::Reset(bool read) {
    BeginReset();
    r = 0;
    spans.Clear();
    s = 0;
    customFormat = false;
    ht = 0.0;
    hidden = false;
    customHeight = false;
    outlineLevel = 0;
    collapsed = false;
    thickTop = false;
    thickBot = false;
    ph = false;
    ResetSingle(Cell, read);
    ResetSingle(extLst, read);
}

int32_t TCT_Row::CountContent() {
    const int32_t attributes = (r != 0) + (spans.GetCount() > 0) + (s != 0) + customFormat + (ht != 0.0) + hidden +
                               customHeight + (outlineLevel != 0) + collapsed + thickTop + thickBot + ph;
    const int32_t children = Cell.CountContent() + extLst.CountContent();
    return SetCounts(attributes, 0, children);
}

void TCT_Row::WriteAttributes(TXgdWriteXML& writer) {
    if (r != 0) AddInt(writer, "r", r);
    if (spans.GetCount() > 0) writer.AddAttribute("spans", spans.GetDelimitedText());
    if (s != 0) AddInt(writer, "s", s);
    if (customFormat) AddTrue(writer, "customFormat");
    if (ht != 0.0) writer.AddAttribute("ht", xgdPUtils::XmlFloatToStr(ht));
    if (hidden) AddTrue(writer, "hidden");
    if (customHeight) AddTrue(writer, "customHeight");
    if (outlineLevel != 0) AddInt(writer, "outlineLevel", outlineLevel);
    if (collapsed) AddTrue(writer, "collapsed");
    if (thickTop) AddTrue(writer, "thickTop");
    if (thickBot) AddTrue(writer, "thickBot");
    if (ph) AddTrue(writer, "ph");
}

void TCT_Cell::Reset(bool read) {
    BeginReset();
    r.clear();
    s = 0;
    t = stctN;
    cm = 0;
    vm = 0;
    ph = false;
    ResetSingle(f, read);
    V.clear();
    ResetSingle(is, read);
}

int32_t TCT_Cell::CountContent() {
    const int32_t attributes =
        !r.empty() + (s != 0) + (t.Ordinal() != stctN) + (cm != 0) + (vm != 0) + ph;
    const int32_t children = f.CountContent() + !V.empty() + is.CountContent();
    return SetCounts(attributes, 0, children);
}

void TCT_Cell::WriteAttributes(TXgdWriteXML& writer) {
    if (!r.empty()) writer.AddAttribute("r", r);
    if (s != 0) AddInt(writer, "s", s);
    if (t.Ordinal() != stctN) writer.AddAttribute("t", EnumText(Desc, 2, t.Ordinal()));
    if (cm != 0) AddInt(writer, "cm", cm);
    if (vm != 0) AddInt(writer, "vm", vm);
    if (ph) AddTrue(writer, "ph");
}

void TCT_Cell::WriteChildren(TXgdWriteXML& writer) {
    if (f.IsAssigned()) WriteSingle(writer, "f", f);
    if (!V.empty()) writer.WriteTextTag("v", V);
    if (is.IsAssigned()) WriteSingle(writer, "is", is);
}

void TCT_CellFormula::Reset(bool) {
    BeginReset();
    t = stcftNormal;
    aca = false;
    ref.clear();
    dt2D = false;
    dtr = false;
    del1 = false;
    del2 = false;
    r1.clear();
    r2.clear();
    ca = false;
    si = 65535;
    bx = false;
    Text.clear();
}

int32_t TCT_CellFormula::CountContent() {
    const int32_t attributes = (t.Ordinal() != stcftNormal) + aca + !ref.empty() + dt2D + dtr + del1 + del2 +
                               !r1.empty() + !r2.empty() + ca + (si != 65535) + bx;
    return SetCounts(attributes, !Text.empty(), 0);
}

void TCT_CellFormula::WriteAttributes(TXgdWriteXML& writer) {
    if (t.Ordinal() != stcftNormal) writer.AddAttribute("t", EnumText(Desc, 0, t.Ordinal()));
    if (aca) AddTrue(writer, "aca");
    if (!ref.empty()) writer.AddAttribute("ref", ref);
    if (dt2D) AddTrue(writer, "dt2D");
    if (dtr) AddTrue(writer, "dtr");
    if (del1) AddTrue(writer, "del1");
    if (del2) AddTrue(writer, "del2");
    if (!r1.empty()) writer.AddAttribute("r1", r1);
    if (!r2.empty()) writer.AddAttribute("r2", r2);
    if (ca) AddTrue(writer, "ca");
    if (si != 65535) AddInt(writer, "si", si);
    if (bx) AddTrue(writer, "bx");
}

void TCT_Rst::Reset(bool read) {
    BeginReset();
    Text.clear();
    r.Clear();
    rPh.Clear();
    ResetSingle(phoneticPr, read);
}

// Under every row and every inline text.
void TCT_ExtensionList::Reset(bool) {
    BeginReset();
    ext.Clear();
}

int32_t TCT_ExtensionList::CountContent() {
    return SetCounts(0, 0, ext.CountToWrite());
}

void TCT_PhoneticPr::Reset(bool) {
    BeginReset();
    fontId = -1;
    type = stptFullwidthKatakana;
    alignment = stpaLeft;
}

int32_t TCT_PhoneticPr::CountContent() {
    return SetCounts((fontId != -1) + (type.Ordinal() != stptFullwidthKatakana) + (alignment.Ordinal() != stpaLeft), 0, 0);
}

int32_t TCT_Rst::CountContent() {
    const int32_t children = !Text.empty() + r.CountToWrite() + rPh.CountToWrite() + phoneticPr.CountContent();
    return SetCounts(0, 0, children);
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
