#include "excel/xls/BIFF_Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "excel/model/BIFF_DecodeFormula.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "excel/model/XssXFEditor.h"
#include "excel/xls/BIFF5.h"
#include "foundation/Exception.h"

namespace qm {

namespace {

// Record ids.
enum : std::uint16_t {
    rDimensions2 = 0x0000,
    rBlank2 = 0x0001,
    rInteger2 = 0x0002,
    rNumber2 = 0x0003,
    rLabel2 = 0x0004,
    rBoolErr2 = 0x0005,
    rFormula = 0x0006,
    rString2 = 0x0007,
    rEOF = 0x000A,
    rCalcCount = 0x000C,
    rCalcMode = 0x000D,
    rPrecision = 0x000E,
    rRefMode = 0x000F,
    rDelta = 0x0010,
    rIteration = 0x0011,
    rProtect = 0x0012,
    rPassword = 0x0013,
    rHeader = 0x0014,
    rFooter = 0x0015,
    rExternCount = 0x0016,
    rExternSheet = 0x0017,
    rName = 0x0018,
    rWindowProtect = 0x0019,
    rVerticalPageBreaks = 0x001A,
    rHorizontalPageBreaks = 0x001B,
    rNote = 0x001C,
    rSelection = 0x001D,
    rDateMode = 0x0022,
    rExternName = 0x0023,
    rLeftMargin = 0x0026,
    rRightMargin = 0x0027,
    rTopMargin = 0x0028,
    rBottomMargin = 0x0029,
    rPrintHeaders = 0x002A,
    rPrintGridlines = 0x002B,
    rFilePass = 0x002F,
    rFont = 0x0031,
    rContinue = 0x003C,
    rWindow1 = 0x003D,
    rBackup = 0x0040,
    rPane = 0x0041,
    rCodePage = 0x0042,
    rDefColWidth = 0x0055,
    rXCT = 0x0059,
    rCRN = 0x005A,
    rFileSharing = 0x005B,
    rWriteAccess = 0x005C,
    rObj = 0x005D,
    rSaveRecalc = 0x005F,
    rObjProtect = 0x0063,
    rColInfo = 0x007D,
    rRK2 = 0x007E,
    rGuts = 0x0080,
    rWsBool = 0x0081,
    rGridSet = 0x0082,
    rHCenter = 0x0083,
    rVCenter = 0x0084,
    rBoundSheet = 0x0085,
    rCountry = 0x008C,
    rHideObj = 0x008D,
    rPalette = 0x0092,
    rFilterMode = 0x009B,
    rFnGroupCount = 0x009C,
    rAutoFilterInfo = 0x009D,
    rAutoFilter = 0x009E,
    rSetup = 0x00A1,
    rShrFmla5 = 0x00BC,
    rMulRK = 0x00BD,
    rMulBlank = 0x00BE,
    rRString = 0x00D6,
    rDBCell = 0x00D7,
    rBookBool = 0x00DA,
    rScenProtect = 0x00DD,
    rXF = 0x00E0,
    rMergedCells = 0x00E5,
    rMsoDrawingGroup = 0x00EB,
    rMsoDrawing = 0x00EC,
    rMsoDrawingSelection = 0x00ED,
    rSST = 0x00FC,
    rLabelSST = 0x00FD,
    rExtSST = 0x00FF,
    rDSF = 0x0161,
    rUserBView = 0x01A9,
    rUsersViewBegin = 0x01AA,
    rUsersViewEnd = 0x01AB,
    rSupBook = 0x01AE,
    rProt4Rev = 0x01AF,
    rCondFmt = 0x01B0,
    rCF = 0x01B1,
    rDVal = 0x01B2,
    rRefreshAll = 0x01B7,
    rHLink = 0x01B8,
    rProt4RevPass = 0x01BC,
    rDV = 0x01BE,
    rRecalcId = 0x01C1,
    rDimensions = 0x0200,
    rBlank = 0x0201,
    rNumber = 0x0203,
    rLabel = 0x0204,
    rBoolErr = 0x0205,
    rString = 0x0207,
    rRow = 0x0208,
    rIndex = 0x020B,
    rArray = 0x0221,
    rExternName2 = 0x0223,
    rDefaultRowHeight = 0x0225,
    rFont2 = 0x0231,
    rName2 = 0x0218,
    rWindow2 = 0x023E,
    rFormula3 = 0x0206,
    rXF3 = 0x0243,
    rRK = 0x027E,
    rStyle = 0x0293,
    rFormula4 = 0x0406,
    rFormat = 0x041E,
    rXF4 = 0x0443,
    rShrFmla = 0x04BC,
    rHLinkTooltip = 0x0800,
    rSheetExt = 0x0862,
    rContinueFrt = 0x0866,
    rFeatHdr = 0x0867,
};

bool IsBOF(std::uint16_t id) { return (id & 0xFF) == 0x09 && id < 0x1000; }

constexpr std::uint16_t BofGlobals = 0x0005, BofVBModule = 0x0006, BofWorksheet = 0x0010, BofChart = 0x0020,
                        BofMacroSheet = 0x0040, BofBiff4Workbook = 0x0100;

bool IsKnownBofType(std::uint16_t type) {
    return type == BofGlobals || type == BofVBModule || type == BofWorksheet || type == BofChart ||
           type == BofMacroSheet || type == BofBiff4Workbook;
}

// The password [MS-XLS] gives to workbooks protected without a user password.
constexpr std::string_view DefaultPassword = "VelvetSweatshop";

using BIFF_Utils::FileMoniker;
using BIFF_Utils::UrlMoniker;

const char* const Biff4FormatTexts[34] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "#,##0\\ _$;\\-#,##0\\ _$",
    "#,##0\\ _$;[Red]\\-#,##0\\ _$",
    "#,##0.00\\ _$;\\-#,##0.00\\ _$",
    "#,##0.00\\ _$;[Red]\\-#,##0.00\\ _$",
    "#,##0\\ \"kr\";\\-#,##0\\ \"kr\"",
    "#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\"",
    "#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\"",
    "#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\"",
    "0%",
    "0.00%",
    "0.00E+00",
    "#\" \"?/?",
    ("#\" \"?" "?/??"),  // split: "??/" would read as a trigraph
    "yyyy/mm/dd",
    "dd/mmm/yy",
    "dd/mmm",
    "mmm/yy",
    "h:mm\\ AM/PM",
    "h:mm:ss\\ AM/PM",
    "hh:mm",
    "hh:mm:ss",
    "yyyy/mm/dd\\ hh:mm",
    "##0.0E+0",
    "mm:ss",
    "@",
    "_-* #,##0\\ \"$\"_-;\\-* #,##0\\ \"$\"_-;_-* \"-\"\\ \"$\"_-;_-@_-",
    "_-* #,##0\\ _$_-;\\-* #,##0\\ _$_-;_-* \"-\"\\ _$_-;_-@_-",
    "_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"??\\ \"kr\"_-;_-@_-",
    "_-* #,##0.00\\ _$_-;\\-* #,##0.00\\ _$_-;_-* \"-\"??\\ _$_-;_-@_-",
};

std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A record shorter than its kind needs.
class ERecordTooShort : public Exception {
public:
    ERecordTooShort() : Exception("Record data is too short") {}
};

// A record read after the one at hand (its followers, a nested substream) and cut off by the
// stream's end: the read's error names it, where its data starts, as the cells' pass does.
class ERecordCut : public Exception {
public:
    explicit ERecordCut(std::uint16_t id) : Exception("Unexpected end of file"), Id(id) {}
    const std::uint16_t Id;
};

// The read's error for the record `id` (the cut one, if that is what failed), the records before
// it numbered `number`.
Exception RecordError(int32_t number, std::uint16_t id, int32_t position, const std::exception& e) {
    if (const auto* cut = dynamic_cast<const ERecordCut*>(&e)) id = cut->Id;
    return Exception(Format("Error on reading record # %d, %.4X Offs: %.8X: ", number, id,
                            static_cast<unsigned>(position)) +
                     e.what());
}

}  // namespace

TBIFFReader::TBIFFReader(TBIFFFileManager& manager)
    : model_(manager.Model), manager_(manager), buf_(0x10000 + 64) {
    DrawingsRaw = manager.DrawingsRaw;
}

TBIFFReader::~TBIFFReader() = default;

void TBIFFReader::Reset() {
    sheetIndex_ = -1;
    sheetNames_.clear();
    substream_ = -1;
}

// ---- the record at hand ----

void TBIFFReader::Need(int32_t n) const {
    if (n > recLen_ || n < 0) throw ERecordTooShort();
}

bool TBIFFReader::SkipShortCell(const std::exception& e) {
    if (!dynamic_cast<const ERecordTooShort*>(&e) || !IsCellRecord(recId_) || sheet_ == nullptr) return false;
    // One cell lost, said once with where it was; the rest of the sheet loads.
    if (model_.Errors && !quiet_) {
        const std::string cell = recLen_ >= 4 ? XssUtils::ColRowToRefStr(W(2), W(0)) : std::string("?");
        model_.Errors->Warning(Format("cell %s of sheet \"", cell.c_str()) + sheet_->Name +
                                   Format("\", record %.4X of %d bytes: ", recId_, recLen_) + e.what(),
                               6109);
    }
    return true;
}

std::uint16_t TBIFFReader::W(int32_t at) const { return Word(&buf_[static_cast<std::size_t>(at)]); }

std::uint32_t TBIFFReader::D(int32_t at) const {
    return W(at) | static_cast<std::uint32_t>(W(at + 2)) << 16;
}

double TBIFFReader::F(int32_t at) const {
    double value;
    std::memcpy(&value, &buf_[static_cast<std::size_t>(at)], 8);
    return value;
}

void TBIFFReader::ReadData() {
    const int32_t start = stream_.Position();
    int32_t got = 0;
    if (!stream_.Decrypting()) {
        got = stream_.Read(buf_.data(), recLen_);
    } else if (recId_ == 0x00E1 || recId_ == 0x0194 || recId_ == 0x0195 || recId_ == 0x0196 || recId_ == 0x0138) {
        // Records that an encrypted file keeps plain.
        got = stream_.ReadSkipKey(buf_.data(), recLen_);
    } else if (recId_ == rBoundSheet && recLen_ >= 4) {
        // The stream position of the sheet stays plain.
        got = stream_.ReadSkipKey(buf_.data(), 4);
        got += stream_.Read(buf_.data() + 4, recLen_ - 4);
    } else {
        got = stream_.Read(buf_.data(), recLen_);
    }
    if (got < recLen_) {
        // The record cut off is named where its data starts, as the cells' pass names it.
        stream_.Seek(start, 0);
        throw Exception("Unexpected end of file");
    }
}

void TBIFFReader::KeepRaw() {
    storage_->Append(std::make_unique<TBIFFRecord>(recId_, static_cast<std::uint16_t>(recLen_), buf_.data()));
    keep_ = false;
}

void TBIFFReader::Slot() {
    storage_->PutRecord(recId_, static_cast<std::uint16_t>(recLen_), buf_.data());
    keep_ = false;
}

bool TBIFFReader::Setting(int32_t size) {
    if (!V5()) return false;
    Need(size);
    Slot();
    return true;
}

void TBIFFReader::Marker(std::uint16_t id) {
    storage_->PutMarker(id);
    keep_ = false;
}

std::string TBIFFReader::Text8(int32_t at, int32_t count) const {
    Need(at + count);
    const std::uint8_t* p = buf_.data() + at;
    if (Biff8()) return BIFF_Utils::BytesToWide(p, static_cast<std::size_t>(count));
    return codePage_.Decode(p, static_cast<std::size_t>(count));
}

std::string TBIFFReader::FlaggedText(int32_t& at, int32_t count) const {
    Need(at + 1);
    const std::size_t size = BIFF_Utils::FlaggedSize(B(at), static_cast<std::size_t>(count));
    Need(at + static_cast<int32_t>(size));
    std::string text = BIFF_Utils::FlaggedCharsToWide(buf_.data() + at, static_cast<std::size_t>(count));
    at += static_cast<int32_t>(size);
    return text;
}

void TBIFFReader::ReportError(int32_t code) {
    if (model_.Errors != nullptr) {
        model_.Errors->Error("", code);
        return;
    }
    throw Exception("E" + TXLSErrorManager::GetErrorText("", code));
}

void TBIFFReader::Progress() {
    if (!manager_.OnProgress || stream_.StreamSize <= 0) return;
    const int32_t p = static_cast<int32_t>(std::nearbyint(100.0 * stream_.Position() / stream_.StreamSize));
    if (p > progress_) {
        progress_ = p;
        manager_.OnProgress(p);
    }
}

// ---- the loop ----

void TBIFFReader::Open(TStream* source) {
    Reset();
    manager_.DefaultStyles = false;
    stream_.ExtraObjects = &manager_.ExtraObjects;
    stream_.SourceStream = source;
    stream_.WriteVBA = manager_.WriteMacroProject;
    stream_.SetMacroProject(manager_.MacroProject.get());
    const TExcelVersion version = stream_.OpenRead(manager_.FileName);
    if (version == xvNone) throw Exception("The file is not an Excel workbook");
    version_ = version;
    manager_.SetVersion(version);
    model_.SetVersion(version);
    storage_ = &manager_.Globals;
    progress_ = 0;
    if (manager_.OnProgress) manager_.OnProgress(0);
}

void TBIFFReader::Read(TStream* source) {
    Open(source);
    std::uint16_t id = 0, length = 0;
    stream_.Seek(0, 0);
    std::uint8_t bof[4] = {};
    if (stream_.ReadHeader(id, length) == 4 && id == 0x0409 && stream_.Read(bof, 4) == 4 &&
        Word(bof + 2) != BofBiff4Workbook) {
        ReadBIFF4();
    } else {
        stream_.Seek(0, 0);
        ReadRecords();
        AddMissingStandardXFs();
    }
    if (manager_.OnProgress && !manager_.Abort) manager_.OnProgress(100);
    stream_.Close();
}

