/*
 * Reads and writes workbooks in two formats over one shared model, with the BIFF member deciding
 * which format is reported and saved. Each load sets the version, empties the model, calls
 * BeginRead, runs the reader and finishes in AfterRead. A head read instead keeps its file and
 * reader open, so that cells can later be streamed sheet by sheet to a callback until CloseHead.
 * Drawing objects found by the BIFF reader are copied into the sheets once the load is over.
 */
#include "excel/book/XLSBook.h"

#include <algorithm>
#include <cctype>

#include "excel/base/XLSFileStreams.h"
#include "excel/model/XLSMergedCells.h"
#include "excel/model/XssXFEditor.h"
#include "excel/xls/BIFF_EmptyWorkbook.h"
#include "excel/xlsx/XLSReadXLSX.h"
#include "excel/xlsx/XLSWriteXLSX.h"
#include "excel/xlsx/XgdDocXLSXDrawing.h"
#include "foundation/UFileUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

// May be replaced or emptied by the program; SetVersion tests it before calling.
std::function<std::vector<std::uint8_t>()> TXLSBook::EmptyWorkbook = EmptyWorkbookBytes;

// ---- TXLSClassFactoryImpl ----

std::unique_ptr<TObject> TXLSClassFactoryImpl::CreateAClass(std::uint8_t kind, TObject* data) {
    switch (kind) {
        case xckDefinedNames:
            return std::make_unique<TXLSNames>(this, Book.Model(), Book.FormulaHandlerOf());
        case xckDefinedName:
            // The cast is unchecked: it relies on the workbook's name list having been made by the
            // xckDefinedNames case above, and on that list existing before its names.
            return std::make_unique<TXLSName>(static_cast<TXLSNames*>(Book.Model().Workbook().DefinedNames.get()));
        case xckMergedCells: return std::make_unique<TXLSMergedCells>(this);
        case xckMergedCell: return std::make_unique<TXLSMergedCell>();
        case xckDrawing: return std::make_unique<TXGDDocXLSXDrawing>();
        default: return plain_.CreateAClass(kind, data);
    }
}

// ---- TXLSBook ----

TXLSBookParts::TXLSBookParts(TXLSBook& book, const TFormatSettings& settings)
    : ClassFactory(book), ModelManager(std::make_unique<TXssManager>(&ClassFactory, &ErrorManager, settings)) {
    // Made after the model it takes by reference and, being declared later, destroyed before it.
    FormulaHandler = std::make_unique<TXLSFormulaHandler>(*ModelManager);
}

TXLSBookParts::~TXLSBookParts() = default;

// TXLSBookParts is the first base, so the manager, formula handler and error manager exist before
// TXLSWorkbook receives references to them, and outlive it on destruction.
TXLSBook::TXLSBook(const TFormatSettings& settings)
    : TXLSBookParts(*this, settings), TXLSWorkbook(*ModelManager, *FormulaHandler, ErrorManager, settings) {
    Manager.CreateMembers();
    Manager.SetVersion(xvExcel2007);
    // New members are already in their cleared state: a Clear(1) here would build every
    // default a second time.
    Manager.XLinks().Clear(1);
    Add();
}

TXLSBook::~TXLSBook() {
    CloseHead();
    // The sheets refer to the model: they go first.
    ClearSheets();
}

// The reader goes first, then the package, and last the file that the reader was opened on. The
// BIFF head is closed ahead of the early return because it does not depend on headReader_.
void TXLSBook::CloseHead() {
    if (BIFF) BIFF->CloseHead();
    if (!headReader_) return;
    headReader_.reset();
    Manager.FileData().Package().Close();
    headFile_.reset();
}

void TXLSBook::Clear(int32_t count) {
    CloseHead();
    ClearSheets();
    // Out-of-range counts are adjusted, not refused: -1 gives 0 sheets and 300 gives 255.
    count = std::clamp(count, 0, 255);
    Manager.Clear(count);
    for (int32_t i = 0; i < count; ++i) Add();
}

