#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "excel/model/BIFF5.h"
#include "excel/model/BIFF_Names.h"
#include "excel/model/BIFF_RecordStorage.h"
#include "excel/model/BIFF_Stream.h"
#include "excel/package/XLSClasses.h"
#include "excel/model/XLSClassFactory.h"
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

// Arbitrary bytes as a workbook stream, read into the model: a stream that starts with a BIFF8
// BOF goes into a compound file as "Workbook", one with a BIFF2-4 BOF is read as it is, any
// other goes in as "Book". Every input ends in the model or in an error text, which is returned.
inline std::string ReadWorkbookError(const uint8_t* data, std::size_t size, bool drawingsRaw = true) {
    TXLSDefaultClassFactory factory;
    TXssManager model(&factory, nullptr);
    model.CreateMembers();
    TBIFFFileManager files(model);
    files.DrawingsRaw = drawingsRaw;
    const uint16_t first = size >= 2 ? static_cast<uint16_t>(data[0] | data[1] << 8) : 0;
    const uint16_t version = size >= 6 ? static_cast<uint16_t>(data[4] | data[5] << 8) : 0;
    std::string error;
    try {
        TMemoryStream source;
        if (first == 0x0009 || first == 0x0209 || first == 0x0409) {
            source.Write(data, static_cast<std::int64_t>(size));
        } else {
            TCompoundFile file;
            TCfbElement* stream = file.Root().CreateStream(first == 0x0809 && version == 0x0600 ? "Workbook" : "Book");
            stream->Bytes().assign(data, data + size);
            const std::vector<uint8_t> image = file.SaveToMemory();
            source.Write(image.data(), static_cast<std::int64_t>(image.size()));
        }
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

inline int ReadWorkbookInput(const uint8_t* data, std::size_t size) {
    ReadWorkbookError(data, size);
    ReadDrawings(data, size);
    return 0;
}

}  // namespace qm::fuzz