// ---- the event road ----

namespace {

TXLSReadCell NewCell(int32_t col, int32_t row, TXLSCellType type, int32_t style) {
    TXLSReadCell cell;
    cell.Col = col;
    cell.Row = row;
    cell.Type = type;
    cell.Style = style;
    return cell;
}

}  // namespace

bool TBIFFReader::ReadHead(TStream* source) {
    Open(source);
    // The event cells do not go through the whole read's DirectRead events.
    if (model_.DirectRead) return false;
    if (!V5()) return ReadPlainHead();
    head_ = true;
    stop_ = false;
    stream_.Seek(0, 0);
    ReadRecords();
    head_ = false;
    // A cell's format is checked against the formats the file gave, as in the whole read.
    xfLimit_ = model_.StyleSheet().XFs.Count();
    AddMissingStandardXFs();
    // Each worksheet where the sheet list puts it, in the list's order after the globals: the
    // whole read takes the substreams in file order and names them by that list.
    worksheets_.clear();
    int64_t last = stream_.Position() - 1;
    for (std::size_t i = 0; i < sheetNames_.size(); ++i) {
        const TSheetName& entry = sheetNames_[i];
        if (entry.Type != 0 && entry.Type != 2) return false;
        if (entry.Offset <= last || entry.Offset >= static_cast<std::uint32_t>(stream_.StreamSize)) return false;
        last = entry.Offset;
        if (entry.Type != 0) continue;
        stream_.Seek(static_cast<int32_t>(entry.Offset), 0);
        std::uint16_t id = 0, length = 0;
        std::uint8_t bof[4] = {};
        if (stream_.ReadHeader(id, length) != 4 || !IsBOF(id) || length < 4 || stream_.ReadSkipKey(bof, 4) != 4 ||
            Word(bof + 2) != BofWorksheet)
            return false;
        worksheets_.push_back(static_cast<int32_t>(i));
    }
    if (worksheets_.empty() || static_cast<int32_t>(worksheets_.size()) != model_.Worksheets().Count()) return false;
    while (manager_.Sheets.Count() < static_cast<int32_t>(worksheets_.size())) manager_.Sheets.Add(0);
    for (std::size_t k = 0; k < worksheets_.size(); ++k) {
        const TSheetName& entry = sheetNames_[static_cast<std::size_t>(worksheets_[k])];
        TSheet* sheet = manager_.Sheets.GetSheet(static_cast<int32_t>(k));
        sheet->ID = worksheets_[k];
        sheet->SetName(entry.Name);
        sheet->Hidden = static_cast<THiddenState>(entry.Hidden);
    }
    return true;
}

bool TBIFFReader::ReadPlainHead() {
    // One worksheet from the first record on; what else a BIFF2-4 file may be (a BIFF4
    // workbook, a chart or macro sheet) the whole read tells.
    std::uint16_t id = 0, length = 0;
    std::uint8_t bof[4] = {};
    stream_.Seek(0, 0);
    if (stream_.ReadHeader(id, length) != 4 || length < 4 || stream_.Read(bof, 4) != 4 ||
        Word(bof + 2) != BofWorksheet)
        return false;
    plain_ = true;
    biff4Sheet_ = id == 0x0409;
    head_ = true;
    stop_ = false;
    stream_.Seek(0, 0);
    if (biff4Sheet_) {
        ReadBIFF4();
    } else {
        ReadRecords();
    }
    head_ = false;
    if (refused_ || manager_.Abort || model_.Worksheets().Count() != 1) return false;
    xfLimit_ = model_.StyleSheet().XFs.Count();
    return true;
}

bool TBIFFReader::PassCellInHead(std::uint16_t id) {
    if (IsBOF(id) && recordCount_ > 0) {
        refused_ = stop_ = true;
        return true;
    }
    if (IsCellRecord(id)) {
        cellSeen_ = true;
        return true;
    }
    if (!cellSeen_) return false;
    switch (id) {
        // A cell read before these would have been checked or decoded without them.
        case rFont: case rFont2: case rFormat: case rXF: case rXF3: case rXF4: case rCodePage: case rDateMode:
        case rPalette:
            refused_ = stop_ = true;
            return true;
        default: return false;
    }
}

bool TBIFFReader::IsCellRecord(std::uint16_t id) const {
    if (biff4Sheet_) {
        switch (id) {
            case rBlank: case rMulBlank: case rNumber: case rRK: case rMulRK: case rBoolErr: case rLabel: case rFormula4:
                return true;
            default: return false;
        }
    }
    switch (id) {
        case rBlank: case rMulBlank: case rNumber: case rRK: case rRK2: case rMulRK: case rBoolErr: case rLabelSST:
        case rLabel: case rRString: case rInteger2: case rNumber2: case rLabel2: case rFormula: case rShrFmla:
        case rShrFmla5: case rBlank2: case rBoolErr2: case rFormula3: case rFormula4:
            return true;
        default: return false;
    }
}

void TBIFFReader::ReadSheetCells(int32_t index, bool quiet, const TBIFFCellSink& sink) {
    if (index < 0 || index >= (plain_ ? 1 : static_cast<int32_t>(worksheets_.size()))) throw EListError(index);
    // A BIFF2-4 file is its one worksheet.
    int32_t start = 0, end = stream_.StreamSize;
    bool last = true;
    if (!plain_) {
        const auto entry = static_cast<std::size_t>(worksheets_[static_cast<std::size_t>(index)]);
        start = static_cast<int32_t>(sheetNames_[entry].Offset);
        // The next substream starts where the list puts it: a sheet without its EOF ends there.
        last = entry + 1 >= sheetNames_.size();
        if (!last) end = static_cast<int32_t>(sheetNames_[entry + 1].Offset);
        substream_ = static_cast<int32_t>(entry);
    }
    sheetIndex_ = index;
    sheet_ = model_.Worksheets().GetItems(index);
    FreeSharedFormulas();
    pendingArray_.clear();
    struct TDone {
        TBIFFReader& reader;
        ~TDone() { reader.sink_ = nullptr; }
    } done{*this};
    sink_ = &sink;
    quiet_ = quiet;
    // A record kind skipped is told once per sheet, whichever book reads the sheets.
    if (!quiet) skippedIds_.clear();
    stream_.Seek(start, 0);
    std::uint16_t id = 0, length = 0;
    stream_.ReadHeader(id, length);
    stream_.Seek(length, 1);  // the BOF ReadHead found
    int32_t depth = 0;
    int32_t at = stream_.Position();
    while (at < end) {
        // Most records lie whole in the piece of the stream at hand: read in place.
        const std::uint8_t* data = nullptr;
        const bool inPlace = stream_.ReadRecordInPlace(id, length, data);
        if (!inPlace && stream_.ReadHeader(id, length) != 4) break;
        recId_ = id;
        recLen_ = length;
        try {
            if (IsCellRecord(id) && depth == 0) {
                if (inPlace) {
                    std::memcpy(buf_.data(), data, length);
                } else {
                    ReadData();
                }
                keep_ = false;
                if (biff4Sheet_) {
                    DispatchBIFF4();
                } else {
                    Dispatch();
                }
                // A formula reads the records that belong to it.
                at = id == rFormula || id == rFormula3 || id == rFormula4 ? stream_.Position() : at + 4 + length;
                continue;
            }
            if (!inPlace) {
                // Passed over, but a record the whole read would find cut off fails here too.
                if (at + 4 + length > stream_.StreamSize) throw Exception("Unexpected end of file");
                stream_.Seek(length, 1);
            }
            at += 4 + length;
            if (IsBOF(id)) {
                ++depth;
            } else if (id == rEOF) {
                // The whole read stops at the last sheet's EOF; records after another sheet's
                // EOF still go to that sheet.
                if (depth == 0 && last) break;
                if (depth > 0) --depth;
            } else if ((id & 0x8000) && depth == 0 && !quiet_ && !plain_) {
                SkipRecord("unknown record id");
            }
        } catch (const std::exception& e) {
            // A record read after this one and cut off is counted from its own start.
            const bool cut = dynamic_cast<const ERecordCut*>(&e) != nullptr;
            if (cut || depth != 0 || !SkipShortCell(e)) RaiseRecordError(cut ? stream_.Position() - 4 : at, id, e);
            at += 4 + length;
            stream_.Seek(at, 0);
        }
    }
}

void TBIFFReader::RaiseRecordError(int32_t start, std::uint16_t id, const std::exception& e) {
    const int32_t position = stream_.Position();
    // The records before this one, counted from the start of the stream as the whole read
    // counts them.
    int32_t number = 0;
    std::uint16_t walkId = 0, walkLength = 0;
    stream_.Seek(0, 0);
    while (stream_.Position() < start && stream_.ReadHeader(walkId, walkLength) == 4) {
        stream_.Seek(walkLength, 1);
        ++number;
    }
    throw RecordError(number, id, position, e);
}

void TBIFFReader::Emit(TXLSReadCell& cell) {
    // What the cell store refuses, the event road refuses alike; the standard formats a file
    // leaves out are added only after all its cells were read.
    Sheet().Cells->CheckCell(cell.Col, cell.Row, cell.Style);
    if (cell.Style >= xfLimit_) throw EListError(cell.Style);
    (*sink_)(cell);
}

bool TBIFFReader::IsSettingRecord(std::uint16_t id) {
    switch (id) {
        case rCalcCount: case rCalcMode: case rPrecision: case rRefMode: case rDelta: case rIteration:
        case rHeader: case rFooter: case rWindowProtect: case rVerticalPageBreaks: case rHorizontalPageBreaks:
        case rSelection: case rLeftMargin: case rRightMargin: case rTopMargin: case rBottomMargin:
        case rPrintHeaders: case rPrintGridlines: case rWindow1: case rBackup: case rPane: case rDefColWidth:
        case rFileSharing: case rWriteAccess: case rSaveRecalc: case rGuts: case rWsBool: case rGridSet:
        case rHCenter: case rVCenter: case rCountry: case rHideObj: case rFnGroupCount: case rSetup:
        case rBookBool: case rDSF: case rUserBView: case rRefreshAll: case rRecalcId: case rWindow2:
        case rDefaultRowHeight: case rSheetExt: case rProt4Rev: case rProt4RevPass:
            return true;
        default: return false;
    }
}

void TBIFFReader::MarkCells(std::uint16_t id) {
    if (cellsMarked_ || sheet_ == nullptr || substream_ < 0 || storage_ == &manager_.Globals) return;
    switch (id) {
        case rRow: case rBlank: case rNumber: case rLabel: case rBoolErr: case rRK: case rMulRK: case rMulBlank:
        case rLabelSST: case rFormula: case rRString: case rArray: case rShrFmla: case rString: case rDBCell:
            break;
        default: return;
    }
    // Every record kept in place after this one follows the rows, as it did in the file.
    storage_->PutMarker(0x8105);
    cellsMarked_ = true;
}

void TBIFFReader::SkipRecord(const std::string& why) {
    keep_ = false;
    if (std::find(skippedIds_.begin(), skippedIds_.end(), recId_) != skippedIds_.end()) return;
    skippedIds_.push_back(recId_);
    if (model_.Errors)
        model_.Errors->Warning(Format("record %.4X at %.8X, ", recId_, static_cast<unsigned>(stream_.Position())) + why,
                               6109);
}

void TBIFFReader::ReadRecords() {
    std::uint16_t id = 0, length = 0;
    resumeAt_ = -1;
    while (!stop_ && stream_.ReadHeader(id, length) == 4) {
        if (manager_.Abort) return;
        recId_ = id;
        recLen_ = length;
        const std::int32_t listedBof = ListedBofInRecord();
        bool read = false;
        try {
            if (!IsBOF(id) && id != rSST && id != rMsoDrawingGroup && id != rMsoDrawing) ReadData();
            read = true;
            Progress();
            if (head_ && plain_ && PassCellInHead(id)) {
                // read on the cells' pass
            } else if (id & 0x8000) {
                // No record has such an id; some writers put one in anyway (an empty 0xFFFF).
                SkipRecord("unknown record id");
            } else if (skipView_) {
                if (id == rUsersViewEnd) skipView_ = false;
            } else {
                keep_ = true;
                Dispatch();
                if (keep_) KeepRaw();
                MarkCells(id);
            }
        } catch (const std::exception& e) {
            // A record after this one cut off by the stream's end fails the read, whatever this one is.
            if (read && IsSettingRecord(id) && !dynamic_cast<const ERecordCut*>(&e)) {
                SkipRecord(e.what());
            } else if (!read || !SkipShortCell(e)) {
                throw RecordError(recordCount_, id, stream_.Position(), e);
            }
        }
        ++recordCount_;
        if (listedBof >= 0) stream_.Seek(listedBof, 0);
        if (resumeAt_ >= 0) {
            stream_.Seek(static_cast<std::int32_t>(resumeAt_), 0);
            resumeAt_ = -1;
        }
    }
}

std::int32_t TBIFFReader::ListedBofInRecord() {
    const std::int32_t data = stream_.Position();
    return ListedBofWithin(recId_, data - 4, static_cast<std::int64_t>(data) + recLen_);
}

std::int64_t TBIFFReader::NextListedOffset() const {
    const auto next = static_cast<std::size_t>(substream_ + 1);
    if (plain_ || next >= sheetNames_.size()) return -1;
    return sheetNames_[next].Offset;
}

