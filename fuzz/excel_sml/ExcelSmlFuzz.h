#pragma once
// One input through the SpreadsheetML element classes: read as a part with every read event
// installed, then every root that was read written back, as the workbook reader and writer use
// them. Bad XML raises; anything else that goes wrong is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "excel/base/XLSClasses.h"
#include "excel/base/XLSUtils.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"

namespace qm::fuzz {

inline int ParseSpreadsheetMlInput(const uint8_t* data, std::size_t size) {
    using namespace qm::xlsx;
    TXGDDocXLSX doc;
    std::size_t touched = 0;
    doc.Errors.SetOnError([&](TXgdPErrors& e) { touched += e.Text.size(); });
    doc.OnReadCol = [&](TCT_Col& c) { touched += static_cast<std::size_t>(c.min); };
    TCT_Worksheet& ws = doc.GetWorksheet();
    ws.sheetData.OnReadRow = [&](TCT_Row& r) { touched += r.spans.GetDelimitedText().size(); };
    ws.sheetData.row.OnReadCell = [&](TCT_Cell& c) { touched += c.V.size() + c.f.Text.size() + c.is.Text.size(); };
    ws.mergeCells.OnReadMergeCell = [&](TCT_MergeCell& m) { touched += m.ref.size(); };
    ws.hyperlinks.OnReadHyperlink = [&](TCT_Hyperlink& h) { touched += h.ref.size(); };
    doc.GetSst().OnReadString = [&](TCT_Rst& s) { touched += s.Text.size() + static_cast<std::size_t>(s.r.Count()); };
    doc.GetComments().commentList.OnReadComment = [&](TCT_Comment& c) { touched += c.ref.size(); };
    doc.GetWorkbook().definedNames.OnReadDefinedName = [&](TCT_DefinedName& n) { touched += n.Text.size(); };
    TPointerMemoryStream in;
    in.AssignMemory(data, static_cast<int64_t>(size));
    try {
        doc.LoadFromStream(in);
    } catch (const std::exception&) {
        return 0;
    }
    for (const TXgdClassDesc* root : {&TCT_Stylesheet::Desc, &TCT_Sst::Desc, &TCT_Workbook::Desc, &TCT_Comments::Desc,
                                      &TCT_Table::Desc, &TCT_Chartsheet::Desc, &TCT_Dialogsheet::Desc,
                                      &TCT_Worksheet::Desc}) {
        TMemoryStream out;
        try {
            doc.SaveToStream(out, *root);
        } catch (const std::exception&) {
            // A read value too long for one element's attributes: the writer refuses it.
        }
        touched += static_cast<std::size_t>(out.GetSize());
    }
    TXGDDocXLink link;
    TPointerMemoryStream again;
    again.AssignMemory(data, static_cast<int64_t>(size));
    try {
        link.LoadFromStream(again);
        TMemoryStream out;
        link.SaveToStream(out);
    } catch (const std::exception&) {
    }
    return touched == static_cast<std::size_t>(-1) ? 1 : 0;
}

}  // namespace qm::fuzz
