/*
 * Builds the workbook a new .xls starts from and takes it through three forms: a filled model, the
 * bytes of the compound file, and a ZIP archive with that file as a member. BuildEmptyWorkbook
 * fills the model behind a file manager, WriteEmptyWorkbook runs it on a model of its own and lets
 * the manager write to memory, and MakeEmptyWorkbookArchive packs the result. EmptyWorkbookBytes
 * goes the other way and starts from the built-in archive, so it never touches a model.
 */
#include "excel/xls/BIFF_EmptyWorkbook.h"

#include <memory>

#include "excel/base/XLSClasses.h"
#include "excel/base/XLSUtils.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "excel/model/XssUtils.h"
#include "excel/model/XssXFEditor.h"
#include "excel/xls/BIFF5.h"
#include "excel/xlsx/package/XLSZip.h"

namespace qm {

namespace {

// BIFF font and number format of the 21 cell formats of a new file: 0-14
// style formats (1-4 on the second and third font), 15 the default cell
// format, 16-20 those of the Comma, Comma [0], Currency, Currency [0] and
// Percent styles.
struct TXFShape {
    std::uint16_t font, format, type;
};
constexpr TXFShape EmptyXFs[21] = {
    {0, 0, 0xFFF5},  {1, 0, 0xFFF5},  {1, 0, 0xFFF5},  {2, 0, 0xFFF5},  {2, 0, 0xFFF5},  {0, 0, 0xFFF5},
    {0, 0, 0xFFF5},  {0, 0, 0xFFF5},  {0, 0, 0xFFF5},  {0, 0, 0xFFF5},  {0, 0, 0xFFF5},  {0, 0, 0xFFF5},
    {0, 0, 0xFFF5},  {0, 0, 0xFFF5},  {0, 0, 0xFFF5},  {0, 0, 0x0001},  {1, 43, 0xFFF5}, {1, 41, 0xFFF5},
    {1, 44, 0xFFF5}, {1, 42, 0xFFF5}, {1, 9, 0xFFF5}};

}  // namespace

void BuildEmptyWorkbook(TBIFFFileManager& manager) {
    TXssManager& model = manager.Model;
    model.Clear(0);
    manager.Clear();
    manager.SetVersion(xvExcel97);
    model.SetVersion(xvExcel97);
    TXssDataStyleSheet& styles = model.StyleSheet();
    // BIFF fonts 0-3 are model fonts 1-4; position 5 stands for BIFF font 4, which no file holds.
    for (int32_t i = 0; i < 5; ++i) {
        TXssFont* font = styles.Fonts.Add();
        if (i == 4) {
            font->Assign(*styles.Fonts.GetDefaultFont());
            continue;
        }
        font->SetName("Arial");
        font->SetSize(10);
        font->SetFamily(0);
        font->SetCharset(0);
        font->SetScheme(0);
        TXssColor color;
        XssUtils::MakeXssColorAuto(color, 0);
        font->SetColor(color);
    }
    for (const TXFShape& shape : EmptyXFs) {
        auto xf = std::make_unique<TXssXF>(&styles.XFs);
        xf->BiffXFWord = shape.type;
        // BIFF font n is model font n + 1, so font 2 of the table takes item 3.
        xf->SetFont(styles.Fonts.GetItems(shape.font + 1));
        xf->SetNumFmt(styles.NumFmts.GetItems(shape.format));
        // The low two bits of the type word are the protection value: 0xFFF5 & 3 and 0x0001 & 3
        // both give 1.
        xf->SetProtection(shape.type & 3);
        xf->GetAlignment().SetVertAlignment(2);  // bottom
        TXssFill* fill = styles.Fills.Add();
        XssUtils::MakeXssColorIndexed(fill->GetFgColorRef(), 64, styles.Palette);
        XssUtils::MakeXssColorIndexed(fill->GetBgColorRef(), 64, styles.Palette);
        xf->SetFill(fill);
        xf->SetBorder(styles.Borders.Add());
        // AddXF takes over the ownership, so a plain pointer is kept to reach the format after the
        // move.
        TXssXF* raw = xf.get();
        styles.XFs.AddXF(std::move(xf));
        raw->DefaultItem = true;
        styles.XFEditor->UseXFObject(raw);
    }
    manager.DefaultStyles = true;  // the six fixed STYLE records
    model.Worksheets().Add(-1)->Name = "Sheet1";
    // The manager gets a sheet entry here only if adding the worksheet has not already made one.
    if (manager.Sheets.Count() == 0) manager.Sheets.Add(0);
    model.AfterRead();
}

std::vector<std::uint8_t> WriteEmptyWorkbook() {
    TXLSDefaultClassFactory factory;
    TXLSErrorManager errors;
    // The order of these locals matters: they are destroyed in reverse, so the model goes before
    // the factory and error manager it was given, and the file manager before the model.
    TXssManager model(&factory, &errors);
    model.CreateMembers();
    TBIFFFileManager manager(model);
    BuildEmptyWorkbook(manager);
    TMemoryStream target;
    manager.Write(&target);
    return {target.Memory(), target.Memory() + target.GetSize()};
}

std::vector<std::uint8_t> MakeEmptyWorkbookArchive() {
    const std::vector<std::uint8_t> workbook = WriteEmptyWorkbook();
    TMemoryStream member;
    member.Write(workbook.data(), static_cast<int64_t>(workbook.size()));
    // Writing leaves the position behind the last byte, so it goes back to 0 before the stream is
    // handed on for reading.
    member.SetPosition(0);
    TMemoryStream archive;
    {
        // The block closes the archive and ends its object before the bytes of the stream are
        // copied out below.
        TXLSZipArchive zip;
        zip.OpenWrite(archive);
        zip.AddFile(EmptyWorkbookMember, member);
        zip.Close();
    }
    return {archive.Memory(), archive.Memory() + archive.GetSize()};
}

std::vector<std::uint8_t> EmptyWorkbookBytes() {
    const std::span<const std::uint8_t> archive = EmptyWorkbookArchive();
    TMemoryStream source;
    source.Write(archive.data(), static_cast<int64_t>(archive.size()));
    source.SetPosition(0);
    TXLSZipArchive zip;
    zip.OpenRead(source);
    const int32_t index = zip.IndexOf(EmptyWorkbookMember);
    if (index < 0) return {};
    TMemoryStream member;
    zip.GetItems(index)->ExtractToStream(member);
    return {member.Memory(), member.Memory() + member.GetSize()};
}

}  // namespace qm