std::int32_t TBIFFReader::ListedBofWithin(std::uint16_t id, std::int64_t start, std::int64_t end) {
    const std::int64_t bof = NextListedOffset();
    if (bof < 0 || bof <= start || bof >= end || !BofAt(bof)) return -1;
    if (model_.Errors)
        model_.Errors->Warning(Format("record %.4X at %.8X runs into the next sheet's BOF at %.8X", id,
                                      static_cast<unsigned>(start), static_cast<unsigned>(bof)),
                               6112);
    return static_cast<std::int32_t>(bof);
}

bool TBIFFReader::InsideListedSheet() {
    if (plain_ || substream_ < 0 || static_cast<std::size_t>(substream_) >= sheetNames_.size()) return false;
    const std::int64_t here = RecordStart();
    if (here <= sheetNames_[static_cast<std::size_t>(substream_)].Offset) return false;
    const std::int64_t next = NextListedOffset();
    // After the start of the list's last sheet: the cells' pass reads that sheet to the end.
    if (next < 0) return true;
    return here < next && BofAt(next);
}

bool TBIFFReader::BeforeFirstListedSheet() {
    // The head's read ends at the globals' EOF; what it meets before that is the globals'.
    if (plain_ || head_ || substream_ >= 0 || sheetNames_.empty()) return false;
    const std::int64_t here = RecordStart();
    const std::int64_t first = sheetNames_[0].Offset;
    for (const TSheetName& listed : sheetNames_)
        if (listed.Offset == here) return false;
    if (here >= first || !BofAt(first)) return false;
    if (model_.Errors)
        model_.Errors->Warning(Format("BOF at %.8X lies before the first sheet's BOF at %.8X",
                                      static_cast<unsigned>(here), static_cast<unsigned>(first)),
                               6112);
    resumeAt_ = first;
    return true;
}

bool TBIFFReader::AtNextListedBof(std::int64_t offset) {
    return offset >= 0 && NextListedOffset() == offset && BofAt(offset);
}

bool TBIFFReader::BofAt(std::int64_t offset) {
    // A listed offset is 32 bits unsigned: past the stream's reach it holds no BOF.
    if (offset < 0 || offset > INT32_MAX - 4) return false;
    const std::int32_t at = stream_.Position();
    stream_.Seek(static_cast<std::int32_t>(offset), 0);
    const bool bof = IsBOF(stream_.PeekRecordId());
    stream_.Seek(at, 0);
    return bof;
}

void TBIFFReader::ReadBIFF4() {
    biff4Formats_.assign(std::begin(Biff4FormatTexts), std::end(Biff4FormatTexts));
    biff4FormatCount_ = 0;
    numFmtBase_ = model_.StyleSheet().NumFmts.Count();
    sheetIndex_ = 0;
    stream_.Seek(0, 0);
    sheet_ = model_.Worksheets().Add(-1);
    sheet_->Name = "Sheet1";
    if (manager_.Sheets.Count() == 0) manager_.Sheets.Add(0);
    manager_.SetVersion(xvExcel50);
    std::uint16_t id = 0, length = 0;
    while (!stop_ && stream_.ReadHeader(id, length) == 4) {
        if (manager_.Abort) return;
        recId_ = id;
        recLen_ = length;
        try {
            ReadData();
            keep_ = false;
            if (!(head_ && PassCellInHead(id)) && !DispatchBIFF4()) return;
        } catch (const std::exception& e) {
            if (SkipShortCell(e)) {
                ++recordCount_;
                continue;
            }
            throw RecordError(recordCount_, id, stream_.Position(), e);
        }
        ++recordCount_;
    }
}

bool TBIFFReader::DispatchBIFF4() {
    switch (recId_) {
        case rEOF: return false;
        case rCodePage: Need(2); codePage_.SetCodePage(W(0)); break;
        case rLabel: ReadLabelBIFF4(); break;
        case rFont2: ReadFontBIFF4(); break;
        case rFormat: ReadFormatBIFF4(); break;
        case rColInfo:
        case rPalette:
        case rMulRK:
        case rMulBlank:
        case rBlank:
        case rNumber:
        case rBoolErr:
        case rRow:
        case rRK:
        case rXF4:
        case rDateMode:
        case rFormula4: Dispatch(); break;
        default: break;
    }
    return true;
}

TXssDataWorksheet& TBIFFReader::Sheet() {
    if (sheet_ == nullptr) throw Exception("Cell record outside a worksheet");
    return *sheet_;
}

TSheet* TBIFFReader::BiffSheet() {
    return sheetIndex_ >= 0 && sheetIndex_ < manager_.Sheets.Count() ? manager_.Sheets.GetSheet(sheetIndex_)
                                                                      : nullptr;
}

void TBIFFReader::Dispatch() {
    TXssDataWorkbook& book = model_.Workbook();
    const bool globals = substream_ < 0;
    switch (recId_) {
        case rEOF: ReadEOF(); return;
        // ---- workbook globals ----
        case rCalcCount:
            if (Setting(2)) book.CalcPr.iterateCount = W(0);
            return;
        case rCalcMode:
            if (Setting(2)) {
                const auto mode = static_cast<std::int16_t>(W(0));
                if (mode >= -1 && mode <= 1) book.CalcPr.calcMode = static_cast<std::uint8_t>(mode == -1 ? 2 : mode);
            }
            return;
        case rPrecision:
            if (Setting(2)) book.CalcPr.fullPrecision = W(0) == 1;
            return;
        case rRefMode:
            if (Setting(2)) book.CalcPr.refMode = W(0) == 0 ? 1 : 0;
            return;
        case rDelta:
            if (Setting(8)) book.CalcPr.iterateDelta = F(0);
            return;
        case rIteration:
            if (Setting(2)) book.CalcPr.iterate = W(0) == 1;
            return;
        case rProtect:
            // The workbook's structure lock; a sheet's protection goes by its password.
            if (globals && Setting(2)) {
                book.WorkbookProtection.lockStructure = W(0) == 1;
                return;
            }
            Slot();
            return;
        case rPassword:
            Need(2);
            if (globals) {
                book.WorkbookProtection.workbookPassword = W(0);
                Slot();
            } else {
                Sheet().SheetProtection.password = W(0);
            }
            return;
        case rExternCount: return;
        case rExternSheet:
        case rExternName:
        case rExternName2:
        case rSupBook:
            if (!Biff8()) return;
            Marker(0x8003);
            if (recId_ == rExternSheet) {
                manager_.ExternalNames().AddExternSheets(buf_.data(), recLen_);
            } else if (recId_ == rSupBook) {
                manager_.ExternalNames().AddSupBook(buf_.data(), recLen_);
            } else {
                manager_.ExternalNames().AddExternName(buf_.data(), recLen_);
            }
            return;
        case rName:
        case rName2:
            keep_ = false;
            if (Biff8()) ReadName();
            return;
        case rWindowProtect:
            if (Setting(2)) book.WorkbookProtection.lockWindows = W(0) == 1;
            return;
        case rDateMode:
            // Below BIFF5 too: the dates of the file count from 1904.
            Need(2);
            book.WorkbookPr.date1904 = W(0) == 1;
            if (V5()) Slot();
            return;
        case rFilePass: ReadFilePass(); return;
        case rWindow1:
            keep_ = false;
            if (globals && Biff8()) ReadWindow1();
            return;
        case rBackup:
            if (Setting(2)) book.WorkbookPr.backupFile = W(0) == 1;
            return;
        case rCodePage:
            Need(2);
            codePage_.SetCodePage(W(0));
            if (V5()) Slot();
            return;
        case rXCT: ReadXCT(); return;
        case rFileSharing:
            manager_.SetFileSharing(buf_.data(), recLen_);
            keep_ = false;
            return;
        case rWriteAccess: ReadWriteAccess(); return;
        case rSaveRecalc:
            if (Setting(2)) book.CalcPr.calcOnSave = W(0) == 1;
            return;
        case rObjProtect:
        case rScenProtect: return;  // kept in place
        case rBoundSheet:
            // The sheet list is the globals' own: one inside a sheet of a damaged stream would
            // add sheets that the cells' pass, which reads the list of the globals, never has.
            if (!globals) {
                SkipRecord("a sheet list record outside the workbook globals");
                return;
            }
            ReadBoundSheet();
            return;
        case rCountry:
            if (Biff8()) {
                Slot();
            } else {
                keep_ = false;
            }
            return;
        case rHideObj:
            if (V5()) Slot();
            return;
        case rFnGroupCount:
        case rDSF:
        case rProt4Rev:
        case rRecalcId: Slot(); return;
        case rDBCell:
        case rExtSST:
        case rUserBView:
        case 0x0863:
        case 0x087C:
        case 0x087D:
        case 0x088C:
        case 0x088E:
        case 0x0892:
        case 0x0896:
        case 0x089A:
        case 0x089B:
        case 0x08A3: keep_ = false; return;
        case rUsersViewBegin:
            keep_ = false;
            skipView_ = true;
            return;
        case rBookBool:
            Need(2);
            Slot();
            Marker(0x8001);
            book.WorkbookPr.saveExternalLinkValues = (W(0) & 1) == 0;
            book.WorkbookPr.updateLinks = static_cast<std::uint8_t>((W(0) >> 5) & 3);
            return;
        case rRefreshAll:
            Need(2);
            book.WorkbookPr.refreshAllConnections = W(0) == 1;
            Slot();
            return;
        case rProt4RevPass:
        case rContinueFrt: return;
        case rMsoDrawingGroup: ReadDrawingGroup(); return;
        // ---- strings and styles ----
        case rSST: ReadSST(); return;
        case rFont:
        case rFont2:
            keep_ = false;
            if (V5()) {
                ReadFont();
            } else {
                ReadFontBIFF4();
            }
            return;
        case rFormat:
            keep_ = false;
            if (V5()) {
                ReadFormat();
            } else {
                ReadFormatBIFF4();
            }
            return;
        case rXF:
            keep_ = false;
            if (Biff8()) {
                ReadXF();
            } else {
                ReadXF5();
            }
            return;
        case rXF3:
        case rXF4:
            keep_ = false;
            ReadXFBIFF4();
            return;
        case rStyle: ReadStyle(); return;
        case rPalette: ReadPalette(); return;
        // ---- cells ----
        case rBlank:
            keep_ = false;
            Need(6);
            AddBlank(W(2), W(0), Style(W(4)));
            return;
        case rMulBlank: ReadMulBlank(); return;
        case rNumber:
            keep_ = false;
            Need(14);
            AddFloat(W(2), W(0), Style(W(4)), F(6));
            return;
        case rRK:
        case rRK2:
            keep_ = false;
            Need(10);
            AddFloat(W(2), W(0), Style(W(4)), BIFF_Utils::DecodeRK(D(6)));
            return;
        case rMulRK: ReadMulRK(); return;
        case rBoolErr: ReadBoolErr(); return;
        case rLabelSST: ReadLabelSST(); return;
        case rLabel:
        case rRString: ReadLabel(); return;
        case rInteger2:
            keep_ = false;
            Need(9);
            AddFloat(W(2), W(0), 0, W(7));
            return;
        case rNumber2:
            keep_ = false;
            Need(15);
            AddFloat(W(2), W(0), 0, F(7));
            return;
        case rLabel2:
            keep_ = false;
            Need(8);
            AddText(B(2), W(0), 0, Text8(8, B(7)));
            return;
        case rFormula:
            if (version_ == xvExcel21) {
                ReadOldFormula();
            } else {
                ReadFormula();
            }
            return;
        case rFormula3:
        case rFormula4:
            if (!V5()) ReadOldFormula();
            return;
        case rBlank2:
            if (version_ != xvExcel21) return;
            keep_ = false;
            Need(7);
            AddBlank(W(2), W(0), 0);
            return;
        case rBoolErr2:
            if (version_ != xvExcel21) return;
            keep_ = false;
            Need(9);
            BoolErrCell(W(2), W(0), 0, B(8) != 0, B(7));
            return;
        case rShrFmla:
        case rShrFmla5:
            keep_ = false;
            ReadSharedFormula();
            return;
        // ---- sheet records ----
        case rDimensions:
        case rDimensions2: ReadDimensions(); return;
        case rRow: ReadRow(); return;
        case rColInfo: ReadColInfo(); return;
        case rDefColWidth:
            keep_ = false;
            if (!V5()) return;
            Need(2);
            Sheet().SheetFormatPr.defaultColWidth = W(0);
            return;
        case rDefaultRowHeight:
            keep_ = false;
            if (!V5()) return;
            Need(4);
            Sheet().SheetFormatPr.defaultRowHeight = W(2);
            Sheet().SheetFormatPr.customHeight = W(0) & 0x0001;
            return;
        case rMergedCells: ReadMergedCells(); return;
        case rHLink:
            keep_ = false;
            if (Biff8()) ReadHyperlink();
            return;
        case rSelection:
            keep_ = false;
            if (V5()) ReadSelection();
            return;
        case rWindow2: ReadWindow2(); return;
        case rPane:
            keep_ = false;
            ReadPane();
            return;
        case rSheetExt:
            Need(20);
            if (TSheet* sheet = BiffSheet(); sheet != nullptr && !globals) sheet->TabColor = B(16);
            if (!globals) {
                XssUtils::MakeXssColorIndexed(Sheet().SheetPr.tabColor, static_cast<int32_t>(D(16) & 0x7F),
                                              model_.StyleSheet().Palette);
            }
            return;
        case rFeatHdr:
            Need(14);
            if (!globals && W(12) == 2) {
                Need(23);
                const std::uint32_t bits = D(19);
                TXssSheetProtection& p = Sheet().SheetProtection;
                bool* flags[] = {&p.objects,       &p.scenarios,         &p.formatCells,   &p.formatColumns,
                                 &p.formatRows,    &p.insertColumns,     &p.insertRows,    &p.insertHyperlinks,
                                 &p.deleteColumns, &p.deleteRows,        &p.selectLockedCells, &p.sort,
                                 &p.autoFilter,    &p.pivotTables,       &p.selectUnlockedCells};
                for (int i = 0; i < 15; ++i) *flags[i] = (bits >> i) & 1;
                // The protection options the writer gives back in FEATHEADR.
                if (TSheet* sheet = BiffSheet()) sheet->SheetProtection = TSheetProtections::FromBits(bits & 0x7FFF);
                keep_ = false;
            }
            return;
        case rHeader:
        case rFooter: ReadHeaderFooter(); return;
        case rVerticalPageBreaks:
        case rHorizontalPageBreaks: ReadPageBreaks(recId_ == rVerticalPageBreaks); return;
        case rLeftMargin:
        case rRightMargin:
        case rTopMargin:
        case rBottomMargin: {
            keep_ = false;
            if (!V5()) return;
            Need(8);
            Marker(0x8103);
            TXssPageMargins& m = Sheet().PageMargins;
            double* target[] = {&m.left, &m.right, &m.top, &m.bottom};
            *target[recId_ - rLeftMargin] = F(0);
            return;
        }
        case rSetup:
            keep_ = false;
            if (V5()) ReadSetup();
            return;
        case rPrintHeaders:
        case rPrintGridlines:
        case rGridSet:
        case rHCenter:
        case rVCenter: {
            keep_ = false;
            if (!V5()) return;
            Need(2);
            TXssPrintOptions& o = Sheet().PrintOptions;
            const bool on = W(0) == 1;
            switch (recId_) {
                case rPrintHeaders: o.headings = on; break;
                case rPrintGridlines: o.gridLines = on; break;
                case rGridSet: o.gridLinesSet = on; break;
                case rHCenter: o.horizontalCentered = on; break;
                default: o.verticalCentered = on; break;
            }
            Slot();
            return;
        }
        case rGuts:
            keep_ = false;
            if (V5()) Slot();
            return;
        case rWsBool: ReadWsBool(); return;
        case rNote:
            // Kept in place with the drawing, unless the drawing unit takes the drawing; BIFF5
            // notes are texts of another layout.
            if (!DrawingsRaw && Biff8() && !globals) ReadNote();
            return;
        case rMsoDrawing:
            if (!DrawingsRaw && !globals && BiffSheet() != nullptr) {
                ReadDrawing();
                return;
            }
            ReadData();
            KeepRaw();
            KeepChartObject();
            return;
        case rMsoDrawingSelection:
            if (!DrawingsRaw) keep_ = false;
            return;
        case rCondFmt:
            if (TSheet* sheet = BiffSheet(); sheet != nullptr && !globals) {
                KeepWithFollowers(sheet->ConditionalFormats, {rCF});
            }
            return;
        case rDVal:
        case rDV:
            if (TSheet* sheet = BiffSheet(); sheet != nullptr && !globals) {
                KeepWithFollowers(sheet->Validations, {rDV});
            }
            return;
        case rFilterMode:
        case rAutoFilterInfo:
            keep_ = false;
            if (TSheet* sheet = BiffSheet(); sheet != nullptr && !globals && Biff8()) {
                KeepWithFollowers(sheet->AutoFilters, {rAutoFilter});
            }
            return;
        case rIndex:
            keep_ = false;
            if (!V5()) {
                if (TSheet* sheet = BiffSheet()) storage_ = &sheet->RecordStore;
            }
            return;
        default:
            if (IsBOF(recId_)) ReadBOF();
            return;
    }
}

