/*
 * Reads a stream into the element tree under Root and writes that tree back, counting its content
 * first because the element writers test the result.
 */
#include "excel/spreadsheetml/XgdDocXLSX.h"

namespace qm::xlsx {

TXGDDocXLSX::TXGDDocXLSX() : Root(this), Reader(Errors, Root) {}

int64_t TXGDDocXLSX::LoadFromStream(TStream& stream) {
    return Reader.Parse(stream);
}

void TXGDDocXLSX::SaveToStream(TStream& stream, const TXgdClassDesc& rootClass) {
    Writer.BeginDocument(stream);
    Root.WriteClass = &rootClass;
    Root.CountContent();
    Root.WriteChildren(Writer);
    Writer.Flush();
}

}  // namespace qm::xlsx