// Replaces any earlier file manager and connects the new one to the formula handler and the
// password event. The callbacks capture this and look up BIFF or OnPassword when called, so later
// changes to those members take effect.
void TXLSBook::NewBIFFManager() {
    BIFF = std::make_unique<TBIFFFileManager>(Manager);
    // Sheets through the file manager's tables; names by their number among the workbook's names.
    Formulas.BiffReferenceText = [this](std::string& text, int32_t kind, int32_t index, int32_t nameIndex, int32_t,
                                        int32_t) {
        if (BIFF) BIFF->FormulaHandler.ReferenceText(text, kind, index, nameIndex);
        // "#NAME?" is taken as not resolved by the file manager, and the workbook's names are
        // tried next.
        if (text != "#NAME?") return;
        const TXssDefinedNames* names = Manager.Workbook().DefinedNames.get();
        // nameIndex counts from 1, so 3 means item 2. A number out of range, an emptied slot or an
        // empty name leaves "#NAME?" standing.
        if (names != nullptr && nameIndex >= 1 && nameIndex <= names->Count() && names->GetItems(nameIndex - 1) &&
            !names->GetItems(nameIndex - 1)->name.empty())
            text = names->GetItems(nameIndex - 1)->name;
    };
    BIFF->FileName = Manager.FileName;
    BIFF->WriteMacroProject = false;
    // Copied at this moment, so DrawingsRaw has to be set before the read starts.
    BIFF->DrawingsRaw = DrawingsRaw;
    Manager.OnPassword = [this](TXssManager&, std::string& password) {
        if (OnPassword) OnPassword(*this, password);
    };
}

// The drawing objects come last, because they are added to worksheets that must already be in
// place.
void TXLSBook::AfterRead() {
    TXLSWorkbook::AfterRead();
    if (Manager.Reading) Manager.AfterRead();
    TakeOverBIFFObjects();
}

void TXLSBook::TakeOverBIFFObjects() {
    if (!BIFF) return;
    const TEscherGroup& group = BIFF->DrawingGroup;
    // The shorter of the two lists sets the limit, as each index is used in both.
    const int32_t sheets = std::min(Count(), BIFF->Sheets.Count());
    for (int32_t i = 0; i < sheets; ++i) {
        TSheet& sheet = *BIFF->GetSheet(i);
        TXLSWorksheet& worksheet = *Items(i);
        for (std::size_t k = 0; k < sheet.DrawingObjects.Pictures.size(); ++k) {
            const TDrwShape& shape = *sheet.DrawingObjects.Pictures[k];
            // Picture ids count from 1 and 0 means none, hence the subtraction for the group's
            // index.
            if (shape.PictureId == 0) continue;
            TEscherPicture image = group.Picture(static_cast<int32_t>(shape.PictureId) - 1);
            const char* type = nullptr;
            switch (image.BlipType) {
                case 2: type = "emf"; break;
                case 3: type = "wmf"; break;
                case 5: type = "jpg"; break;
                case 6: type = "png"; break;
                case 7: type = "bmp"; break;
                // Continues the loop over the shapes, so a picture of another type is left out.
                default: continue;
            }
            TXLSPicture picture;
            // Built from 1-based sheet and shape numbers: a png in the third shape of the first
            // sheet becomes "Pict1_3.png". Skipped shapes leave gaps in the numbering.
            picture.Name = "Pict" + std::to_string(i + 1) + "_" + std::to_string(k + 1) + "." + type;
            picture.Type = type;
            picture.Bytes = std::move(image.Bytes);
            picture.Anchor = shape.Anchor;
            worksheet.Drawing.AddToDrawing(picture);
        }
        // Each note becomes the comment of its cell, with the text of its shape.
        for (const TEscherNote& note : sheet.Drawing.Notes) {
            TXssComment& comment = *worksheet.Sheet.Comments->Add();
            comment.SetCol(note.Col);
            comment.SetRow(note.Row);
            comment.SetAuthor(note.Author);
            for (const auto& shape : sheet.DrawingObjects.Notes) {
                // Note and shape are matched by ObjectId; without a match no text is assigned.
                if (shape->ObjectId == note.ObjectId) comment.Text = shape->Text;
            }
        }
    }
}