// ---- substreams ----

void TBIFFReader::ReadBOF() {
    keep_ = false;
    FreeSharedFormulas();
    pendingArray_.clear();
    if (stream_.ReadSkipKey(buf_.data(), recLen_) < recLen_) throw Exception("Unexpected end of file");
    Need(4);
    const std::uint16_t type = W(2);
    // Globals, or a kind no reader knows, inside a listed sheet: a substream of that sheet, as
    // the cells' pass takes it. Its EOF would otherwise end the sheet, and the sheet's records
    // after it would be lost or go to the globals.
    if ((type == BofGlobals || !IsKnownBofType(type)) && InsideListedSheet()) {
        KeepNestedSubstream();
        return;
    }
    switch (type) {
        case BofGlobals:
            if (recLen_ > 256) throw Exception("Invalid BOF size");
            if (recLen_ >= 6) {
                buf_[4] = 0xAF;
                buf_[5] = 0x18;
            }
            storage_ = &manager_.Globals;
            Slot();
            return;
        case BofWorksheet: {
            if (InsideListedSheet()) {
                // Inside a listed sheet, before the place the list gives the next one or after
                // the last one started: a substream of that sheet, as the cells' pass takes it,
                // not a sheet of its own.
                KeepNestedSubstream();
                return;
            }
            if (BeforeFirstListedSheet()) return;
            ++substream_;
            ++sheetIndex_;
            cellsMarked_ = false;
            inWorksheet_ = true;
            skippedIds_.clear();
            while (model_.Worksheets().Count() <= sheetIndex_) model_.Worksheets().Add(-1);
            while (manager_.Sheets.Count() <= sheetIndex_) manager_.Sheets.Add(0);
            sheet_ = model_.Worksheets().GetItems(sheetIndex_);
            TSheet* sheet = manager_.Sheets.GetSheet(sheetIndex_);
            sheet->RecordsLoaded = true;
            if (version_ <= xvExcel40) {
                sheet->SetName("Sheet1");
                sheet_->Name = "Sheet1";
                return;
            }
            std::string name = sheet->GetName();
            std::uint8_t hidden = 0;
            if (substream_ < static_cast<int32_t>(sheetNames_.size())) {
                name = sheetNames_[static_cast<std::size_t>(substream_)].Name;
                hidden = sheetNames_[static_cast<std::size_t>(substream_)].Hidden;
            }
            sheet->ID = substream_;
            sheet->SetName(name);
            sheet->Hidden = static_cast<THiddenState>(hidden);
            storage_ = &sheet->RecordStore;
            Slot();
            sheet_->Name = name;
            sheet_->State = hidden;
            return;
        }
        case BofVBModule:
        case BofMacroSheet:
            ++substream_;
            ++sheetIndex_;
            throw Exception("Invalid sheet type in file");
        case BofChart: {
            // A chart inside a worksheet is embedded in it, whatever the object record before it
            // said: no sheet of its own, or the sheets after it would be lost. A chart sheet
            // after a worksheet without its EOF starts where the sheet list puts it.
            const bool listed = NextListedOffset() == RecordStart();
            if (inWorksheet_ && !listed) {
                KeepNestedSubstream();
                return;
            }
            if (BeforeFirstListedSheet()) return;
            ++substream_;
            const std::string name = substream_ < static_cast<int32_t>(sheetNames_.size())
                                         ? sheetNames_[static_cast<std::size_t>(substream_)].Name
                                         : std::string();
            manager_.Charts.ReadChart(stream_, name, buf_.data(), static_cast<std::uint16_t>(recLen_), substream_);
            // The chart's EOF was its own: the workbook ends after the last substream.
            if (sheetNames_.empty() || substream_ >= static_cast<int32_t>(sheetNames_.size()) - 1) stop_ = true;
            return;
        }
        case BofBiff4Workbook: throw Exception("BIFF4 Workbook unhandled");
        default: return;
    }
}

void TBIFFReader::ReadEOF() {
    Slot();
    inWorksheet_ = false;
    FreeSharedFormulas();
    pendingArray_.clear();
    if (head_ && substream_ < 0) stop_ = true;
    if (sheetNames_.empty() || substream_ >= static_cast<int32_t>(sheetNames_.size()) - 1) stop_ = true;
}

// ---- workbook globals ----

void TBIFFReader::ReadBoundSheet() {
    Marker(0x8002);
    Need(8);
    const std::uint8_t hidden = B(4) & 3;
    const int32_t count = B(6);
    std::string name;
    if (Biff8()) {
        Need(8);
        const std::size_t size = BIFF_Utils::FlaggedSize(B(7), static_cast<std::size_t>(count));
        Need(7 + static_cast<int32_t>(size));
        name = BIFF_Utils::ByteStringToWide(
            std::string_view(reinterpret_cast<const char*>(buf_.data() + 7), size), codePage_);
    } else {
        name = Text8(7, count);
    }
    sheetNames_.push_back({name, hidden, B(5), D(0)});
    if ((W(4) & 0x0200) == 0) {
        manager_.Sheets.Add(0);
        TXssDataWorksheet* sheet = model_.Worksheets().Add(model_.Worksheets().Count() + 1);
        sheet->Name = name;
        sheet->State = hidden;
    }
}

void TBIFFReader::ReadName() {
    Need(14);
    const std::uint16_t flags = W(0);
    const int32_t nameLength = B(3);
    const int32_t formulaLength = W(4);
    const int32_t sheet = W(8);
    TXssDefinedNames& names = *model_.Workbook().DefinedNames;
    int32_t at = 14;
    TXssDefinedName* entry = nullptr;
    if (flags & 0x0020) {
        Need(at + 2);
        const std::uint8_t code = B(at + 1);
        at += static_cast<int32_t>(BIFF_Utils::FlaggedSize(B(at), static_cast<std::size_t>(nameLength)));
        static const std::uint8_t kinds[] = {bnConsolidateArea, bnNone,     bnNone,      bnExtract,
                                             bnDatabase,        bnCriteria, bnPrintArea, bnPrintTitles,
                                             bnNone,            bnNone,     bnNone,      bnNone,
                                             bnSheetTitle};
        const std::uint8_t kind = code < std::size(kinds) ? kinds[code] : static_cast<std::uint8_t>(bnNone);
        entry = names.AddBuiltIn(kind, sheet - 1);
        entry->BuiltIn = kind;
        if (kind == bnNone) entry->RawBuiltIn = code;
    } else {
        Need(at + 1);
        const std::size_t size = BIFF_Utils::FlaggedSize(B(at), static_cast<std::size_t>(nameLength));
        Need(at + static_cast<int32_t>(size));
        const std::string name = BIFF_Utils::ByteStringToWide(
            std::string_view(reinterpret_cast<const char*>(buf_.data() + at), size), codePage_);
        at += static_cast<int32_t>(size);
        entry = names.AddName(name, sheet - 1);
    }
    Need(at + formulaLength);
    std::vector<std::uint8_t> ptgs(static_cast<std::size_t>(formulaLength) + 1, 0xFF);
    std::memcpy(ptgs.data() + 1, buf_.data() + at, static_cast<std::size_t>(formulaLength));
    at += formulaLength;
    std::string* texts[] = {&entry->customMenu, &entry->description, &entry->help, &entry->statusBar};
    for (int i = 0; i < 4; ++i) {
        const int32_t length = B(10 + i);
        if (length != 0) *texts[i] = FlaggedText(at, length);
    }
    entry->hidden = flags & 0x0001;
    entry->function = (flags & 0x0002) != 0;
    entry->vbProcedure = (flags & 0x0004) != 0;
    entry->functionGroupId = (flags & 0x0FC0) >> 6;
    entry->PtgsData = std::move(ptgs);
    names.Changed();
}

void TBIFFReader::ReadFilePass() {
    keep_ = false;
    Need(2);
    if (W(0) != 1) {
        ReportError(1002);
        return;
    }
    Need(54);
    if (model_.OnPassword || !model_.Password.empty()) {
        std::string password = model_.Password;
        if (model_.OnPassword) model_.OnPassword(model_, password);
        if (model_.SkipPassword) return;
        if (!password.empty()) {
            if (!stream_.SetReadPassword(buf_.data(), password)) ReportError(1004);
            return;
        }
        // No password given: the one every program uses for files that only need opening.
    }
    if (stream_.SetReadPassword(buf_.data(), DefaultPassword)) {
        manager_.WritePassword = DefaultPassword;
    } else {
        ReportError(1003);
    }
}

void TBIFFReader::ReadXCT() {
    keep_ = false;
    Need(4);
    const int32_t count = W(0);
    const int32_t sheet = W(2);
    std::vector<std::uint8_t> data(0x10000);
    for (int32_t i = 0; i < count && stream_.PeekRecordId() == rCRN; ++i) {
        std::uint16_t id = 0, length = 0;
        if (stream_.ReadHeader(id, length) != 4) throw Exception("CRN record missing");
        if (stream_.Read(data.data(), length) < length) throw Exception("Unexpected end of file");
        manager_.ExternalNames().AddCRN(sheet, data.data(), length);
    }
}

void TBIFFReader::ReadWriteAccess() {
    std::string user;
    if (Biff8()) {
        Need(3);
        int32_t at = 2;
        user = FlaggedText(at, W(0));
    } else if (recLen_ > 0) {
        // Widened to the BIFF8 form: a 16-bit count and a flag byte in front.
        const int32_t count = B(0);
        user = Text8(1, count);
        std::vector<std::uint8_t> wide(static_cast<std::size_t>(count) + 3, 0);
        wide[0] = static_cast<std::uint8_t>(count);
        std::memcpy(wide.data() + 3, buf_.data() + 1, static_cast<std::size_t>(count));
        std::memcpy(buf_.data(), wide.data(), wide.size());
        recLen_ = static_cast<int32_t>(wide.size());
    }
    if (recLen_ < 112) {
        std::memset(buf_.data() + recLen_, 0x20, static_cast<std::size_t>(112 - recLen_));
        recLen_ = 112;
    }
    model_.Workbook().UserName = user;
    Slot();
}

