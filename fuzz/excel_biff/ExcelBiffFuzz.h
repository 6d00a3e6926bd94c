#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "excel/xls/BIFF5.h"
#include "excel/model/BIFF_Names.h"
#include "excel/xls/BIFF_RecordStorage.h"
#include "excel/model/BIFF_Stream.h"
#include "excel/base/XLSClasses.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssManager.h"
#include "foundation/Exception.h"

namespace qm::fuzz {

// Arbitrary bytes as a run of BIFF records (id, length, data): the external-reference records
// go to the tables, the rest to the record storages; then every text is made, sheets are
// inserted and deleted, and the tables are written and read back.
inline int ParseBiffRecords(const uint8_t* data, std::size_t size) {
    TExternalNames names;
    TRecordStorageGlobals globals;
    TRecordStorageSheet sheet;
    int32_t crnSheet = 0;
    for (std::size_t at = 0; at + 4 <= size;) {
        const uint16_t id = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        const std::size_t length = std::min<std::size_t>(static_cast<uint16_t>(data[at + 2] | data[at + 3] << 8),
                                                         size - at - 4);
        const uint8_t* body = data + at + 4;
        at += 4 + length;
        const auto n = static_cast<int32_t>(length);
        try {
            switch (id) {
                case 0x01AE: names.AddSupBook(body, n); break;
                case 0x0023: names.AddExternName(body, n); break;
                case 0x0059: crnSheet = n >= 4 ? body[2] | body[3] << 8 : 0; break;
                case 0x005A: names.AddCRN(crnSheet, body, n); break;
                case 0x0017: names.AddExternSheets(body, n); break;
                default:
                    if (id >= 0x8000) {
                        globals.PutMarker(id);
                        sheet.PutMarker(id);
                    } else {
                        globals.PutRecord(id, static_cast<uint16_t>(length), body);
                        sheet.PutRecord(id, static_cast<uint16_t>(length), body);
                    }
            }
        } catch (const Exception&) {
        }
    }
    for (int32_t i = 0; i < names.SupBooks.Count(); ++i) {
        names.SupBooks.Items(i)->PathText();
        names.SupBooks.Items(i)->FileText();
    }
    for (int32_t i = 0; i < names.ExtSheets.Count(); ++i) {
        names.RefText(i, -1);
        names.RefText(i, 1);
        int32_t first = 0, last = 0;
        names.GetSheetRange(i, first, last);
        names.InternalSheetOf(i);
    }
    int32_t ext = 0, book = 0;
    names.FindExternSheet("C:\\", "Book.xls", "Sheet1", ext, book);
    names.AddExternSheet("C:\\", "Book.xls", "Sheet1", ext, book);
    names.GetInternalExtSheet(1, 3);
    names.SheetDeleted(1);
    names.SheetInserted(0);
    TMemoryStream target;
    TXLSStream stream;
    stream.TargetStream = &target;
    stream.CreateWrite("", xvExcel40);
    names.Write(stream);
    globals.WriteAll(stream);
    sheet.WriteAll(stream);
    // What was written reads again.
    TExternalNames again;
    const uint8_t* out = target.Memory();
    for (std::size_t at = 0; at + 4 <= static_cast<std::size_t>(target.GetSize());) {
        const uint16_t id = static_cast<uint16_t>(out[at] | out[at + 1] << 8);
        const uint16_t length = static_cast<uint16_t>(out[at + 2] | out[at + 3] << 8);
        if (id == 0x01AE) again.AddSupBook(out + at + 4, length);
        if (id == 0x0017) again.AddExternSheets(out + at + 4, length);
        at += 4 + length;
    }
    if (again.SupBooks.Count() != names.SupBooks.Count()) throw std::logic_error("a SUPBOOK did not read back");
    return 0;
}

// Arbitrary bytes as a workbook file: a stream that starts with a BIFF8 BOF goes into a
// compound file as "Workbook", one with a BIFF2-4 BOF is taken as it is, any other goes in as
// "Book".
inline std::vector<uint8_t> WorkbookFile(const uint8_t* data, std::size_t size) {
    const uint16_t first = size >= 2 ? static_cast<uint16_t>(data[0] | data[1] << 8) : 0;
    const uint16_t version = size >= 6 ? static_cast<uint16_t>(data[4] | data[5] << 8) : 0;
    if (first == 0x0009 || first == 0x0209 || first == 0x0409) return {data, data + size};
    TCompoundFile file;
    TCfbElement* stream = file.Root().CreateStream(first == 0x0809 && version == 0x0600 ? "Workbook" : "Book");
    stream->Bytes().assign(data, data + size);
    return file.SaveToMemory();
}

// Arbitrary bytes as a workbook file (WorkbookFile), read into the model. Every input ends in
// the model or in an error text, which is returned.
inline std::string ReadWorkbookError(const uint8_t* data, std::size_t size, bool drawingsRaw = true) {
    TXLSDefaultClassFactory factory;
    TXssManager model(&factory, nullptr);
    model.CreateMembers();
    TBIFFFileManager files(model);
    files.DrawingsRaw = drawingsRaw;
    std::string error;
    try {
        TMemoryStream source;
        const std::vector<uint8_t> image = WorkbookFile(data, size);
        source.Write(image.data(), static_cast<std::int64_t>(image.size()));
        source.SetPosition(0);
        files.Read(&source);
    } catch (const Exception& e) {
        error = e.what();
    }
    // What was read can be walked.
    for (int32_t i = 0; i < model.Worksheets().Count(); ++i) {
        TXLSCellMMU& cells = *model.Worksheets().GetItems(i)->Cells;
        if (!cells.BeginIterate(0)) continue;
        while (cells.IterateNext()) {
            if (TXLSCellMMU::CellType(cells.IterItem().Type) == xctString) cells.GetString(cells.IterItem());
        }
    }
    return error;
}

// The drawing units' reading: the shapes in the stores, the pictures of the group, and the
// workbook written again.
inline void ReadDrawings(const uint8_t* data, std::size_t size) {
    TXLSDefaultClassFactory factory;
    TXssManager model(&factory, nullptr);
    model.CreateMembers();
    TBIFFFileManager files(model);
    files.DrawingsRaw = false;
    try {
        TCompoundFile file;
        file.Root().CreateStream("Workbook")->Bytes().assign(data, data + size);
        const std::vector<uint8_t> image = file.SaveToMemory();
        TMemoryStream source;
        source.Write(image.data(), static_cast<std::int64_t>(image.size()));
        source.SetPosition(0);
        files.Read(&source);
    } catch (const Exception&) {
    }
    for (int32_t i = 0; i < files.DrawingGroup.PictureCount(); ++i) files.DrawingGroup.Picture(i);
    std::size_t texts = 0;
    for (int32_t i = 0; i < files.Sheets.Count(); ++i) {
        TSheet& sheet = *files.Sheets.GetSheet(i);
        for (const auto& note : sheet.DrawingObjects.Notes) texts += note->Text.size();
        sheet.ShiftControlRefs(-1);
        if (i == 0) sheet.Drawing.AddPicture(files.DrawingGroup, files.DrawingGroup.AddPicture({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 7), "x", {});
    }
    try {
        TMemoryStream target;
        files.Write(&target);
    } catch (const Exception&) {
    }
    (void)texts;
}

// A cell as the store keeps it: type, format and value (a number by its bits).
inline std::string CellText(TXLSCellType type, int32_t style, double number, bool boolean, TXssCellError error,
                            std::string_view text) {
    std::string out = std::to_string(type) + "/" + std::to_string(style) + ":";
    switch (type) {
        case xctFloat:
        case xctFloatFormula: {
            uint64_t bits = 0;
            std::memcpy(&bits, &number, 8);
            return out + std::to_string(bits);
        }
        case xctBoolean:
        case xctBooleanFormula: return out + (boolean ? "1" : "0");
        case xctError:
        case xctErrorFormula: return out + std::to_string(error);
        case xctString:
        case xctStringFormula: return out + std::string(text);
        default: return out;
    }
}

using TCellMap = std::map<std::pair<int32_t, int32_t>, std::string>;

// The cells of a worksheet of the whole read, by row and column.
inline TCellMap StoredCells(TXssManager& model, int32_t sheet) {
    TCellMap cells;
    TXLSCellMMU& store = *model.Worksheets().GetItems(sheet)->Cells;
    if (!store.BeginIterate(0)) return cells;
    while (store.IterateNext()) {
        const TXLSCellItem& item = store.IterItem();
        const TXLSCellType type = TXLSCellMMU::CellType(item.Type);
        double number = 0;
        bool boolean = false;
        TXssCellError error = errUnknown;
        std::string text;
        switch (type) {
            case xctFloat: number = TXLSCellMMU::GetFloat(item); break;
            case xctFloatFormula: number = TXLSCellMMU::GetFormulaFloat(item); break;
            case xctBoolean: boolean = TXLSCellMMU::GetBoolean(item); break;
            case xctBooleanFormula: boolean = TXLSCellMMU::GetFormulaBoolean(item); break;
            case xctError: error = TXLSCellMMU::GetError(item); break;
            case xctErrorFormula: error = TXLSCellMMU::GetFormulaError(item); break;
            case xctString: text = model.SharedStrings().GetItemView(TXLSCellMMU::GetStringIndex(item)); break;
            case xctStringFormula: text = TXLSCellMMU::GetFormulaString(item); break;
            default: break;
        }
        cells[{store.IterRow(), store.IterCol()}] =
            CellText(type, TXLSCellMMU::GetStyle(item), number, boolean, error, text);
    }
    return cells;
}

// The event road (globals, then each worksheet's cell records) against the whole read of the
// same file: where the whole read succeeds and the event road takes the file, every worksheet
// gives the same cells, the last one of a place counting as in the store. True when the cells
// were compared.
inline bool CompareEventRoad(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> image = WorkbookFile(data, size);
    TMemoryStream source;
    source.Write(image.data(), static_cast<std::int64_t>(image.size()));
    TXLSDefaultClassFactory factory;
    TXssManager whole(&factory, nullptr);
    whole.CreateMembers();
    TBIFFFileManager wholeFiles(whole);
    try {
        source.SetPosition(0);
        wholeFiles.Read(&source);
    } catch (const Exception&) {
        return false;
    }
    TXssManager head(&factory, nullptr);
    head.CreateMembers();
    TBIFFFileManager headFiles(head);
    source.SetPosition(0);
    if (!headFiles.ReadHead(&source)) return false;
    if (head.Worksheets().Count() != whole.Worksheets().Count()) throw std::logic_error("the roads differ in sheets");
    for (int32_t i = 0; i < whole.Worksheets().Count(); ++i) {
        if (head.Worksheets().GetItems(i)->Name != whole.Worksheets().GetItems(i)->Name)
            throw std::logic_error("the roads differ in a sheet's name");
        TCellMap cells;
        headFiles.ReadSheetCells(i, true, [&](const TXLSReadCell& c) {
            cells[{c.Row, c.Col}] = CellText(c.Type, c.Style, c.Number, c.Boolean, c.Error, c.Text);
        });
        if (cells != StoredCells(whole, i)) throw std::logic_error("the roads differ in the cells of a sheet");
    }
    return true;
}

inline int ReadWorkbookInput(const uint8_t* data, std::size_t size) {
    ReadWorkbookError(data, size);
    ReadDrawings(data, size);
    CompareEventRoad(data, size);
    return 0;
}

}  // namespace qm::fuzz
