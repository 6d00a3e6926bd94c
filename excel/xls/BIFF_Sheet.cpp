/*
 * Sheet settings such as options, zoom and default column width have no fields of their own:
 * getters and setters work directly on words of the kept records, through RecordWord and
 * SetRecordWord, so what is set is already in the form that gets written. Shapes come in the other
 * way, by a callback from the drawing, and are copied into the store of their kind. Chart
 * substreams are kept record by record. The list owns the sheets and hands out their ids; a sheet
 * goes back to its list for its index and to check a new name against the others.
 */
#include "excel/xls/BIFF_Sheet.h"

#include "excel/model/BIFF_Stream.h"
#include "foundation/Exception.h"
#include "foundation/UStringList.h"

namespace qm {

namespace {

constexpr std::uint16_t IdWindow2 = 0x023E, IdWsBool = 0x0081, IdDefColWidth = 0x0055, IdDimensions = 0x0200;

// Matches a BOF of any BIFF generation by its low byte: 0x0009, 0x0209, 0x0409 and 0x0809 pass,
// while 0x1009 is stopped by the upper limit.
bool IsBofId(std::uint16_t id) { return (id & 0xFF) == 0x09 && id < 0x1000; }

}  // namespace

// ---- chart sheets ----

void TSheetCharts::ReadChart(TXLSStream& stream, std::string_view name, const std::uint8_t* bof,
                             std::uint16_t bofLength, int32_t number) {
    auto chart = std::make_unique<TChart>();
    chart->Name = name;
    chart->Number = number;
    chart->Records.Append(std::make_unique<TBIFFRecord>(0x0809, bofLength, bof));
    // Sized for the largest length a 16-bit header field can give, so no record needs a check
    // before it is read.
    std::vector<std::uint8_t> data(0xFFFF);
    // Starts at 1 because the caller has already read the outer BOF. A nested BOF raises it to 2,
    // so the nested EOF only brings it back to 1 and the loop goes on to the outer EOF.
    int32_t depth = 1;
    std::uint16_t id = 0, length = 0;
    while (depth > 0 && stream.ReadHeader(id, length) == 4) {
        // BOF data stays unencrypted even in an encrypted BIFF stream, so it takes a different
        // read call from the other records.
        const int32_t got =
            IsBofId(id) ? stream.ReadSkipKey(data.data(), length) : stream.Read(data.data(), length);
        if (got < length) throw Exception("Unexpected end of file in a chart");
        // Appended before the depth is changed, so the closing EOF is stored as well.
        chart->Records.Append(std::make_unique<TBIFFRecord>(id, length, data.data()));
        if (IsBofId(id)) ++depth;
        if (id == 0x000A) --depth;
    }
    Charts.push_back(std::move(chart));
}

// ---- pane and selections ----

void TPane::Clear() {
    PaneType = ptNone;
    SplitColX = SplitRowY = LeftCol = TopRow = 0;
    ActivePane = 3;
    KeptRecords.Clear();
}

void TSelectedAreas::AddCell(int32_t col, int32_t row) {
    AddArea(col, row, col, row);
    ActiveCol = col;
    ActiveRow = row;
}

void TSelectedAreas::Move(int32_t col, int32_t row) {
    while (Count() > 1) DeleteItem(Count() - 1);
    // An empty list first gets an area, since the bounds are set on item 0.
    if (Count() == 0) Add();
    GetItems(0)->SetBounds(col, row, col, row);
    ActiveCol = col;
    ActiveRow = row;
}

// ---- sheets ----

void TBasicSheet::SetName(std::string_view value) {
    const std::string upper = FoldCase(value);
    // Comes before the search, so giving a sheet its own name in other letter case returns quietly
    // and keeps the old spelling.
    if (FoldCase(name_) == upper) return;
    if (Collection != nullptr) {
        for (int32_t i = 0; i < Collection->Count(); ++i) {
            const TSheet* other = Collection->GetSheet(i);
            if (other != this && FoldCase(other->GetName()) == upper) {
                throw Exception("Sheet name \"" + std::string(value) + "\" allready exists");
            }
        }
    }
    // Reached only when no other sheet has the name; after a throw the old name still stands.
    name_ = value;
}

int32_t TBasicSheet::GetIndex() const { return Collection != nullptr ? Collection->IndexOf(this) : -1; }

TSheet::TSheet(TSheets* collection, int32_t id) : TBasicSheet(collection, id) {
    // Ids count from 0, so id 0 gives "Sheet1".
    name_ = "Sheet" + std::to_string(id + 1);
    // The callback holds this sheet's address. That stays valid because a sheet cannot be copied
    // and the list holds it by pointer, so growing the list does not move it.
    Drawing.OnShape = [this](TDrwShape& shape) { ShapeRead(shape); };
}

void TSheet::ShapeRead(const TDrwShape& shape) {
    if (!shape.HasClientAnchor) return;
    TDrwShapeList* list = nullptr;
    // The shape type alone decides for pictures; types 202 and 201 also need the object type. For
    // example, 201 with 0x0B is a check box, and 201 with an object type not listed here leaves
    // list null and is not stored.
    switch (shape.ShapeType) {
        case 75: list = &DrawingObjects.Pictures; break;
        case 202: list = shape.ObjectType == 0x19 ? &DrawingObjects.Notes : &DrawingObjects.Texts; break;
        case 201:
            switch (shape.ObjectType) {
                case 0x14: list = &ControlsObjects.ComboBoxes; break;
                case 0x12: list = &ControlsObjects.ListBoxes; break;
                case 0x07: list = &ControlsObjects.Buttons; break;
                case 0x0B: list = &ControlsObjects.CheckBoxes; break;
                case 0x0C: list = &ControlsObjects.RadioButtons; break;
                case 0x05: list = &Charts.Items; break;
                default: break;
            }
            break;
        default: break;
    }
    if (list != nullptr) list->push_back(std::make_unique<TDrwShape>(shape));
}

void TSheet::ShiftControlRefs(int32_t delta) {
    for (TDrwShapeList* list : {&ControlsObjects.Buttons, &ControlsObjects.ListBoxes}) {
        for (auto& shape : *list) {
            std::vector<std::uint8_t>& f = shape->LinkFormula;
            // The index of the name a PtgName at offset 8 refers to; a cell reference there is
            // not a name and stays.
            if (f.size() < 11 || (f[8] != 0x23 && f[8] != 0x43 && f[8] != 0x63)) continue;
            // The index is little-endian: bytes 00 01 are 256, and a delta of -1 gives 255, stored
            // as FF 00.
            const auto index = static_cast<std::uint16_t>((f[9] | f[10] << 8) + delta);
            f[9] = static_cast<std::uint8_t>(index);
            f[10] = static_cast<std::uint8_t>(index >> 8);
            // The same two bytes are patched in the raw object record, so that it agrees with
            // LinkFormula. The bounds test skips a record too short to hold them.
            if (shape->Obj != nullptr && shape->LinkOffset + 11 <= shape->Obj->Data.size()) {
                std::copy(f.begin() + 9, f.begin() + 11, shape->Obj->Data.begin() + static_cast<std::ptrdiff_t>(shape->LinkOffset + 9));
            }
        }
    }
}

void TSheet::Clear(int32_t /*index*/) {
    TabColor = 64;
    SheetProtection = AllSheetProtections;
    // Width, options and zoom live in these records, so this one call resets them too.
    RecordStore.SetDefaults();
    ExtraRecords.Clear();
    RecordsLoaded = false;
    Validations.Clear();
    MergedCells.Clear();
    DrawingObjects.Clear();
    ControlsObjects.Clear();
    Charts.Clear();
    Drawing.Clear();
    Pane.Clear();
    ConditionalFormats.Clear();
    AutoFilters.Clear();
    SelectedAreas.Clear();
    FirstRow = LastRow = FirstCol = LastCol = 0;
}

void TSheet::ReadDimensions(TExcelVersion version) {
    if (version > xvExcel97) return;
    const TBIFFRecord* record = RecordStore.Pointer(IdDimensions);
    // The fields read below reach up to byte 11; a shorter record leaves the four bounds as they
    // were.
    if (record->Length() < 12) return;
    const auto dword = [&](int32_t at) {
        // The high word is widened to unsigned before the shift, so a set top bit does not
        // overflow a signed int.
        return static_cast<int32_t>(record->GetWord(at) | static_cast<std::uint32_t>(record->GetWord(at + 2)) << 16);
    };
    FirstRow = dword(0);
    const int32_t rowAfter = dword(4);
    // The record holds the row after the last one: 10 gives LastRow 9. A stored 0 stays 0 instead
    // of becoming -1; columns work the same way.
    LastRow = rowAfter > 0 ? rowAfter - 1 : 0;
    FirstCol = record->GetWord(8);
    const int32_t colAfter = record->GetWord(10);
    LastCol = colAfter > 0 ? colAfter - 1 : 0;
}

// Copies settings and merged areas only; the name, shapes and kept feature records of the target
// stay its own.
void TSheet::Assign(const TBasicSheet& source) {
    const auto* sheet = dynamic_cast<const TSheet*>(&source);
    if (sheet == nullptr) throw Exception("Object is not TSheet");
    SetDefaultColWidth(sheet->GetDefaultColWidth());
    SetOptions(sheet->GetOptions());
    SetWorkspaceOptions(sheet->GetWorkspaceOptions());
    SheetProtection = sheet->SheetProtection;
    SetZoom(sheet->GetZoom());
    SetZoomPreview(sheet->GetZoomPreview());
    RecalcFormulas = sheet->RecalcFormulas;
    Hidden = sheet->Hidden;
    MergedCells.Clear();
    for (int32_t i = 0; i < sheet->MergedCells.Count(); ++i) {
        const TCellArea97* a = sheet->MergedCells.GetItems(i);
        MergedCells.AddArea(a->Col1, a->Row1, a->Col2, a->Row2);
    }
}

// The id must be one the record store keeps a pointer for, as the result is used unchecked. Zoom
// at offset 12 needs 14 bytes, so a 10-byte WINDOW2 reads as 0.
std::uint16_t TSheet::RecordWord(std::uint16_t id, int32_t offset) const {
    const TBIFFRecord* record = RecordStore.Pointer(id);
    return record->Length() >= offset + 2 ? record->GetWord(offset) : 0;
}

void TSheet::SetRecordWord(std::uint16_t id, int32_t offset, std::uint16_t value) {
    TBIFFRecord* record = RecordStore.Pointer(id);
    // Grows a short record with zeros: writing offset 12 of a 10-byte record makes it 14 bytes
    // long, with bytes 10 and 11 zero.
    if (record->Length() < offset + 2) record->Data.resize(static_cast<std::size_t>(offset) + 2, 0);
    record->SetWord(offset, value);
}

std::uint16_t TSheet::GetDefaultColWidth() const { return RecordWord(IdDefColWidth, 0); }
void TSheet::SetDefaultColWidth(std::uint16_t value) { SetRecordWord(IdDefColWidth, 0, value); }

namespace {

struct TOptionBit {
    TSheetOption Option;
    std::uint16_t Bit;
};
// Shared by GetOptions and SetOptions, so one new row serves both directions. Options without a
// row, such as soProtected, are neither reported nor stored.
constexpr TOptionBit kWindow2Bits[] = {{soShowFormulas, 0x0001}, {soGridlines, 0x0002}, {soRowColHeadings, 0x0004},
                                       {soFrozenPanes, 0x0008},  {soShowZeros, 0x0010}};
struct TWorkspaceBit {
    TWorkspaceOption Option;
    std::uint16_t Bit;
};
constexpr TWorkspaceBit kWsBoolBits[] = {{woShowAutoBreaks, 0x0001}, {woApplyStyles, 0x0020},
                                         {woRowSumsBelow, 0x0040},   {woColSumsRight, 0x0080},
                                         {woFitToPage, 0x0100},      {woOutlineSymbols, 0x0400}};

}  // namespace

TSheetOptions TSheet::GetOptions() const {
    const std::uint16_t flags = RecordWord(IdWindow2, 0);
    TSheetOptions result;
    for (const TOptionBit& b : kWindow2Bits) {
        if (flags & b.Bit) result.Include(b.Option);
    }
    return result;
}

void TSheet::SetOptions(TSheetOptions value) {
    // The word is built anew from this base, not from the stored flags. Gridlines plus headings
    // give 0x04A0 | 0x0002 | 0x0004 = 0x04A6.
    std::uint16_t flags = 0x04A0;
    for (const TOptionBit& b : kWindow2Bits) {
        if (value.Contains(b.Option)) flags |= b.Bit;
    }
    SetRecordWord(IdWindow2, 0, flags);
}

TWorkspaceOptions TSheet::GetWorkspaceOptions() const {
    const std::uint16_t flags = RecordWord(IdWsBool, 0);
    TWorkspaceOptions result;
    for (const TWorkspaceBit& b : kWsBoolBits) {
        if (flags & b.Bit) result.Include(b.Option);
    }
    return result;
}

void TSheet::SetWorkspaceOptions(TWorkspaceOptions value) {
    // Also built anew: the stored word holds just the bits of the options passed in.
    std::uint16_t flags = 0;
    for (const TWorkspaceBit& b : kWsBoolBits) {
        if (value.Contains(b.Option)) flags |= b.Bit;
    }
    SetRecordWord(IdWsBool, 0, flags);
}

std::uint16_t TSheet::GetZoom() const { return RecordWord(IdWindow2, 12); }
void TSheet::SetZoom(std::uint16_t value) { SetRecordWord(IdWindow2, 12, value); }
std::uint16_t TSheet::GetZoomPreview() const { return RecordWord(IdWindow2, 10); }
void TSheet::SetZoomPreview(std::uint16_t value) { SetRecordWord(IdWindow2, 10, value); }

// ---- the list ----

std::unique_ptr<TSheet> TSheets::NewSheet() { return std::make_unique<TSheet>(this, nextId_++); }

// Unlike Insert, this does not call OnSheetInserted.
TSheet* TSheets::Add(std::uint8_t sheetType) {
    items_.push_back(NewSheet());
    items_.back()->SheetType = sheetType;
    return items_.back().get();
}

TSheet* TSheets::Insert(int32_t index) {
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count()) throw EListError(index);
    TSheet* sheet = items_.insert(items_.begin() + index, NewSheet())->get();
    // Called once the sheet is in place, so the handler sees the list with the new sheet at index.
    if (OnSheetInserted) OnSheetInserted(index);
    return sheet;
}