void TBIFFReader::ReadWindow1() {
    Need(18);
    Slot();
    TXssBookViews& views = model_.Workbook().BookViews;
    TXssBookView* view = views.Count() == 0 ? views.Add() : views.GetItems(0);
    view->xWindow = W(0);
    view->yWindow = W(2);
    view->windowWidth = W(4);
    view->windowHeight = W(6);
    view->tabRatio = W(16);
    view->activeTab = W(10);
    view->firstSheet = W(12);
    const std::uint16_t flags = W(8);
    if (flags & 0x01) view->visibility = 1;
    view->minimized = (flags & 0x02) != 0;
    view->showHorizontalScroll = (flags & 0x08) != 0;
    view->showVerticalScroll = (flags & 0x10) != 0;
    view->showSheetTabs = (flags & 0x20) != 0;
    view->autoFilterDateGrouping = true;
}

void TBIFFReader::ReadDrawingGroup() {
    if (!DrawingsRaw) {
        Marker(0x8004);
        recordCount_ += manager_.DrawingGroup.Read(stream_, static_cast<std::uint16_t>(recLen_)) - 1;
        return;
    }
    ReadData();
    KeepRaw();
    std::uint16_t next = stream_.PeekRecordId();
    while (next == rContinue || next == rMsoDrawingGroup) {
        std::uint16_t id = 0, length = 0;
        stream_.ReadHeader(id, length);
        recLen_ = length;
        ReadData();
        storage_->Append(std::make_unique<TBIFFRecord>(id, length, buf_.data()));
        ++recordCount_;
        next = stream_.PeekRecordId();
    }
}

// ---- shared strings ----

void TBIFFReader::ReadSST() {
    keep_ = false;
    ReadData();
    Need(8);
    const std::uint32_t count = D(4);
    int32_t pos = 8;
    const auto nextPiece = [&] {
        std::uint16_t id = 0, length = 0;
        if (stream_.ReadHeader(id, length) != 4 || id != rContinue) {
            throw Exception("CONTINUE record is missing in SST");
        }
        recLen_ = length;
        ReadData();
        pos = 0;
    };
    // Bytes that may run on into the next CONTINUE without a flag byte.
    const auto take = [&](std::uint8_t* out, std::size_t n) {
        while (n > 0) {
            if (pos >= recLen_) nextPiece();
            const std::size_t k = std::min(n, static_cast<std::size_t>(recLen_ - pos));
            if (out != nullptr) {
                std::memcpy(out, buf_.data() + pos, k);
                out += k;
            }
            pos += static_cast<int32_t>(k);
            n -= k;
        }
    };
    TXssDataSST& sst = model_.SharedStrings();
    TXssDataStyleSheet& styles = model_.StyleSheet();
    std::string narrow;
    std::u16string wide;
    std::vector<std::uint8_t> runBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t head[3];
        take(head, 3);
        const std::size_t chars = Word(head);
        const std::uint8_t flags = head[2];
        if ((flags & ~0x0Du) != 0) throw Exception(Format("STT: Unhandled string type in Read (%.2X)", flags));
        std::uint8_t extra[4] = {};
        std::size_t runs = 0;
        std::uint32_t phonetic = 0;
        if (flags & 0x08) {
            take(extra, 2);
            runs = Word(extra);
        }
        if (flags & 0x04) {
            take(extra, 4);
            phonetic = Word(extra) | static_cast<std::uint32_t>(Word(extra + 2)) << 16;
        }
        bool isWide = flags & 0x01;
        std::size_t left = chars;
        narrow.clear();
        wide.clear();
        const std::uint8_t* whole = nullptr;  // the 8-bit characters, when in one piece
        if (!isWide && static_cast<std::size_t>(recLen_ - pos) >= chars) {
            whole = buf_.data() + pos;
            pos += static_cast<int32_t>(chars);
            left = 0;
        }
        while (left > 0) {
            if (pos >= recLen_) {
                nextPiece();
                Need(1);
                const bool pieceWide = buf_[0] & 1;
                pos = 1;
                if (pieceWide && !isWide) {
                    for (unsigned char c : narrow) wide += static_cast<char16_t>(c);
                    isWide = true;
                }
                if (!pieceWide && isWide) {
                    const std::size_t k = std::min(left, static_cast<std::size_t>(recLen_ - pos));
                    for (std::size_t j = 0; j < k; ++j) wide += static_cast<char16_t>(buf_[static_cast<std::size_t>(pos) + j]);
                    pos += static_cast<int32_t>(k);
                    left -= k;
                    continue;
                }
            }
            const std::size_t avail = static_cast<std::size_t>(recLen_ - pos);
            if (isWide) {
                const std::size_t k = std::min(left, avail / 2);
                if (k == 0) throw Exception("SST string is cut inside a character");
                for (std::size_t j = 0; j < k; ++j) wide += static_cast<char16_t>(W(pos + static_cast<int32_t>(2 * j)));
                pos += static_cast<int32_t>(2 * k);
                left -= k;
            } else {
                const std::size_t k = std::min(left, avail);
                narrow.append(reinterpret_cast<const char*>(buf_.data() + pos), k);
                pos += static_cast<int32_t>(k);
                left -= k;
            }
        }
        if (runs > 0) {
            runBytes.resize(runs * 4);
            take(runBytes.data(), runBytes.size());
        }
        for (std::uint32_t skip = phonetic; skip > 0;) {
            const std::uint32_t k = std::min<std::uint32_t>(skip, 0x8000);
            take(nullptr, k);
            skip -= k;
        }
        if (runs == 0) {
            if (isWide) {
                sst.AppendString16(static_cast<int32_t>(wide.size()), wide.data());
            } else if (whole != nullptr) {
                sst.AppendString8(static_cast<int32_t>(chars), whole);
            } else {
                sst.AppendString8(static_cast<int32_t>(narrow.size()), reinterpret_cast<const std::uint8_t*>(narrow.data()));
            }
            continue;
        }
        std::string text;
        if (isWide) {
            text = XLSUtils::Utf16ToUtf8(wide);
        } else {
            text = BIFF_Utils::BytesToWide(whole != nullptr ? whole : reinterpret_cast<const std::uint8_t*>(narrow.data()),
                                           whole != nullptr ? chars : narrow.size());
        }
        TXssFontRuns fontRuns(runs);
        for (std::size_t r = 0; r < runs; ++r) {
            fontRuns[r].Position = Word(&runBytes[4 * r]);
            const int32_t font = Word(&runBytes[4 * r + 2]) + 1;
            fontRuns[r].Font = font < styles.Fonts.Count() ? styles.Fonts.GetItems(font) : styles.Fonts.GetDefaultFont();
        }
        sst.AddRichString(text, fontRuns);
    }
}

// ---- fonts, formats, cell formats ----

void TBIFFReader::AddFont() {
    // BIFF font numbers skip 4: a filler stands at model position 5, so that
    // font number n is always model font n + 1.
    if (++fontRecords_ == 4) {
        TXssFonts& fonts = model_.StyleSheet().Fonts;
        fonts.Add()->Assign(*fonts.GetDefaultFont());
    }
}

void TBIFFReader::ReadFont() {
    Need(15);
    TXssDataStyleSheet& styles = model_.StyleSheet();
    TXssFont* font = styles.Fonts.Add();
    const int32_t count = B(14);
    if (Biff8()) {
        int32_t at = 15;
        font->SetName(FlaggedText(at, count));
    } else {
        font->SetName(Text8(15, count));
    }
    font->SetCharset(B(12));
    font->SetFamily(B(11));
    TXssFontStyles style;
    if (W(6) >= 700) style.Include(xfsBold);
    if (W(2) & 0x0002) style.Include(xfsItalic);
    if (W(2) & 0x0008) style.Include(xfsStrikeOut);
    font->SetStyle(style);
    font->SetUnderline(static_cast<TXssUnderline>(B(10)));
    font->SetSubSuperscript(static_cast<TXssSubSuperscript>(B(8) <= 2 ? B(8) : 0));
    TXssColor color;
    // 0x7FFF is the window text colour: kept as automatic, so a save writes it back.
    if (W(4) == 0x7FFF) {
        XssUtils::MakeXssColorAuto(color, 0);
    } else {
        XssUtils::MakeXssColorIndexed(color, W(4) < 256 ? W(4) : 0, styles.Palette);
    }
    font->SetColor(color);
    font->SetSize(W(0) / 20.0);
    font->SetScheme(0);
    AddFont();
}

void TBIFFReader::ReadFontBIFF4() {
    // BIFF2 FONT has no colour: its name length stands at 4.
    const bool biff2 = recId_ == rFont && version_ <= xvExcel21;
    const int32_t nameAt = biff2 ? 4 : 6;
    Need(nameAt + 1);
    TXssDataStyleSheet& styles = model_.StyleSheet();
    TXssFont* font = styles.Fonts.Add();
    font->SetSize(W(0) / 20.0);
    const std::uint16_t flags = W(2);
    TXssFontStyles style;
    const TXssFontStyle bits[] = {xfsBold, xfsItalic, xfsBold, xfsStrikeOut, xfsOutline, xfsShadow, xfsCondense, xfsExtend};
    for (int i = 0; i < 8; ++i) {
        if (i != 2 && (flags >> i) & 1) style.Include(bits[i]);
    }
    font->SetStyle(style);
    if (flags & 0x04) font->SetUnderline(xulSingle);
    if (!biff2) {
        TXssColor color;
        XssUtils::MakeXssColorIndexed(color, W(4), styles.Palette);
        font->SetColor(color);
    }
    font->SetName(Text8(nameAt + 1, B(nameAt)));
    AddFont();
}

void TBIFFReader::ReadFormat() {
    Need(3);
    std::string text;
    if (Biff8()) {
        Need(5);
        int32_t at = 4;
        text = FlaggedText(at, W(2));
    } else {
        text = Text8(3, B(2));
    }
    model_.StyleSheet().NumFmts.SetFormat(text, W(0));
}

void TBIFFReader::ReadFormatBIFF4() {
    Need(3);
    const std::string text = Text8(3, B(2));
    if (biff4Formats_.empty()) biff4Formats_.assign(std::begin(Biff4FormatTexts), std::end(Biff4FormatTexts));
    if (biff4FormatCount_ < static_cast<int32_t>(biff4Formats_.size())) {
        biff4Formats_[static_cast<std::size_t>(biff4FormatCount_)] = text;
    } else {
        biff4Formats_.push_back(text);
    }
    ++biff4FormatCount_;
}

void TBIFFReader::AddMissingStandardXFs() {
    TXssDataStyleSheet& styles = model_.StyleSheet();
    if (!Biff8() || styles.XFs.Count() < 2) return;
    // After the file's own XFs, so that every index its cells and styles name stays as it was.
    while (styles.XFs.Count() < 22) {
        auto xf = std::make_unique<TXssXF>(&styles.XFs);
        xf->Assign(*styles.XFs.GetItems(1));
        xf->BiffXFWord = 0xFFF5;
        AddXF(std::move(xf));
    }
}

void TBIFFReader::AddXF(std::unique_ptr<TXssXF> xf) {
    TXssDataStyleSheet& styles = model_.StyleSheet();
    TXssXF* raw = xf.get();
    styles.XFs.AddXF(std::move(xf));
    if (styles.XFs.Count() <= 22) raw->DefaultItem = true;
    styles.XFEditor->UseXFObject(raw);
}

namespace {

TXssFont* FontAt(TXssDataStyleSheet& styles, int32_t index) {
    return index >= 0 && index < styles.Fonts.Count() ? styles.Fonts.GetItems(index) : styles.Fonts.GetDefaultFont();
}

TXssNumberFormat* NumFmtAt(TXssDataStyleSheet& styles, int32_t id) {
    TXssNumberFormat* format = id >= 0 && id < styles.NumFmts.Count() ? styles.NumFmts.GetItems(id) : nullptr;
    return format != nullptr ? format : styles.NumFmts.GetDefaultNumFmt();
}

void SetIndexed(TXssColor& color, int32_t index, const TXssPalette& palette) {
    XssUtils::MakeXssColorIndexed(color, index, palette);
}

TXssFillPattern Pattern(std::uint32_t value) {
    return value <= efpGray0625 ? static_cast<TXssFillPattern>(value) : efpNone;
}

}  // namespace

void TBIFFReader::ReadXF() {
    Need(20);
    TXssDataStyleSheet& styles = model_.StyleSheet();
    const TXssPalette& palette = styles.Palette;
    auto xf = std::make_unique<TXssXF>(&styles.XFs);
    xf->BiffXFWord = W(4);
    xf->SetFont(FontAt(styles, W(0) + 1));
    xf->SetNumFmt(NumFmtAt(styles, W(2)));
    xf->SetProtection(B(4) & 3);
    TXssCellAlignment& align = xf->GetAlignment();
    align.SetHorizAlignment(B(6) & 7);
    align.SetVertAlignment(static_cast<std::uint8_t>((W(6) >> 4) & 7));
    align.SetIndent(W(8) & 0x0F);
    align.SetRotation(B(7));
    align.SetOptions(static_cast<std::uint8_t>(((B(6) & 0x08) ? 1 : 0) | ((W(8) & 0x10) ? 2 : 0)));
    TXssFill* fill = styles.Fills.Add();
    SetIndexed(fill->GetFgColorRef(), W(18) & 0x7F, palette);
    const int32_t bg = (W(18) >> 7) & 0x7F;
    SetIndexed(fill->GetBgColorRef(), bg > 64 ? 64 : bg, palette);
    fill->SetPatternType(Pattern(D(14) >> 26));
    xf->SetFill(fill);
    TXssBorder* border = styles.Borders.Add();
    const std::uint16_t styleWord = W(10), colorWord = W(12);
    const std::uint32_t lower = D(14);
    SetIndexed(border->Left.Color, colorWord & 0x7F, palette);
    border->Left.Style = static_cast<TXssCellBorderStyle>(styleWord & 0x0F);
    SetIndexed(border->Right.Color, (colorWord >> 7) & 0x7F, palette);
    border->Right.Style = static_cast<TXssCellBorderStyle>((styleWord >> 4) & 0x0F);
    SetIndexed(border->Top.Color, lower & 0x7F, palette);
    border->Top.Style = static_cast<TXssCellBorderStyle>((styleWord >> 8) & 0x0F);
    SetIndexed(border->Bottom.Color, (lower >> 7) & 0x7F, palette);
    border->Bottom.Style = static_cast<TXssCellBorderStyle>(styleWord >> 12);
    border->SetOptions(static_cast<std::uint8_t>(colorWord >> 14));
    xf->SetBorder(border);
    AddXF(std::move(xf));
}

