#pragma once
#include <cstdint>

#include "excel/xlsx/spreadsheetml/xgdParseXLSX.h"

namespace qm::xlsx {

// One SpreadsheetML part in and out of element objects: the root tag of a part chooses the root
// element that reads it, and a save writes one root element as a part.
class TXGDDocXLSX : public TXGDDocBase {
public:
    TXGDDocXLSX();

    T__ROOT__ Root;
    TXGDReader Reader;
    TXgdWriteXML Writer;

    // Adds what the part holds to the roots (nothing is cleared first); the bytes read. The
    // reader's errors pass to the caller.
    int64_t LoadFromStream(TStream& stream);
    // The declaration, then the root of that class when it has anything to write.
    void SaveToStream(TStream& stream, const TXgdClassDesc& rootClass);
    template <typename TRootClass>
    void SaveToStream(TStream& stream) {
        SaveToStream(stream, TRootClass::Desc);
    }

    TCT_Stylesheet& GetStyleSheet() { return Root.styleSheet; }
    TCT_Sst& GetSst() { return Root.sst; }
    TCT_Comments& GetComments() { return Root.comments; }
    TCT_Table& GetTable() { return Root.table; }
    TCT_Workbook& GetWorkbook() { return Root.workbook; }
    TCT_Worksheet& GetWorksheet() { return Root.worksheet; }
    TCT_Chartsheet& GetChartsheet() { return Root.chartsheet; }
};

// An external-link part: the cached names and values of another workbook, or a DDE or OLE link.
class TXGDDocXLink : public TXGDDocBase {
public:
    TXGDDocXLink();

    T__ROOT_XLink__ Root;
    TXGDReader Reader;
    TXgdWriteXML Writer;

    int64_t LoadFromStream(TStream& stream);
    // The declaration, then the link when it has anything to write.
    void SaveToStream(TStream& stream);

    TCT_ExternalLink& GetExternalLink() { return Root.externalLink; }
};

}  // namespace qm::xlsx
