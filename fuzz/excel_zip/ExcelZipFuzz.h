#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "excel/base/XLSUtils.h"
#include "excel/xlsx/package/XLSZip.h"
#include "excel/xlsx/package/XssFileData.h"
#include "foundation/Exception.h"

namespace qm::fuzz {

// Enough of a member to reach its end in a small input; a large one is read this far.
constexpr int64_t kReadLimit = 16 << 20;

inline void ReadAll(TStream& stream) {
    char buf[65536];
    int64_t total = 0;
    for (int64_t n; total < kReadLimit && (n = stream.Read(buf, sizeof buf)) > 0;) total += n;
    if (total > stream.GetSize()) throw std::logic_error("a member gave more than its size");
}

// Every member of the archive, read to its end.
inline void ReadArchive(TStream& in) {
    TXLSZipArchive zip;
    try {
        zip.OpenRead(in);
    } catch (const Exception&) {
        return;
    }
    for (int32_t i = 0; i < zip.Count(); ++i) {
        TXLSZipFile* member = zip.GetItems(i);
        if (zip.IndexOf(member->GetFileName()) < 0) throw std::logic_error("a member is not found by its name");
        try {
            member->Open();
            if (member->IsOpen()) ReadAll(*member);
        } catch (const Exception&) {
        }
        member->Close();
    }
}

// The bytes as a workbook package: read as the OOXML reader does (every part the workbook
// relates to opened and read), then written back with the kept parts, and the written package
// must read again.
inline void ReadPackage(TStream& in) {
    TXssFileData data;
    try {
        in.SetPosition(0);
        data.BeginRead(in);
        TOPC_XLSX& pkg = data.Package();
        pkg.OpenWorkbook();
        TOPCItem* wb = pkg.Workbook();
        for (int32_t i = 0; i < wb->Count(); ++i) {
            TOPCItem& child = *wb->GetItems(i);
            if (child.Type == TOPC_XLSX::R_worksheet) data.AddSheetId(child.GetId());
            if (!child.Internal || child.Type == TOPC_XLSX::R_theme) continue;
            try {
                std::unique_ptr<TStream> part = pkg.OpenItemStream(child);
                ReadAll(*part);
            } catch (const Exception&) {
            }
        }
        data.SaveUnreadParts();
        pkg.Close();
    } catch (const Exception&) {
        return;
    }
    TMemoryStream out;
    data.BeginWrite(out);
    TOPC_XLSX& pkg = data.Package();
    pkg.AddWorkbook();
    for (int32_t i = 0; i < data.SheetCount(); ++i) data.WriteSheetParts(i, *pkg.AddWorksheet(i + 1));
    data.EndWrite();
    TXssFileData again;
    out.SetPosition(0);
    again.BeginRead(out);
}

inline int OpenPackageInput(const uint8_t* data, std::size_t size) {
    TPointerMemoryStream in;
    in.AssignMemory(data, static_cast<int64_t>(size));
    ReadArchive(in);
    ReadPackage(in);
    return 0;
}

}  // namespace qm::fuzz