bool TXLSBook::InsertBIFFPicture(const TXLSPicture& picture, int32_t sheetIndex, const TDrwAnchor& offsets) {
    if (!BIFF || sheetIndex < 0 || sheetIndex >= BIFF->Sheets.Count()) return false;
    TSheet& sheet = *BIFF->GetSheet(sheetIndex);
    // Drawings kept raw stay as they were: a second drawing or drawing group beside them would
    // damage the file.
    if (BIFF->Globals.Find(0x00EB) >= 0 || sheet.RecordStore.Find(0x00EC) >= 0) return false;
    // The same numbers as in TakeOverBIFFObjects. The comparison is case-sensitive, and any other
    // type gives 0.
    const std::uint8_t blipType = picture.Type == "png" ? 6 : picture.Type == "jpg" || picture.Type == "jpeg" ? 5
                                                              : picture.Type == "bmp"                        ? 7
                                                                                                              : 0;
    // An id of 0 means the group did not take the picture, and the sheet is then left alone.
    const std::uint32_t pib = BIFF->DrawingGroup.AddPicture(picture.Bytes, blipType);
    return pib != 0 && sheet.Drawing.AddPicture(BIFF->DrawingGroup, pib, picture.Name, offsets);
}

bool TXLSBook::IsBiffFileName(const std::string& name) {
    // Lowering the extension makes "BOOK.XLS" match as well.
    const std::string ext = UUtf8::AsciiLower(UFileUtil::ExtractFileExt(name));
    return ext == ".xls" || ext == ".xlm";
}

void TXLSBook::ReadFile(const std::string& name) {
    // Set before NewBIFFManager, which copies the name from the model.
    SetFilename(name);
    if (IsBiffFileName(name)) {
        Manager.SetVersion(xvExcel97);
        Clear(0);
        Manager.BeginRead();
        NewBIFFManager();
        BIFF->SetFilename(name);
        BIFF->ReadFromFile();
        AfterRead();
        return;
    }
    TReadFileStream stream(name);
    LoadFromStream(stream, true);
}

// Returns false at two different stages. A file that is no ZIP package is refused before the model
// is touched, though an earlier head is already closed; a BIFF file is refused only after the old
// workbook has been cleared.
bool TXLSBook::ReadHead(const std::string& name, bool biff) {
    CloseHead();
    if (biff || IsBiffFileName(name)) {
        SetFilename(name);
        Manager.SetVersion(xvExcel97);
        Clear(0);
        Manager.BeginRead();
        NewBIFFManager();
        BIFF->SetFilename(name);
        if (!BIFF->ReadHead()) return false;
        AfterRead();
        return true;
    }
    auto file = std::make_unique<TReadFileStream>(name);
    if (!XLSUtils::StreamIsZip(*file)) return false;
    SetFilename(name);
    Manager.SetVersion(xvExcel2007);
    Clear(0);
    Manager.BeginRead();
    auto reader = std::make_unique<TXLSReadXLSX>(Manager, Formulas);
    reader->OpenHead(*file);
    // Handed to the members only after OpenHead has returned, so an exception there leaves
    // HeadOnly unaffected by this reader. On such an exit the reader is destroyed before its file.
    headFile_ = std::move(file);
    headReader_ = std::move(reader);
    AfterRead();
    return true;
}