void TSheets::Delete(int32_t index, bool keepOne) {
    // Called only for its range check, which throws before anything is erased.
    GetSheet(index);
    items_.erase(items_.begin() + index);
    if (items_.empty() && keepOne) {
        // The replacement takes the place of the last sheet, and OnSheetDeleted is not called in
        // this case.
        Add(0);
        return;
    }
    if (OnSheetDeleted) OnSheetDeleted(index);
}

void TSheets::Clear() {
    for (int32_t i = 0; i < Count(); ++i) items_[static_cast<std::size_t>(i)]->Clear(i);
    items_.clear();
}

// The id counter is not set back: if ids 0 to 2 were used, the fresh sheet gets id 3 and the name
// "Sheet4".
void TSheets::Reset() {
    Clear();
    Add(0);
}

TSheet* TSheets::GetSheet(int32_t index) const {
    // The cast turns a negative index into a huge one (-1 becomes 4294967295), so one comparison
    // covers both ends.
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

TSheet* TSheets::Find(std::string_view name) const {
    const std::string key = FoldCase(name);
    for (const auto& sheet : items_) {
        if (FoldCase(sheet->GetName()) == key) return sheet.get();
    }
    return nullptr;
}

// Compares addresses, not names; a null or foreign sheet gives -1.
int32_t TSheets::IndexOf(const TBasicSheet* sheet) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == sheet) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace qm