void TBIFFReader::ReadXF5() {
    // The BIFF5 layout: font, format, type word, alignment byte, orientation,
    // then fill and borders in two 32-bit words.
    Need(16);
    TXssDataStyleSheet& styles = model_.StyleSheet();
    const TXssPalette& palette = styles.Palette;
    auto xf = std::make_unique<TXssXF>(&styles.XFs);
    xf->BiffXFWord = W(4);
    xf->SetFont(FontAt(styles, W(0) + 1));
    xf->SetNumFmt(NumFmtAt(styles, W(2)));
    xf->SetProtection(B(4) & 3);
    TXssCellAlignment& align = xf->GetAlignment();
    align.SetHorizAlignment(B(6) & 7);
    align.SetVertAlignment(static_cast<std::uint8_t>((B(6) >> 4) & 7));
    align.SetOptions((B(6) & 0x08) ? 1 : 0);
    static const int32_t rotations[] = {0, 255, 90, 180};
    align.SetRotation(rotations[B(7) & 3]);
    const std::uint32_t area = D(8), lines = D(12);
    TXssFill* fill = styles.Fills.Add();
    SetIndexed(fill->GetFgColorRef(), area & 0x7F, palette);
    const int32_t bg = (area >> 7) & 0x7F;
    SetIndexed(fill->GetBgColorRef(), bg > 64 ? 64 : bg, palette);
    fill->SetPatternType(Pattern((area >> 16) & 0x3F));
    xf->SetFill(fill);
    TXssBorder* border = styles.Borders.Add();
    border->Bottom.Style = static_cast<TXssCellBorderStyle>((area >> 22) & 7);
    SetIndexed(border->Bottom.Color, (area >> 25) & 0x7F, palette);
    border->Top.Style = static_cast<TXssCellBorderStyle>(lines & 7);
    border->Left.Style = static_cast<TXssCellBorderStyle>((lines >> 3) & 7);
    border->Right.Style = static_cast<TXssCellBorderStyle>((lines >> 6) & 7);
    SetIndexed(border->Top.Color, (lines >> 9) & 0x7F, palette);
    SetIndexed(border->Left.Color, (lines >> 16) & 0x7F, palette);
    SetIndexed(border->Right.Color, (lines >> 23) & 0x7F, palette);
    xf->SetBorder(border);
    AddXF(std::move(xf));
}

void TBIFFReader::ReadXFBIFF4() {
    Need(12);
    TXssDataStyleSheet& styles = model_.StyleSheet();
    const TXssPalette& palette = styles.Palette;
    if (!biff4FormatsStored_) {
        if (biff4Formats_.empty()) {
            biff4Formats_.assign(std::begin(Biff4FormatTexts), std::end(Biff4FormatTexts));
            numFmtBase_ = styles.NumFmts.Count();
        }
        for (std::size_t i = 0; i < biff4Formats_.size(); ++i) {
            styles.NumFmts.SetFormat(biff4Formats_[i], static_cast<int32_t>(i) + numFmtBase_);
        }
        biff4FormatsStored_ = true;
    }
    auto xf = std::make_unique<TXssXF>(&styles.XFs);
    xf->SetFont(FontAt(styles, B(0) + 1));
    xf->SetNumFmt(NumFmtAt(styles, B(1) + numFmtBase_));
    const std::uint16_t area = W(6);
    const int32_t pattern = area & 0x3F, fg = (area >> 6) & 0x1F, bg = area >> 11;
    if (fg > 23 && bg >= 24) {
        xf->SetFill(styles.Fills.GetDefaultFill());
    } else {
        TXssFill* fill = styles.Fills.Add();
        if (fg <= 23) SetIndexed(fill->GetFgColorRef(), fg, palette);
        if (bg < 24) SetIndexed(fill->GetBgColorRef(), bg, palette);
        if (pattern < 19) fill->SetPatternType(static_cast<TXssFillPattern>(pattern));
        xf->SetFill(fill);
    }
    if (D(8) == 0) {
        xf->SetBorder(styles.Borders.GetDefaultBorder());
    } else {
        TXssBorder* border = styles.Borders.Add();
        TXssBorderPr* edges[] = {&border->Top, &border->Left, &border->Bottom, &border->Right};
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = B(8 + i);
            if (b == 0) continue;
            edges[i]->Style = static_cast<TXssCellBorderStyle>(b & 7);
            SetIndexed(edges[i]->Color, b >> 3, palette);
        }
        xf->SetBorder(border);
    }
    TXssCellAlignment& align = xf->GetAlignment();
    align.SetHorizAlignment(B(4) & 7);
    align.SetOptions((B(4) & 0x08) ? 1 : 0);
    align.SetVertAlignment(static_cast<std::uint8_t>((B(4) >> 4) & 3));
    const int32_t orientation = B(4) >> 6;
    align.SetRotation(orientation == 2 ? 90 : orientation == 3 ? 180 : 0);
    AddXF(std::move(xf));
}

void TBIFFReader::ReadStyle() {
    keep_ = false;
    Need(4);
    std::size_t size = 4;
    if (W(0) <= 0x0FFF) {
        if (!Biff8()) {
            Need(3);
            size = 3 + static_cast<std::size_t>(B(2));
        } else if (W(2) != 0) {
            Need(5);
            size = 4 + BIFF_Utils::FlaggedSize(B(4), W(2));
        }
    }
    Need(static_cast<int32_t>(size));
    manager_.Styles.Add(buf_.data(), size);
}

void TBIFFReader::ReadPalette() {
    keep_ = false;
    Need(2);
    const int32_t count = std::min<int32_t>(W(0), 58);
    Need(2 + 4 * count);
    TXssDataStyleSheet& styles = model_.StyleSheet();
    const int32_t first = styles.IndexedColors.Count();
    for (int32_t i = 0; i < count + 8; ++i) styles.IndexedColors.Add();
    for (int32_t i = 0; i < count; ++i) {
        const std::uint32_t value = D(2 + 4 * i);
        styles.IndexedColors.GetItems(first + i + 8)->SetRGB(static_cast<int32_t>(value));
        styles.Palette[static_cast<std::size_t>(i + 8)] = value;
    }
}

// ---- cells ----

TXLSEventCell& TBIFFReader::EventCell(int32_t col, int32_t row) {
    TXLSEventCell& cell = model_.GetEventCell();
    cell.ClearValue();
    cell.SheetIndex = sheetIndex_;
    cell.SheetName = Sheet().Name;
    cell.Col = col;
    cell.Row = row;
    return cell;
}

void TBIFFReader::AddFloat(int32_t col, int32_t row, int32_t style, double value) {
    if (sink_) {
        TXLSReadCell cell = NewCell(col, row, xctFloat, style);
        cell.Number = value;
        Emit(cell);
        return;
    }
    if (!model_.DirectRead) {
        Sheet().Cells->AddFloat(col, row, style, value);
        return;
    }
    TXLSEventCell& cell = EventCell(col, row);
    cell.SetAsFloat(value);
    model_.FireReadCellEvent();
}

void TBIFFReader::AddText(int32_t col, int32_t row, int32_t style, const std::string& text) {
    if (sink_) {
        TXLSReadCell cell = NewCell(col, row, xctString, style);
        cell.Text = text;
        Emit(cell);
        return;
    }
    if (!model_.DirectRead) {
        Sheet().Cells->AddString(col, row, style, text);
        return;
    }
    TXLSEventCell& cell = EventCell(col, row);
    cell.SetAsString(text);
    model_.FireReadCellEvent();
}

void TBIFFReader::AddBlank(int32_t col, int32_t row, int32_t style) {
    if (!sink_) {
        Sheet().Cells->AddBlank(col, row, style);
        return;
    }
    TXLSReadCell cell = NewCell(col, row, xctBlank, style);
    Emit(cell);
}

void TBIFFReader::AddStringIndex(int32_t col, int32_t row, int32_t style, int32_t index) {
    if (!sink_) {
        Sheet().Cells->AddStringIndex(col, row, style, index);
        return;
    }
    TXLSReadCell cell = NewCell(col, row, xctString, style);
    cell.Text = model_.SharedStrings().GetItemView(index);
    Emit(cell);
}

void TBIFFReader::AddBoolErr(int32_t col, int32_t row, int32_t style, bool isError, std::uint8_t value) {
    if (!sink_) {
        if (isError) {
            Sheet().Cells->AddError(col, row, style, BIFF_Utils::ErrorByteToCellError(value));
        } else {
            Sheet().Cells->AddBoolean(col, row, style, value != 0);
        }
        return;
    }
    TXLSReadCell cell = NewCell(col, row, isError ? xctError : xctBoolean, style);
    if (isError) {
        cell.Error = BIFF_Utils::ErrorByteToCellError(value);
    } else {
        cell.Boolean = value != 0;
    }
    Emit(cell);
}

void TBIFFReader::StoreFormulaCell() {
    if (!sink_) {
        Sheet().Cells->StoreFormulaCell();
        return;
    }
    const TXLSFormulaHelper& helper = Sheet().Cells->FormulaHelper();
    TXLSReadCell cell = NewCell(helper.Col, helper.Row, helper.CellType, helper.Style);
    switch (helper.CellType) {
        case xctFloatFormula: cell.Number = helper.GetAsFloat(); break;
        case xctStringFormula: cell.Text = helper.GetAsString(); break;
        case xctBooleanFormula: cell.Boolean = helper.GetAsBoolean(); break;
        case xctErrorFormula: cell.Error = helper.GetAsError(); break;
        default: throw Exception("Invalid formula cell type");
    }
    Emit(cell);
}

void TBIFFReader::ReadLabel() {
    keep_ = false;
    Need(8);
    const int32_t count = W(6);
    std::string text;
    if (Biff8()) {
        int32_t at = 8;
        text = FlaggedText(at, count);
    } else {
        Need(9);
        if (B(8) == 0) {
            text = Text8(9, count);
        } else if (B(8) == 1) {
            int32_t at = 8;
            text = FlaggedText(at, count);
        } else {
            text = Text8(8, count);
        }
    }
    AddText(W(2), W(0), Style(W(4)), text);
}

void TBIFFReader::ReadLabelBIFF4() {
    keep_ = false;
    Need(8);
    AddText(W(2), W(0), Style(W(4)), Text8(8, W(6)));
}

void TBIFFReader::ReadMulRK() {
    keep_ = false;
    Need(6);
    const int32_t row = W(0), first = W(2);
    const int32_t count = (recLen_ - 6) / 6;
    for (int32_t i = 0; i < count; ++i) {
        AddFloat(first + i, row, Style(W(4 + 6 * i)), BIFF_Utils::DecodeRK(D(6 + 6 * i)));
    }
}

void TBIFFReader::ReadMulBlank() {
    keep_ = false;
    Need(6);
    const int32_t row = W(0), first = W(2);
    const int32_t count = (recLen_ - 6) / 2;
    for (int32_t i = 0; i < count; ++i) AddBlank(first + i, row, Style(W(4 + 2 * i)));
}

void TBIFFReader::ReadBoolErr() {
    keep_ = false;
    Need(8);
    BoolErrCell(W(2), W(0), Style(W(4)), B(7) != 0, B(6));
}

void TBIFFReader::BoolErrCell(int32_t col, int32_t row, int32_t style, bool isError, std::uint8_t value) {
    if (sink_ || !model_.DirectRead) {
        AddBoolErr(col, row, style, isError, value);
        return;
    }
    TXLSEventCell& cell = EventCell(col, row);
    if (isError) {
        cell.SetAsError(BIFF_Utils::ErrorByteToCellError(value));
    } else {
        cell.SetAsBoolean(value != 0);
    }
    model_.FireReadCellEvent();
}

void TBIFFReader::ReadLabelSST() {
    keep_ = false;
    Need(10);
    const auto index = static_cast<int32_t>(D(6));
    if (index < 0 || index >= model_.SharedStrings().Count()) throw Exception("Index out of range");
    if (sink_ || !model_.DirectRead) {
        AddStringIndex(W(2), W(0), Style(W(4)), index);
        return;
    }
    AddText(W(2), W(0), 0, model_.SharedStrings().GetItemText(index));
}

// ---- formulas ----

namespace {

// Reads the next record whole into `data`; false when none follows.
bool ReadNextRecord(TXLSStream& stream, std::uint16_t& id, std::vector<std::uint8_t>& data) {
    std::uint16_t length = 0;
    if (stream.ReadHeader(id, length) != 4) return false;
    data.resize(length);
    const int32_t start = stream.Position();
    // BOF records are never encrypted.
    const int32_t got = IsBOF(id) ? stream.ReadSkipKey(data.data(), length) : stream.Read(data.data(), length);
    if (got < length) {
        stream.Seek(start, 0);
        throw ERecordCut(id);
    }
    return true;
}

}  // namespace

void TBIFFReader::SetFormulaTokens(int32_t tokenLength) {
    Need(22 + tokenLength);
    TXLSFormulaHelper& helper = Sheet().Cells->FormulaHelper();
    const int32_t extra = recLen_ - 22 - tokenLength;
    if (extra > 0) {
        helper.SetBiffPtgsEx(buf_.data() + 22, tokenLength, buf_.data() + 22 + tokenLength, extra);
    } else {
        helper.SetBiffPtgs(buf_.data() + 22, tokenLength);
    }
}