void TXLSBook::ReadSheetCells(int32_t index, bool quiet, const std::function<void(const TXLSCellValue&)>& sink) {
    if (BIFF && BIFF->HeadOpen()) {
        // A text of the BIFF reader is what the cell store would keep.
        TXLSCellValue value;
        value.TextStored = true;
        BIFF->ReadSheetCells(index, quiet, [&](const TXLSReadCell& cell) {
            // Assigns only the base part, so TextStored keeps the value set above. One object
            // serves all cells, and the sink must copy what it wants to keep.
            static_cast<TXLSReadCell&>(value) = cell;
            sink(value);
        });
        return;
    }
    if (!headReader_) throw Exception("The workbook was not read for its cells");
    headReader_->ReadCells(index, quiet, sink, RowsFilledAside);
}

void TXLSBook::LoadFromStream(TStream& stream, bool checkZip) {
    // StreamIsZip puts the position back, so either reader starts at the same byte. With checkZip
    // false the stream goes to the package reader untested.
    if (checkZip && !XLSUtils::StreamIsZip(stream)) {
        LoadFromBIFFStream(stream);
        return;
    }
    Manager.SetVersion(xvExcel2007);
    TXLSReadXLSX reader(Manager, Formulas);
    Clear(0);
    Manager.BeginRead();
    reader.LoadFromStream(stream);
    AfterRead();
}

void TXLSBook::LoadFromBIFFStream(TStream& stream) {
    Manager.SetVersion(xvExcel97);
    Clear(0);
    Manager.BeginRead();
    NewBIFFManager();
    BIFF->Read(&stream);
    AfterRead();
}

void TXLSBook::SaveToStream(TStream& stream) {
    // The format follows BIFF, not the file name: a workbook with a BIFF form is written as BIFF
    // under any extension. SetVersion changes the format.
    if (BIFF) {
        PrepareSave();
        BIFF->Write(&stream);
        return;
    }
    PrepareSave();
    for (int32_t i = 0; i < Manager.Worksheets().Count(); ++i) Manager.Worksheets().GetItems(i)->Cells->CalcDimension();
    Manager.BeforeWriteXLSX();
    TXLSWriteXLSX writer(Manager, Formulas);
    writer.DirectWrite = DirectWrite;
    writer.SaveToStream(stream);
}

void TXLSBook::SaveBIFF(const std::function<void(TBIFFFileManager& manager)>& write) {
    if (!BIFF) throw Exception("The workbook is no .xls workbook");
    PrepareSave();
    // Has to run before the callback, which receives a manager ready for writing.
    BIFF->PrepareWrite();
    write(*BIFF);
}

void TXLSBook::WriteFile(const std::string& name) {
    SetFilename(name);
    TSafeFileWriteStream file(name);
    SaveToStream(file);
    // Reached only when SaveToStream returned normally; the new name stays set even if it threw.
    file.Commit();
}

void TXLSBook::SetVersion(TExcelVersion version) {
    if (version == GetVersion()) return;
    // Any version other than xvExcel97 ends up as xvExcel2007.
    if (version != xvExcel97) {
        BIFF.reset();
        // Removed together with the file manager whose tables it consults.
        Formulas.BiffReferenceText = nullptr;
        Manager.SetVersion(xvExcel2007);
        return;
    }
    // Tested before Clear, while the old sheets can still be examined. A single empty sheet gives
    // no warning.
    if (Count() > 1 || (Count() == 1 && !Items(0)->IsEmpty())) {
        ErrorManager.Warning("", 6003);
    }
    Clear(1);
    Manager.SetVersion(xvExcel97);
    if (EmptyWorkbook) {
        const std::vector<std::uint8_t> bytes = EmptyWorkbook();
        TPointerMemoryStream source;
        // The stream only borrows this memory, so bytes must live until the load has finished.
        source.AssignMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
        LoadFromBIFFStream(source);
        Manager.StyleSheet().XFEditor->KeepAllStyles();
    } else {
        NewBIFFManager();
        // Makes sure sheet 0 exists before it takes the name of the sheet that Clear(1) created.
        if (BIFF->Sheets.Count() == 0) BIFF->Sheets.Add(0);
        BIFF->Sheets.GetSheet(0)->SetName(Items(0)->GetName());
    }
}

}  // namespace qm
