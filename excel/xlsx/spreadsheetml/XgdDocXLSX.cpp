#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm::xlsx {

TXGDDocXLSX::TXGDDocXLSX() : Root(this), Reader(Errors, Root) {
    scope_ = &Reader;
}

int64_t TXGDDocXLSX::LoadFromStream(TStream& stream) {
    return Reader.Parse(stream);
}

namespace {

void Save(TXgdWriteXML& writer, TXGDRootHolder& root, TStream& stream, const TXgdClassDesc& rootClass) {
    writer.BeginDocument(stream);
    root.WriteClass = &rootClass;
    root.CountContent();
    root.WriteChildren(writer);
    writer.Flush();
}

}  // namespace

void TXGDDocXLSX::SaveToStream(TStream& stream, const TXgdClassDesc& rootClass) {
    Save(Writer, Root, stream, rootClass);
}

TXGDDocXLink::TXGDDocXLink() : Root(this), Reader(Errors, Root) {
    scope_ = &Reader;
}

int64_t TXGDDocXLink::LoadFromStream(TStream& stream) {
    return Reader.Parse(stream);
}

void TXGDDocXLink::SaveToStream(TStream& stream) {
    Save(Writer, Root, stream, TCT_ExternalLink::Desc);
}

}  // namespace qm::xlsx