bool TBIFFReader::ReadStringResult(std::string& text) {
    const std::uint16_t next = stream_.PeekRecordId();
    if (next == rShrFmla || next == rShrFmla5) throw Exception("Unxepected SHRFMLA");
    if (next != rString && next != rString2) return false;
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;
    ReadNextRecord(stream_, id, data);
    ++recordCount_;
    const auto size = static_cast<int32_t>(data.size());
    const auto need = [&](int32_t n) {
        if (n > size) throw Exception("Record data is too short");
    };
    if (id == rString2) {
        need(1);
        need(1 + data[0]);
        text = codePage_.Decode(data.data() + 1, data[0]);
    } else if (Biff8()) {
        // A long result goes on in CONTINUE records, each with its own option byte.
        need(3);
        const std::size_t count = Word(data.data());
        std::u16string chars;
        const auto take = [&](const std::uint8_t* p, std::size_t avail, bool wide) {
            const std::size_t k = std::min(count - chars.size(), wide ? avail / 2 : avail);
            for (std::size_t i = 0; i < k; ++i) chars += static_cast<char16_t>(wide ? p[2 * i] | p[2 * i + 1] << 8 : p[i]);
        };
        take(data.data() + 3, data.size() - 3, data[2] & 1);
        while (chars.size() < count) {
            if (stream_.PeekRecordId() != BIFFRECID_CONTINUE) throw Exception("Record data is too short");
            ReadNextRecord(stream_, id, data);
            ++recordCount_;
            if (data.empty()) throw Exception("Record data is too short");
            take(data.data() + 1, data.size() - 1, data[0] & 1);
        }
        text = XLSUtils::Utf16ToUtf8(chars);
    } else {
        need(2);
        const int32_t count = Word(data.data());
        need(2 + count);
        text = codePage_.Decode(data.data() + 2, static_cast<std::size_t>(count));
    }
    return true;
}

void TBIFFReader::ReadFormula() {
    keep_ = false;
    Need(22);
    const int32_t row = W(0), col = W(2), xf = W(4);
    const std::uint16_t flags = W(14);
    int32_t tokenLength = W(20);
    TXLSFormulaHelper& helper = Sheet().Cells->FormulaHelper();
    if ((flags & 0x0008) && recLen_ > 22 && B(22) == 0x01) {
        Need(27);
        if (const std::uint16_t next = stream_.PeekRecordId(); next == rShrFmla || next == rShrFmla5) {
            std::uint16_t id = 0;
            std::vector<std::uint8_t> data;
            ReadNextRecord(stream_, id, data);
            ++recordCount_;
            const std::vector<std::uint8_t> formula(buf_.begin(), buf_.begin() + recLen_);
            // An empty record has no data to copy (and memcpy takes no null pointer).
            if (!data.empty()) std::memcpy(buf_.data(), data.data(), data.size());
            const int32_t formulaLength = recLen_;
            recLen_ = static_cast<int32_t>(data.size());
            ReadSharedFormula();
            std::memcpy(buf_.data(), formula.data(), formula.size());
            recLen_ = formulaLength;
        }
        ResolveSharedFormula(W(23), W(25), col, row);
        tokenLength = W(20);
    } else if (recLen_ > 22 && B(22) == 0x01) {
        bool arrayCell = false;
        if (stream_.PeekRecordId() == rArray) {
            arrayCell = true;
            std::uint16_t id = 0;
            ReadNextRecord(stream_, id, pendingArray_);
            ++recordCount_;
            const auto size = static_cast<int32_t>(pendingArray_.size());
            const std::uint8_t* a = pendingArray_.data();
            if (size < 14 || 14 + Word(a + 12) > size) {
                pendingArray_.clear();
                throw Exception("Record data is too short");
            }
            const int32_t arrayTokens = Word(a + 12);
            helper.Clear();
            helper.Col = col;
            helper.Row = row;
            helper.Style = Style(xf);
            helper.SetRefArea(a[4], Word(a), a[5], Word(a + 2));
            helper.HasRefArea = true;  // kept with the cell, so that the array is written back whole
            helper.FormulaType = xcftArray;
            if (size > arrayTokens + 14) {
                helper.SetBiffPtgsEx(a + 14, arrayTokens, a + 14 + arrayTokens, size - 14 - arrayTokens);
            } else {
                helper.SetBiffPtgs(a + 14, arrayTokens);
            }
            helper.AlwaysCalc = (Word(a + 6) & 1) != 0;
        } else if (!pendingArray_.empty()) {
            const std::uint8_t* a = pendingArray_.data();
            if (a[4] <= col && col <= a[5] && Word(a) <= row && row <= Word(a + 2)) {
                arrayCell = true;
                helper.Clear();
                helper.Col = col;
                helper.Row = row;
                helper.AnchorCol = a[4];
                helper.AnchorRow = Word(a);
                helper.Style = Style(xf);
                helper.FormulaType = xcftArrayChild97;
            } else {
                pendingArray_.clear();
            }
        }
        if (arrayCell) {
            std::string text;
            if (ReadStringResult(text)) {
                helper.SetAsString(text);
            } else {
                helper.SetAsFloat(F(6));
            }
            if (model_.DirectRead) {
                if (helper.CellType == xctStringFormula) {
                    AddText(col, row, 0, text);
                } else {
                    AddFloat(col, row, 0, F(6));
                }
                return;
            }
            StoreFormulaCell();
            return;
        }
    }
    if (B(6) <= 3 && B(12) == 0xFF && B(13) == 0xFF) {
        StoreFormula(col, row, xf, tokenLength);
        return;
    }
    if (tokenLength == 0) {
        // Nothing to compute: the value is kept as a plain number.
        AddFloat(col, row, Style(xf), F(6));
        return;
    }
    if (model_.DirectRead) {
        AddFloat(col, row, 0, F(6));
        return;
    }
    helper.Clear();
    helper.Col = col;
    helper.Row = row;
    helper.Style = Style(xf);
    SetFormulaTokens(tokenLength);
    helper.SetAsFloat(F(6));
    StoreFormulaCell();
}

void TBIFFReader::ReadOldFormula() {
    keep_ = false;
    // BIFF2: cell attributes in place of the XF, the result at 7. The tokens of these versions
    // are not the model's: the cell keeps the result the file holds.
    const bool biff2 = recId_ == rFormula;
    const int32_t at = biff2 ? 7 : 6;
    Need(at + 8);
    const int32_t col = W(2), row = W(0), style = biff2 ? 0 : Style(W(4));
    if (B(at + 6) != 0xFF || B(at + 7) != 0xFF) {
        AddFloat(col, row, style, F(at));
        return;
    }
    switch (B(at)) {
        case 1: BoolErrCell(col, row, style, false, B(at + 2)); return;
        case 2: BoolErrCell(col, row, style, true, B(at + 2)); return;
        case 3: AddText(col, row, style, ""); return;
        default: {
            // Without its STRING record the text is empty, as for a later version's formula.
            std::string text;
            ReadStringResult(text);
            AddText(col, row, style, text);
            return;
        }
    }
}

void TBIFFReader::StoreFormula(int32_t col, int32_t row, int32_t xf, int32_t tokenLength) {
    TXLSFormulaHelper& helper = Sheet().Cells->FormulaHelper();
    helper.Clear();
    helper.Col = col;
    helper.Row = row;
    helper.Style = Style(xf);
    SetFormulaTokens(tokenLength);
    std::string text;
    switch (B(6)) {
        case 1: helper.SetAsBoolean(B(8) != 0); break;
        case 2: helper.SetAsError(BIFF_Utils::ErrorByteToCellError(B(8))); break;
        case 3: helper.SetAsString(""); break;
        default:
            // Without its STRING record the text result is kept empty.
            ReadStringResult(text);
            helper.SetAsString(text);
            break;
    }
    if (!model_.DirectRead) {
        StoreFormulaCell();
        return;
    }
    TXLSEventCell& cell = EventCell(col, row);
    switch (helper.CellType) {
        case xctBooleanFormula: cell.SetAsBoolean(helper.GetAsBoolean()); break;
        case xctErrorFormula: cell.SetAsError(helper.GetAsError()); break;
        default: cell.SetAsString(helper.GetAsString()); break;
    }
    model_.FireReadCellEvent();
}

void TBIFFReader::ReadSharedFormula() {
    Need(10);
    const int32_t length = W(8);
    Need(10 + length);
    TSharedFormula entry;
    entry.Row1 = W(0);
    entry.Row2 = W(2);
    entry.Col1 = B(4);
    entry.Col2 = B(5);
    entry.Tokens.assign(buf_.begin() + 10, buf_.begin() + 10 + length);
    sharedFormulas_.push_back(std::move(entry));
}

void TBIFFReader::ResolveSharedFormula(int32_t masterRow, int32_t masterCol, int32_t col, int32_t row) {
    for (const TSharedFormula& entry : sharedFormulas_) {
        if (entry.Col1 <= masterCol && masterCol <= entry.Col2 && entry.Row1 <= masterRow && masterRow <= entry.Row2) {
            const auto length = static_cast<int32_t>(entry.Tokens.size());
            if (!entry.Tokens.empty()) std::memcpy(buf_.data() + 22, entry.Tokens.data(), entry.Tokens.size());
            buf_[20] = static_cast<std::uint8_t>(length);
            buf_[21] = static_cast<std::uint8_t>(length >> 8);
            recLen_ = 22 + length;
            BIFF_DecodeFormula::ConvertSharedFormula(Biff8(), buf_.data() + 22, length, col, row);
            return;
        }
    }
    throw Exception(Format("Fixup error in shared formula at C=%d,R=%d (%s)", col, row,
                           XssUtils::ColRowToRefStrAbs(col, row, false, false).c_str()));
}

// ---- rows, columns, areas ----

void TBIFFReader::ReadRow() {
    keep_ = false;
    Need(16);
    const std::uint16_t flags = W(12);
    const int32_t style = (flags & 0x0080) ? (W(14) & 0x0FFF) + 1 : 0;
    TXLSRowRecord* record = Sheet().Cells->AddRow(W(0), style);
    record->Height = W(6);
    record->OutlineLevel = static_cast<std::uint8_t>(flags & 7);
    record->Flags = static_cast<std::uint8_t>(((flags & 0x10) ? TXLSRowRecord::Collapsed : 0) |
                                              ((flags & 0x20) ? TXLSRowRecord::Hidden : 0) |
                                              ((flags & 0x40) ? TXLSRowRecord::CustomHeight : 0));
}

void TBIFFReader::ReadColInfo() {
    keep_ = false;
    Need(10);
    TXssDataStyleSheet& styles = model_.StyleSheet();
    const int32_t style = W(6) + 1;
    TXssXF* xf = style < styles.XFs.Count() ? styles.XFs.GetItems(style) : nullptr;
    styles.XFEditor->UseXFObject(xf);
    TXssColumn* column = Sheet().Columns.Add(xf);
    column->min = W(0);
    column->max = W(2);
    column->width = W(4) / 255.0;
    const std::uint16_t flags = W(8);
    column->outlineLevel = (flags >> 8) & 7;
    column->Flags = static_cast<std::uint8_t>(((flags & 0x01) ? TXssColumn::Hidden : 0) |
                                              ((flags & 0x02) ? TXssColumn::CustomWidth : 0) |
                                              ((flags & 0x10) ? TXssColumn::Collapsed : 0));
}

void TBIFFReader::ReadDimensions() {
    keep_ = false;
    if (!V5() || (recId_ == rDimensions2 && !Biff8())) return;
    if (!Biff8()) {
        // The 10-byte form with 16-bit rows, widened.
        Need(8);
        const std::uint16_t r1 = W(0), r2 = W(2), c1 = W(4), c2 = W(6);
        std::memset(buf_.data(), 0, 14);
        buf_[0] = static_cast<std::uint8_t>(r1);
        buf_[1] = static_cast<std::uint8_t>(r1 >> 8);
        buf_[4] = static_cast<std::uint8_t>(r2);
        buf_[5] = static_cast<std::uint8_t>(r2 >> 8);
        buf_[8] = static_cast<std::uint8_t>(c1);
        buf_[9] = static_cast<std::uint8_t>(c1 >> 8);
        buf_[10] = static_cast<std::uint8_t>(c2);
        buf_[11] = static_cast<std::uint8_t>(c2 >> 8);
        recLen_ = 14;
    }
    Need(12);
    TXLSCellAreaRec area;
    area.Row1 = static_cast<int32_t>(D(0));
    // The row after the last is unsigned: a damaged one of 2^31 or more wraps, as it always did,
    // without overflowing.
    area.Row2 = static_cast<int32_t>(static_cast<std::int64_t>(D(4)) - 1);
    area.Col1 = W(8);
    area.Col2 = W(10) - 1;
    Sheet().Cells->SetDimension(area);
    recId_ = rDimensions;
    Slot();
}

void TBIFFReader::ReadMergedCells() {
    Marker(0x8106);
    Need(2);
    const int32_t count = W(0);
    Need(2 + 8 * count);
    TXssMergedCells& merged = *Sheet().MergedCells;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = 2 + 8 * i;
        const TXLSCellAreaRec area = XssUtils::SetArea(W(at + 4), W(at), W(at + 6), W(at + 2));
        bool found = false;
        for (int32_t j = 0; j < merged.Count() && !found; ++j) found = merged.GetItems(j)->Area == area;
        if (!found) merged.Add(area);
    }
}

// ---- hyperlinks ----

