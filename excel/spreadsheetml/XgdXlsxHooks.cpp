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