void TBIFFReader::ReadHyperlink() {
    Need(32);
    TXssHyperlink* link = Sheet().Hyperlinks->Add();
    link->Area = XssUtils::SetArea(W(4), W(0), W(6), W(2));
    std::uint16_t f = W(28);
    std::uint8_t type = 0;
    if (!(f & 0x0160) && (f & 0x0003) == 0x0003) {
        type = 1;
    } else if (!(f & 0x0160) && (f & 0x0001)) {
        type = 2;
    } else if (!(f & 0x0060) && (f & 0x0103) == 0x0103) {
        type = 3;
    } else if (f & 0x0008) {
        type = 4;
    }
    link->HyperlinkType = type;
    link->AddressKind = type;
    if (type == 0) return;
    int32_t at = 32;
    if (recLen_ >= at + 16 &&
        (std::memcmp(buf_.data() + at, UrlMoniker, 16) == 0 || std::memcmp(buf_.data() + at, FileMoniker, 16) == 0)) {
        f &= 0x6B;
    }
    // A 32-bit count of UTF-16 characters (with the closing NUL), then the characters.
    const auto linkString = [&] {
        Need(at + 4);
        const std::uint32_t count = D(at);
        if (count > static_cast<std::uint32_t>(recLen_ - at - 4) / 2) throw Exception("Record data is too short");
        std::string text = BIFF_Utils::WideBytesToText(buf_.data() + at + 4, static_cast<int32_t>(2 * count));
        at += 4 + static_cast<int32_t>(2 * count);
        return text;
    };
    if ((f & 0x14) == 0x14) link->Display = linkString();
    if (f & 0x80) link->TargetFrame = linkString();
    if (type == 1 || type == 2) {
        Need(at + 16);
        if (std::memcmp(buf_.data() + at, UrlMoniker, 16) == 0) link->AddressKind = 1;
        if (std::memcmp(buf_.data() + at, FileMoniker, 16) == 0) link->AddressKind = 2;
    }
    if (link->AddressKind == 1) {
        Need(at + 20);
        const std::uint32_t length = D(at + 16);
        if (length > static_cast<std::uint32_t>(recLen_ - at - 20)) throw Exception("Record data is too short");
        link->SetAddress(BIFF_Utils::WideBytesToText(buf_.data() + at + 20, static_cast<int32_t>(length)));
        at += 20 + static_cast<int32_t>(length);
    } else if (link->AddressKind == 2) {
        Need(at + 22);
        const int32_t upLevels = W(at + 16);
        const std::uint32_t pathLength = D(at + 18);
        if (pathLength > static_cast<std::uint32_t>(recLen_ - at - 22)) throw Exception("Record data is too short");
        const int32_t pathAt = at + 22;
        const auto length8 = static_cast<int32_t>(pathLength);
        int32_t chars = length8 > 0 && B(pathAt + length8 - 1) == 0 ? length8 - 1 : length8;
        std::string address = codePage_.Decode(buf_.data() + pathAt, static_cast<std::size_t>(chars));
        const int32_t sizeAt = pathAt + length8 + 24;
        Need(sizeAt + 4);
        const std::uint32_t unicodeSize = D(sizeAt);
        if (unicodeSize > static_cast<std::uint32_t>(recLen_ - sizeAt - 4)) throw Exception("Record data is too short");
        if (unicodeSize != 0) {
            Need(sizeAt + 10);
            const std::uint32_t bytes = D(sizeAt + 4);
            if (bytes > unicodeSize - 6) throw Exception("Record data is too short");
            std::u16string path;
            for (std::uint32_t i = 0; i + 1 < bytes; i += 2) {
                const char16_t c = W(sizeAt + 10 + static_cast<int32_t>(i));
                if (c == 0) break;
                path += c;
            }
            address = XLSUtils::Utf16ToUtf8(path);
        }
        std::string prefix;
        for (int32_t i = 0; i < upLevels; ++i) prefix += "..\\";
        link->SetAddress(prefix + address);
        at = sizeAt + 4 + static_cast<int32_t>(unicodeSize);
    } else if (link->AddressKind == 3) {
        link->SetAddress(linkString());
    }
    if (f & 0x08) {
        const std::size_t hash = link->Display.find('#');
        if (hash != std::string::npos && hash >= 1) {
            link->TextMark = link->Display.substr(hash + 1);
        } else {
            link->TextMark = linkString();
        }
        if (link->AddressKind == 4) link->SetAddress(link->TextMark);
    }
    if (stream_.PeekRecordId() == rHLinkTooltip) {
        std::uint16_t id = 0;
        std::vector<std::uint8_t> data;
        ReadNextRecord(stream_, id, data);
        ++recordCount_;
        if (data.size() > 10) {
            link->ToolTip = BIFF_Utils::WideBytesToText(data.data() + 10, static_cast<int32_t>(data.size() - 10));
        }
    }
}

// ---- views ----

namespace {

TXssSheetView& FirstView(TXssDataWorksheet& sheet) {
    return sheet.SheetViews.Count() == 0 ? *sheet.AddDefaultSheetView() : *sheet.SheetViews.GetItems(0);
}

}  // namespace

void TBIFFReader::ReadSelection() {
    Need(9);
    const int32_t count = W(7);
    Need(9 + 6 * count);
    TXssSelection* selection = FirstView(Sheet()).Selections.Add();
    selection->pane = B(0);
    selection->activeCell = XssUtils::SetAreaToCell(W(3), W(1));
    selection->activeCellId = W(5);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = 9 + 6 * i;
        if (i == 0 && selection->sqref.Count() > 0) {
            TCellArea* area = selection->sqref.GetItems(0);
            area->SetCol1(B(at + 4));
            area->SetRow1(W(at));
            area->SetCol2(B(at + 5));
            area->SetRow2(W(at + 2));
        } else {
            selection->sqref.Add(B(at + 4), W(at), B(at + 5), W(at + 2));
        }
    }
}

void TBIFFReader::ReadWindow2() {
    keep_ = false;
    if (!V5()) return;
    Need(10);
    if (recLen_ < 18) {
        std::memset(buf_.data() + 10, 0, 8);
        recLen_ = 18;
    } else if (!Biff8()) {
        std::memset(buf_.data() + 10, 0, 8);
    }
    Slot();
    if (substream_ < 0) return;
    TXssDataWorksheet& sheet = Sheet();
    TXssSheetView& view = FirstView(sheet);
    view.topLeftCell = XssUtils::SetAreaToCell(W(4), W(2));
    view.colorId = static_cast<int32_t>(D(6));
    view.zoomScaleNormal = W(12);
    view.zoomScaleSheetLayoutView = W(10);
    const std::uint16_t flags = W(0);
    view.showFormulas = flags & 0x0001;
    view.showGridLines = flags & 0x0002;
    view.showRowColHeaders = flags & 0x0004;
    view.showZeros = flags & 0x0010;
    view.defaultGridColor = flags & 0x0020;
    view.rightToLeft = flags & 0x0040;
    view.showOutlineSymbols = flags & 0x0080;
    view.tabSelected = flags & 0x0200;
    if (flags & 0x0008) view.Pane.state = 1;
    if (flags & 0x0800) sheet.CustomSheetViews->Add()->view = 1;
}

void TBIFFReader::ReadPane() {
    Need(10);
    TXssPane& pane = FirstView(Sheet()).Pane;
    pane.HasPane = true;
    pane.activePane = B(8);
    pane.xSplit = W(0);
    pane.ySplit = W(2);
    pane.topLeftCell = XssUtils::SetAreaToCell(W(6), W(4));
}

// ---- page setup ----

void TBIFFReader::ReadSetup() {
    Need(34);
    Slot();
    TXssDataWorksheet& sheet = Sheet();
    TXssPageSetup& setup = sheet.PageSetup;
    setup.paperSize = W(0);
    setup.scale = W(2);
    setup.firstPageNumber = W(4);
    setup.fitToWidth = W(6);
    setup.fitToHeight = W(8);
    setup.horizontalDpi = W(12);
    setup.verticalDpi = W(14);
    setup.copies = W(32);
    sheet.PageMargins.header = F(16);
    sheet.PageMargins.footer = F(24);
    const std::uint16_t flags = W(10);
    setup.pageOrder = flags & 1;
    setup.orientation = (flags & 2) ? 1 : 2;
    setup.blackAndWhite = flags & 0x08;
    setup.draft = flags & 0x10;
    setup.cellComments = !(flags & 0x20) ? 0 : (flags & 0x200) ? 2 : 1;
    setup.errors = static_cast<std::uint8_t>((flags >> 10) & 3);
    if (flags & 0x04) {
        setup.paperSize = 9;
        setup.scale = 100;
        setup.horizontalDpi = 600;
        setup.verticalDpi = 600;
        setup.copies = 1;
        setup.orientation = 1;
    }
}

void TBIFFReader::ReadPageBreaks(bool vertical) {
    Marker(0x8101);
    Need(2);
    const int32_t count = W(0);
    TXssPageBreaks& breaks = vertical ? Sheet().ColBreaks : Sheet().RowBreaks;
    const int32_t size = Biff8() ? 6 : 2;
    Need(2 + size * count);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = 2 + size * i;
        TXssBreak* item = breaks.Add();
        item->id = W(at);
        item->min = Biff8() ? W(at + 2) : 0;
        item->max = Biff8() ? W(at + 4) : 0xFFFF;
    }
}

void TBIFFReader::ReadHeaderFooter() {
    keep_ = false;
    if (!V5()) return;
    Marker(0x8102);
    if (recLen_ == 0) return;
    std::string text;
    if (Biff8()) {
        Need(3);
        int32_t at = 2;
        text = FlaggedText(at, W(0));
    } else {
        text = Text8(1, B(0));
    }
    TXssHeaderFooter& hf = Sheet().HeaderFooter;
    (recId_ == rHeader ? hf.oddHeader : hf.oddFooter) = text;
}

void TBIFFReader::ReadWsBool() {
    if (substream_ < 0 || !V5()) return;
    Need(2);
    Slot();
    const std::uint16_t flags = W(0);
    TXssSheetPr& pr = Sheet().SheetPr;
    pr.PageSetUpPr.autoPageBreaks = flags & 0x0001;
    pr.PageSetUpPr.fitToPage = flags & 0x0100;
    pr.OutlinePr.applyStyles = flags & 0x0020;
    pr.OutlinePr.summaryBelow = flags & 0x0040;
    pr.OutlinePr.summaryRight = flags & 0x0080;
}

// ---- kept features ----

void TBIFFReader::ReadDrawing() {
    Marker(0x8106);
    recordCount_ += BiffSheet()->Drawing.Read(stream_, static_cast<std::uint16_t>(recLen_)) - 1;
}

void TBIFFReader::ReadNote() {
    TSheet* sheet = BiffSheet();
    if (sheet == nullptr || recLen_ < 8) return;
    Marker(0x8106);
    TEscherNote note;
    note.Row = W(0);
    note.Col = W(2);
    note.Flags = W(4);
    note.ObjectId = W(6);
    // The author as far as the record holds it.
    if (recLen_ >= 11) {
        int32_t at = 10;
        const int32_t count = std::min<int32_t>(W(8), (recLen_ - 11) / ((B(10) & 1) ? 2 : 1));
        note.Author = FlaggedText(at, count);
    }
    sheet->Drawing.AddNote(buf_.data(), static_cast<std::uint16_t>(recLen_), note);
}

void TBIFFReader::KeepChartObject() {
    if (stream_.PeekRecordId() != rObj) return;
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;
    ReadNextRecord(stream_, id, data);
    ++recordCount_;
    storage_->Append(std::make_unique<TBIFFRecord>(id, static_cast<std::uint16_t>(data.size()), data.data()));
    if (data.size() < 6 || Word(data.data() + 4) != 5 || !IsBOF(stream_.PeekRecordId())) return;
    // An embedded chart: its substream, up to and with its EOF, stays in place, written as it
    // was read; none of its records stands for one of the sheet's own (its EOF, its DIMENSIONS).
    KeepNestedRecords(0);
}

void TBIFFReader::KeepNestedSubstream() {
    keep_ = false;
    storage_->Append(std::make_unique<TBIFFRecord>(recId_, static_cast<std::uint16_t>(recLen_), buf_.data()))->Verbatim = true;
    KeepNestedRecords(1);
}

void TBIFFReader::KeepNestedRecords(int32_t depth) {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;
    for (;;) {
        const std::int32_t at = stream_.Position();
        // Past the substream's own BOF, the place the list gives the next sheet ends it, where
        // the cells' pass starts that sheet, whatever EOFs the substreams before it lack.
        if ((depth > 0 && AtNextListedBof(at)) || !ReadNextRecord(stream_, id, data)) return;
        ++recordCount_;
        storage_->Append(std::make_unique<TBIFFRecord>(id, static_cast<std::uint16_t>(data.size()), data.data()))
            ->Verbatim = true;
        // So does a record running over that place.
        if (const std::int32_t bof = ListedBofWithin(id, at, stream_.Position()); bof >= 0) {
            stream_.Seek(bof, 0);
            return;
        }
        if (IsBOF(id)) ++depth;
        if (id == rEOF && --depth == 0) return;
    }
}

void TBIFFReader::KeepWithFollowers(TBIFFKeptRecords& store, std::initializer_list<std::uint16_t> followers) {
    keep_ = false;
    store.Add(recId_, static_cast<std::uint16_t>(recLen_), buf_.data());
    std::uint16_t next = stream_.PeekRecordId();
    while (std::find(followers.begin(), followers.end(), next) != followers.end()) {
        std::uint16_t id = 0;
        std::vector<std::uint8_t> data;
        ReadNextRecord(stream_, id, data);
        ++recordCount_;
        store.Add(id, static_cast<std::uint16_t>(data.size()), data.data());
        next = stream_.PeekRecordId();
    }
}

}  // namespace qm
