/*
 * Writes the workbook model as a BIFF stream, in the BIFF8 layout or, for versions below
 * xvExcel97, in the narrower Excel 5.0 one. Control starts in WriteToStream, which lists sheets
 * and charts, walks the stored global records and then writes one substream per listed entry. The
 * stored records serve as a template: known ids are rebuilt from the model, unknown ones are
 * copied, and ids such as 0x8001 mark where a group of records goes. BOUNDSHEET records precede
 * the substreams and are patched as each one starts. Many losses are counted on the way and
 * reported as warnings.
 */
#include "excel/xls/BIFF_Writer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "excel/base/XLSUtils.h"
#include "excel/model/BIFF_Names.h"
#include "excel/model/XLSCellMMU.h"
#include "excel/model/XLSDecodeFmla.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "excel/xls/BIFF5.h"
#include "excel/xls/BIFF_Utils.h"

namespace qm {

namespace {

constexpr std::uint16_t IdBOF = 0x0809;

// Record data built field by field, little-endian.
class TOut {
public:
    // Constructing a TOut empties the vector, so each new one starts a fresh record in the same
    // buffer. It keeps no position of its own, which lets callers mix its calls with direct
    // inserts into the vector.
    explicit TOut(std::vector<std::uint8_t>& bytes) : b(bytes) { b.clear(); }
    TOut& B(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    TOut& W(std::uint16_t v) { return B(static_cast<std::uint8_t>(v)).B(static_cast<std::uint8_t>(v >> 8)); }
    TOut& D(std::uint32_t v) { return W(static_cast<std::uint16_t>(v)).W(static_cast<std::uint16_t>(v >> 16)); }
    TOut& F(double v) {
        std::uint8_t raw[8];
        // The bytes are copied in memory order, which matches the file on little-endian machines.
        std::memcpy(raw, &v, 8);
        b.insert(b.end(), raw, raw + 8);
        return *this;
    }
    // A BIFF8 string: flag byte and characters, 8-bit when every one fits.
    TOut& Chars(const std::u16string& s) {
        // One character above 0xFF makes the whole string 16-bit. The count is not written here,
        // because some records store it as a byte and others as a word; the caller puts it in
        // front.
        const bool wide = std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
        B(wide ? 1 : 0);
        PutChars(b, s.data(), s.size(), wide);
        return *this;
    }
    // count characters, one or two bytes each, behind what bytes holds: in one step, since a
    // call per byte was half the time of writing a large shared-string table.
    static void PutChars(std::vector<std::uint8_t>& bytes, const char16_t* chars, std::size_t count, bool wide) {
        // The offset is taken before the resize and the pointer after it, since growing the vector
        // can move its data.
        const std::size_t at = bytes.size();
        bytes.resize(at + count * (wide ? 2 : 1));
        std::uint8_t* p = bytes.data() + at;
        for (std::size_t i = 0; i < count; ++i) {
            *p++ = static_cast<std::uint8_t>(chars[i]);
            if (wide) *p++ = static_cast<std::uint8_t>(chars[i] >> 8);
        }
    }
    std::vector<std::uint8_t>& b;
};

// The limit counts UTF-16 units. Unlike LongText, this cut is not counted for a warning, so it
// suits names and formats with a fixed field size.
std::u16string Wide(std::string_view text, std::size_t limit) {
    std::u16string s = XLSUtils::Utf8ToUtf16(text);
    if (s.size() > limit) s.resize(limit);
    return s;
}

// The format's longest cell text.
constexpr std::size_t MaxText = 32767;

// Turns a model colour into a palette index. Indexed colours pass unchanged, and automatic or
// unassigned ones take the caller's value: 0x7FFF for fonts, 64 for borders and the fill
// foreground, 65 for the fill background. Any other colour is matched to the nearest of entries 8
// to 63 by its resolved value.
std::uint16_t ColorIndex(const TXssColor& color, const TXssPalette& palette, std::uint16_t automatic) {
    if (color.ColorType == xcctIndexed) return color.Index;
    if (color.ColorType == xcctAuto || color.ColorType == xcctUnassigned) return automatic;
    return static_cast<std::uint16_t>(BIFF_Utils::NearestPaletteIndex(color.Resolved, palette));
}

// The six built-in cell styles of a new workbook: Comma, Comma [0], Currency,
// Currency [0], Normal, Percent.
constexpr std::uint16_t FixedStyles[6][2] = {{0x8010, 0x0003}, {0x8011, 0x0006}, {0x8012, 0x0004},
                                             {0x8013, 0x0007}, {0x8000, 0x0000}, {0x8014, 0x0005}};

}  // namespace

void WriteBiffWorkbook(TBIFFFileManager& manager, TStream* target) {
    TBIFFWriter writer(manager);
    writer.WriteToStream(target);
}

void WriteBiffWorkbookStream(TBIFFFileManager& manager, TBIFFStreamedCells& streamed, TStream& target) {
    TBIFFWriter writer(manager, &streamed);
    writer.WriteToStream(&target);
}

// The writer keeps references, so the manager and its model must outlive it. A null streamed
// pointer means that cells, rows and shared strings come from the model; otherwise they come from
// the streamed cells.
TBIFFWriter::TBIFFWriter(TBIFFFileManager& manager, TBIFFStreamedCells* streamed)
    : manager_(manager), model_(manager.Model), streamed_(streamed) {}

// ---- cell records ----

void TBIFFCellRecords::Flush() {
    // An id of 0 means that no run is open, so calling this twice in a row does nothing the second
    // time.
    if (run_ == 0) return;
    // A run of one cell is its single record: RK or BLANK.
    if (next_ - first_ == 1) {
        // The buffer already holds row, column and item in the single record's layout; what a
        // multi-cell record adds is the last column at its end. One RK cell thus takes 4 + 6 = 10
        // bytes.
        sink_(run_ == 0x00BD ? 0x027E : 0x0201, data_, size_);
    } else {
        // The last column is known only when the run closes. Cells in columns 3, 4 and 5 leave
        // next_ at 6, so 5 is stored.
        StoreBiffWord(data_ + size_, static_cast<std::uint16_t>(next_ - 1));
        sink_(run_, data_, size_ + 2);
    }
    run_ = 0;
}

// Gathers neighbouring cells of one row into a single MULBLANK or MULRK record. A cell joins the
// open run when id, row and column continue it; otherwise that run is written out and a new one
// starts with its row and first column.
void TBIFFCellRecords::Join(std::uint16_t id, int32_t col, int32_t row, const std::uint8_t* item, std::size_t size) {
    // The 2 in the size test keeps room for the last column that Flush appends.
    if (run_ != id || row_ != row || next_ != col || size_ + size + 2 > sizeof data_) {
        Flush();
        run_ = id, row_ = row, first_ = col;
        StoreBiffWord(data_, static_cast<std::uint16_t>(row));
        StoreBiffWord(data_ + 2, static_cast<std::uint16_t>(col));
        size_ = 4;
    }
    std::memcpy(data_ + size_, item, size);
    size_ += size;
    next_ = col + 1;
}

void TBIFFCellRecords::Blank(int32_t col, int32_t row, std::uint16_t xf) {
    std::uint8_t item[2];
    StoreBiffWord(item, xf);
    Join(0x00BE, col, row, item, sizeof item);
}

// Tries the packed form first: it costs six bytes per cell within a run, against a 14-byte record
// for a full double.
void TBIFFCellRecords::Number(int32_t col, int32_t row, std::uint16_t xf, double value) {
    std::uint32_t rk = 0;
    if (TBIFFWriter::ToRK(value, rk)) {
        std::uint8_t item[6];
        StoreBiffWord(item, xf);
        StoreBiffDWord(item + 2, rk);
        Join(0x00BD, col, row, item, sizeof item);
        return;
    }
    // The open run holds cells that come earlier in the row, so it has to go out before this
    // record to keep the cells in order.
    Flush();
    std::uint8_t data[14];
    StoreBiffWord(data, static_cast<std::uint16_t>(row));
    StoreBiffWord(data + 2, static_cast<std::uint16_t>(col));
    StoreBiffWord(data + 4, xf);
    std::memcpy(data + 6, &value, 8);
    sink_(0x0203, data, sizeof data);
}

// The index is the string's position in the table that WriteSST writes, where strings go out in
// index order. The text itself is not stored with the cell.
void TBIFFCellRecords::SharedText(int32_t col, int32_t row, std::uint16_t xf, std::uint32_t index) {
    Flush();
    std::uint8_t data[10];
    StoreBiffWord(data, static_cast<std::uint16_t>(row));
    StoreBiffWord(data + 2, static_cast<std::uint16_t>(col));
    StoreBiffWord(data + 4, xf);
    StoreBiffDWord(data + 6, index);
    sink_(0x00FD, data, sizeof data);
}

// Passes on a finished record of another kind, closing the open run first so that the order of
// cells holds.
void TBIFFCellRecords::Single(std::uint16_t id, const std::vector<std::uint8_t>& data) {
    Flush();
    sink_(id, data.data(), data.size());
}

// Finds a 30-bit form that gives back exactly the same double; rk is meaningful only on true. 1
// becomes 0x3FF00000. 0.01 does not fit, but 100 times it is 1, giving 0x3FF00001. 1234567 needs
// too many fraction bits for the first two forms and becomes the integer form 0x4B5A1E. NaN equals
// nothing, so it is refused and goes out as a full double.
bool TBIFFWriter::ToRK(double value, std::uint32_t& rk) {
    // The 30 high bits of the double, then of the value times 100, then the
    // 30-bit integer, then the integer times 100; each only when it decodes back exactly.
    for (std::uint32_t scaled = 0; scaled < 2; ++scaled) {
        const double v = scaled ? value * 100 : value;
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        // The low word must be zero, and so must the two lowest bits of the high word, because RK
        // keeps its flags there.
        if ((bits & 0xFFFFFFFFull) == 0 && (bits >> 32 & 3) == 0) {
            rk = static_cast<std::uint32_t>(bits >> 32) | scaled;
            // Multiplying by 100 can round, so the result is decoded and compared before it is
            // accepted.
            if (BIFF_Utils::DecodeRK(rk) == value) return true;
        }
    }
    for (std::uint32_t scaled = 0; scaled < 2; ++scaled) {
        const double v = scaled ? value * 100 : value;
        // The range of a signed 30-bit integer is tested before the cast, since converting a
        // double that int32_t cannot hold is undefined.
        if (v >= -536870912.0 && v <= 536870911.0 && v == static_cast<double>(static_cast<int32_t>(v))) {
            rk = (static_cast<std::uint32_t>(static_cast<int32_t>(v)) << 2) | 2 | scaled;
            if (BIFF_Utils::DecodeRK(rk) == value) return true;
        }
    }
    return false;
}

void TBIFFWriter::CheckStyleSheet() const {
    const bool styles = manager_.Styles.Count() > 0 || manager_.DefaultStyles;
    // WriteXFs leaves out position 0, so 22 entries are what it takes to write the 21 XF records
    // with indexes 0 to 20.
    if (!styles || model_.StyleSheet().XFs.Count() < 22) throw Exception("Workbook has no BIFF style sheet");
}

void TBIFFWriter::Record(std::uint16_t id, const std::vector<std::uint8_t>& data) {
    Record(id, data.data(), data.size());
}

// Checks the size and writes header and data. Oversized data raises an exception; nothing is split
// here, so callers with long content cut it or spread it over CONTINUE records, as WriteSST and
// WriteFormula do. The limit depends on biff5_, which must be set before the first record.
void TBIFFWriter::Record(std::uint16_t id, const std::uint8_t* data, std::size_t size) {
    // Callers cut what grows with the model; a record beyond this would damage the file.
    const int32_t limit = biff5_ ? 2080 : BIFF_MAX_RECORD_DATA;
    if (size > static_cast<std::size_t>(limit)) {
        char text[64];
        std::snprintf(text, sizeof text, "Record %.4X is larger than %d bytes", id, limit);
        throw Exception(text);
    }
    // The narrowing to 16 bits relies on the check above.
    stream_.WriteHeader(id, static_cast<std::uint16_t>(size));
    if (size > 0) stream_.WriteData(data, static_cast<int32_t>(size));
}

// Maps a model style to the index of its XF record. In an Excel 5.0 file any index above 20
// becomes 15, the default cell format that WriteStyles5 writes, so an XF of 30 loses its
// formatting but still points at an existing record.
int32_t TBIFFWriter::Xf(int32_t style) const {
    const int32_t xf = XFIndex(style);
    return biff5_ && xf > 20 ? 15 : xf;  // the fixed Excel 5.0 block holds XFs 0-20
}

// Cuts to the longest cell text and counts the cut for the warning that WriteToStream gives at the
// end: 40000 units keep their first 32767.
std::u16string TBIFFWriter::LongText(std::string_view text) {
    std::u16string s = XLSUtils::Utf8ToUtf16(text);
    if (s.size() > MaxText) {
        s.resize(MaxText);
        ++textsCut_;
    }
    return s;
}

// Reports content that was shortened or dropped. With no error list attached to the model, writing
// goes on without a message.
void TBIFFWriter::Cut(const std::string& what) {
    if (model_.Errors != nullptr) model_.Errors->Warning(what, 6006);
}

// Counts errUnknown before the conversion turns it into the #N/A byte, since afterwards the two
// cannot be told apart.
std::uint8_t TBIFFWriter::ErrorByte(TXssCellError error) {
    if (error == errUnknown) ++unknownErrors_;
    return BIFF_Utils::CellErrorToErrorByte(error);
}

std::string TBIFFWriter::SheetText() const { return "sheet \"" + sheet_->Name + "\""; }

void TBIFFWriter::WriteToStream(TStream* target) {
    // This is settled first because record limits, XF indexes and most record layouts depend on
    // it. The checks that follow run before the stream is created, so a refused workbook writes
    // nothing.
    biff5_ = manager_.Version < xvExcel97;
    // Excel 5.0 files carry their fixed style block, not the model's style sheet.
    if (!biff5_) CheckStyleSheet();
    if (biff5_ && !manager_.WritePassword.empty()) throw Exception("Protected workbooks are written as Excel 97 files only");
    if (biff5_) {
        // 8-bit texts in the code page the file was read with, else Windows-1252.
        const int32_t stored = manager_.Globals.Find(0x0042);
        const std::uint16_t read = stored >= 0 && manager_.Globals.Item(stored)->Length() >= 2 ? manager_.Globals.Item(stored)->GetWord(0) : 0;
        // Page 1200 means UTF-16 and cannot serve 8-bit texts, so it is replaced by 1252, as is a
        // missing or zero entry.
        codePage_.SetCodePage(read != 0 && read != 1200 ? read : 1252);
    }
    // The two loops even out the lists, so that from here on index i means the same sheet in the
    // manager and in the model.
    TSheets& sheets = manager_.Sheets;
    while (sheets.Count() < model_.Worksheets().Count()) sheets.Add(0);
    // A read that found no worksheet leaves one sheet of records (FinishRead): it is written as
    // an empty worksheet, since a workbook holds one sheet at least.
    while (model_.Worksheets().Count() < sheets.Count()) {
        TXssDataWorksheet* added = model_.Worksheets().Add(-1);
        // The count already includes the new sheet, so the first one added to an empty model is
        // named Sheet1.
        if (added->Name.empty()) added->Name = "Sheet" + std::to_string(model_.Worksheets().Count());
    }
    // Chart sheets kept from reading stand between the worksheets where they stood.
    TSheetCharts& charts = manager_.Charts;
    // addCharts runs once before every sheet and looks at all charts each time; these marks keep a
    // chart from being listed twice.
    std::vector<bool> listed(static_cast<std::size_t>(charts.Count()), false);
    const auto addCharts = [&](int32_t upTo) {
        for (int32_t c = 0; c < charts.Count(); ++c) {
            // A chart goes in front of the first sheet whose ID is not below its Number. With
            // sheet IDs 1 and 3 and a chart numbered 2, the order is sheet, chart, sheet. Excel
            // 5.0 files list no charts.
            if (biff5_ || listed[static_cast<std::size_t>(c)] || charts.Charts[static_cast<std::size_t>(c)]->Number > upTo) continue;
            listed[static_cast<std::size_t>(c)] = true;
            boundsheets_.push_back({c, -1, true});
        }
    };
    boundsheets_.clear();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        addCharts(sheets.GetSheet(i)->ID);
        boundsheets_.push_back({i, -1, false});
    }
    // The highest possible limit picks up the charts that stand after the last worksheet.
    addCharts(INT32_MAX);
    // The stream's settings are filled in before CreateWrite starts it, and the macro project goes
    // in ahead of the records.
    stream_.ExtraObjects = &manager_.ExtraObjects;
    stream_.TargetStream = target;
    stream_.PlainTarget = streamed_ != nullptr;
    stream_.SetMacroProject(manager_.MacroProject.get());
    stream_.CreateWrite(manager_.FileName, biff5_ ? xvExcel50 : xvExcel97);
    if (manager_.WriteMacroProject) stream_.WriteMacroProject();
    // The records take about as much room as the cell blocks and the strings; memory reserved
    // beyond what is written is never touched.
    std::size_t estimate = 65536 + static_cast<std::size_t>(model_.SharedStrings().Count()) * 24;
    for (int32_t i = 0; i < model_.Worksheets().Count(); ++i) {
        estimate += static_cast<std::size_t>(model_.Worksheets().GetItems(i)->Cells->MemorySize()) * 3 / 2;
    }
    stream_.ReserveWrite(estimate);
    // WriteGlobals writes just what the list holds, so a workbook without stored records needs the
    // default template first.
    if (manager_.Globals.Count() == 0) {
        manager_.Globals.SetDefaults();
        manager_.Globals.CopyDefaults();
    }
    WriteGlobals();
    // The substreams in the order of the BOUNDSHEET records.
    for (TBoundsheetData& entry : boundsheets_) {
        if (!entry.chart) {
            WriteSheet(entry.index);
            continue;
        }
        // A chart's position is patched here, just before its first byte. For worksheets
        // WriteSheet does the same.
        PatchPosition(entry);
        charts.Charts[static_cast<std::size_t>(entry.index)]->Records.WriteAll(stream_);
    }
    // These counters run over the whole workbook, giving one warning per kind of loss instead of
    // one per cell.
    if (textsCut_ > 0) {
        Cut(std::to_string(textsCut_) + " texts longer than " + std::to_string(biff5_ ? 255 : MaxText) + " characters");
    }
    if (formulasAsValues_ > 0) Cut(std::to_string(formulasAsValues_) + " formulas written as their values in an Excel 5.0 file");
    if (unknownErrors_ > 0) Cut(std::to_string(unknownErrors_) + " error values of no known kind written as #N/A");
    if (charsReplaced_ > 0) {
        Cut(std::to_string(charsReplaced_) + " characters outside code page " + std::to_string(codePage_.GetCodePage()));
    }
    // Encryption waits until all records are written and every position is patched; a plain write
    // after it would land in encrypted data.
    if (!manager_.WritePassword.empty()) stream_.EncryptStream();
    stream_.Close();
}

// ---- globals ----

void TBIFFWriter::WriteGlobals() {
    TRecordStorageGlobals& globals = manager_.Globals;
    for (int32_t j = 0; j < globals.Count(); ++j) {
        const TBIFFRecord* record = globals.Item(j);
        if (record == nullptr) continue;
        // The error is raised again with the zero-based record number in front. Its text is kept,
        // but its original type is not.
        try {
            WriteGlobalRecord(*record);
        } catch (const std::exception& e) {
            char head[64];
            std::snprintf(head, sizeof head, "Error on writing record # %d\r", j);
            throw Exception(std::string(head) + e.what());
        }
    }
}

void TBIFFWriter::WriteGlobalRecord(const TBIFFRecord& record) {
    // The Excel 5.0 variant goes first. Where it returns false, the BIFF8 handling below serves
    // both formats, as for WINDOW1.
    if (biff5_ && WriteGlobalRecord5(record)) return;
    std::vector<std::uint8_t> data;
    const TXssWorkbookPr& pr = model_.Workbook().WorkbookPr;
    switch (record.Id) {
        case IdBOF:
            Record(IdBOF, record.Data);
            // Word 2 of a BOF tells the kind of substream, and 0x0005 is the workbook globals.
            // FILEPASS must come right behind that BOF, since a reader has to know about the
            // encryption before it meets encrypted data.
            if (record.Length() >= 4 && record.GetWord(2) == 0x0005 && !manager_.WritePassword.empty()) {
                // The 54 bytes are three words set to 1 and 48 more bytes, zeroed before
                // MakeFilePass gets the buffer.
                data.assign(54, 0);
                data[0] = 1, data[2] = 1, data[4] = 1;
                stream_.MakeFilePass(data.data(), manager_.WritePassword);
                Record(BIFFRECID_FILEPASS, data);
                // If the stored records include 0x00E1, it comes with its neighbours in their own
                // turn; adding them here as well would write them twice.
                if (manager_.Globals.Find(0x00E1) < 0) {
                    stream_.WriteWordRecord(0x00E1, 1200);
                    stream_.WriteWordRecord(0x00C1, 0);
                    stream_.WriteHeader(0x00E2, 0);
                }
            }
            return;
        case 0x013D:  // TABID
            // An empty stored entry asks for a fresh list of tab numbers. One with content is left
            // out, not copied.
            if (record.Length() != 0) return;
            {
                constexpr std::size_t MaxTabs = BIFF_MAX_RECORD_DATA / 2;
                if (static_cast<std::size_t>(manager_.Sheets.Count()) > MaxTabs) {
                    Cut("sheet tab list of " + std::to_string(manager_.Sheets.Count()) + " sheets to " + std::to_string(MaxTabs));
                }
                TOut out(data);
                const std::size_t tabs = static_cast<std::size_t>(manager_.Sheets.Count());
                // Numbers the tabs from 1, two bytes each, as far as one record can hold them.
                for (std::size_t i = 0; i < std::min(tabs, MaxTabs); ++i) out.W(static_cast<std::uint16_t>(i + 1));
            }
            Record(0x013D, data);
            return;
        case 0x0012: return;  // written with PASSWORD, from the model
        case 0x0013: {  // PASSWORD: the workbook protection's hash, after its PROTECT
            // PROTECT and PASSWORD go out together here and both come from the model, which is why
            // a stored 0x0012 entry writes nothing by itself.
            const TXssWorkbookProtection& protection = model_.Workbook().WorkbookProtection;
            stream_.WriteWordRecord(0x0012, protection.lockStructure ? 1 : 0);
            stream_.WriteWordRecord(0x0013, static_cast<std::uint16_t>(protection.workbookPassword));
            return;
        }
        case 0x003D: {  // WINDOW1
            const TXssBookViews& views = model_.Workbook().BookViews;
            // With no view in the model, a default window is written. Both branches give nine
            // words, 18 bytes.
            if (views.Count() == 0) {
                TOut(data).W(100).W(100).W(10000).W(7000).W(0x0038).W(0).W(0).W(1).W(600);
            } else {
                // The record describes a single window, taken from the first view.
                const TXssBookView& v = *views.GetItems(0);
                std::uint16_t grbit = 0;
                if (v.visibility != 0) grbit |= 0x0001;
                if (v.minimized) grbit |= 0x0002;
                if (v.showHorizontalScroll) grbit |= 0x0008;
                if (v.showVerticalScroll) grbit |= 0x0010;
                if (v.showSheetTabs) grbit |= 0x0020;
                // This bit has the opposite sense of the model's field: it is set when date
                // grouping is off.
                if (!v.autoFilterDateGrouping) grbit |= 0x0040;
                TOut(data)
                    .W(static_cast<std::uint16_t>(v.xWindow))
                    .W(static_cast<std::uint16_t>(v.yWindow))
                    .W(static_cast<std::uint16_t>(v.windowWidth))
                    .W(static_cast<std::uint16_t>(v.windowHeight))
                    .W(grbit)
                    .W(static_cast<std::uint16_t>(v.activeTab))
                    .W(static_cast<std::uint16_t>(v.firstSheet))
                    .W(1)
                    .W(static_cast<std::uint16_t>(v.tabRatio));
            }
            Record(0x003D, data);
            return;
        }
        case 0x0040: stream_.WriteWordRecord(0x0040, pr.backupFile ? 1 : 0); return;
        case 0x000E: stream_.WriteWordRecord(0x000E, model_.Workbook().CalcPr.fullPrecision ? 1 : 0); return;
        case 0x01B7: stream_.WriteWordRecord(0x01B7, pr.refreshAllConnections ? 1 : 0); return;
        case 0x00DA:  // BOOKBOOL: update-links mode; bit 0 when external link values are not saved
            // The two-bit mode lands in bits 5 and 6: mode 2 gives 0x0040 when link values are
            // saved and 0x0041 when they are not.
            stream_.WriteWordRecord(0x00DA, static_cast<std::uint16_t>((pr.updateLinks & 3) << 5 |
                                                                      (pr.saveExternalLinkValues ? 0 : 1)));
            return;
        case 0x00D3:  // OBPROJ: only with the macro project
            if (manager_.WriteMacroProject && manager_.ExtraObjects.HasStorage()) Record(0x00D3, record.Data);
            return;
        case 0x0022: stream_.WriteWordRecord(0x0022, pr.date1904 ? 1 : 0); return;
        case 0x01C1: return;  // RECALCID: the reading application recalculates
        case 0x8001: WriteStyles(); return;
        case 0x8002: WriteBoundsheets(); return;
        case 0x8003: {
            // Once the names are out, another 0x8003 entry in the list writes nothing. The
            // external books go ahead of the names, whose formulas can refer to them.
            if (namesWritten_) return;
            TExternalNames& external = manager_.ExternalNames();
            if (external.HasSupBooks()) external.Write(stream_);
            WriteBIFFNames(stream_, external, *model_.Workbook().DefinedNames, manager_.Sheets.Count(), namesWritten_);
            return;
        }
        case 0x8004:  // a drawing group held apart from the records kept in place
            manager_.DrawingGroup.Write(stream_);
            return;
        case 0x8005: WriteSST(); return;
        // Records without a rule of their own are copied as they were stored.
        default: Record(record.Id, record.Data); return;
    }
}

// ---- style records ----

void TBIFFWriter::WriteStyles() {
    // Fonts and formats come before the XF records that refer to them by index, and the STYLE
    // records, which point at XFs, come after those.
    WriteFonts();
    WriteFormats();
    WriteXFs();
    WriteStyleRecords();
    WritePalette();
}

void TBIFFWriter::WritePalette() {
    // Only a changed palette: colours 8-63 as stored, red, green, blue and a zero byte.
    const TXssPalette& palette = model_.StyleSheet().Palette;
    // When the colours equal the defaults no record is needed, because readers then use the
    // standard palette.
    if (std::equal(palette.begin() + 8, palette.begin() + 64, DefaultPalette.begin() + 8)) return;
    std::vector<std::uint8_t> data;
    TOut out(data);
    out.W(56);
    // The mask clears the top byte. Stored low byte first, 0x00332211 becomes 11 22 33 00, which
    // is red, green, blue and zero.
    for (std::size_t i = 8; i < 64; ++i) out.D(palette[i] & 0x00FFFFFF);
    Record(0x0092, data);
}

void TBIFFWriter::WriteFonts() {
    TXssDataStyleSheet& styles = model_.StyleSheet();
    std::vector<std::uint8_t> data;
    // Model position 5 stands for BIFF font 4, which no file holds.
    for (int32_t i = 1; i < styles.Fonts.Count(); ++i) {
        // Fonts start at model position 1, so position 6 is BIFF font 5. Skipping position 5 keeps
        // later fonts in step, because BIFF numbering has the same gap at 4.
        if (i == 5) continue;
        const TXssFont* font = styles.Fonts.GetItems(i);
        const TXssFontStyles style = font->GetStyle();
        std::uint16_t flags = 0;
        if (style.Contains(xfsItalic)) flags |= 0x0002;
        if (style.Contains(xfsStrikeOut)) flags |= 0x0008;
        const std::u16string name = Wide(font->GetName(), 255);
        // The height is in twentieths of a point, rounded: 10 points give 200. Bold is stored as
        // weight 700, anything else as 400. The name's length fits its byte since Wide cut the
        // name to 255.
        TOut(data)
            .W(static_cast<std::uint16_t>(font->GetSize() * 20 + 0.5))
            .W(flags)
            .W(ColorIndex(font->GetColor(), styles.Palette, 0x7FFF))
            .W(style.Contains(xfsBold) ? 700 : 400)
            .W(static_cast<std::uint16_t>(font->GetSubSuperscript()))
            .B(static_cast<std::uint8_t>(font->GetUnderline()))
            .B(static_cast<std::uint8_t>(font->GetFamily()))
            .B(static_cast<std::uint8_t>(font->GetCharset()))
            .B(0)
            .B(static_cast<std::uint8_t>(name.size()))
            .Chars(name);
        Record(0x0031, data);
    }
}

void TBIFFWriter::WriteFormats() {
    TXssNumberFormats& formats = model_.StyleSheet().NumFmts;
    std::vector<std::uint8_t> data;
    for (int32_t id = 5; id < formats.Count(); ++id) {
        // A format's id is its position in the list. Ids 5 to 8 and those from 164 up are written;
        // the ones between are built-in formats that readers know by number.
        if (id > 8 && id < 164) continue;
        const TXssNumberFormat* format = formats.GetItems(id);
        if (format == nullptr || format->GetFormatString().empty()) continue;
        const std::u16string text = Wide(format->GetFormatString(), 255);
        TOut(data).W(static_cast<std::uint16_t>(id)).W(static_cast<std::uint16_t>(text.size())).Chars(text);
        Record(0x041E, data);
    }
}

void TBIFFWriter::WriteXFs() {
    TXssDataStyleSheet& styles = model_.StyleSheet();
    const TXssPalette& palette = styles.Palette;
    std::vector<std::uint8_t> data;
    // Position 0 is not written, so the XF at position i becomes record i - 1.
    for (int32_t i = 1; i < styles.XFs.Count(); ++i) {
        const TXssXF* xf = styles.XFs.GetItems(i);
        const TXssFont* font = xf->GetFont();
        // Font positions in the model are one higher than in the file; a missing font falls back
        // to font 0.
        const int32_t fontIndex = font != nullptr && font->Index > 0 ? font->Index - 1 : 0;
        const TXssNumberFormat* format = xf->GetNumFmt();
        const TXssCellAlignment& align = xf->GetAlignment();
        std::uint16_t border = 0, borderColors = 0;
        std::uint32_t lower = 0;
        // This default is automatic colours on both sides: 64 for the foreground and 65 shifted by
        // 7 for the background, 0x0040 + 0x2080.
        std::uint16_t fillColors = 0x20C0;
        if (const TXssBorder* b = xf->GetBorder()) {
            // Four bits per side, in the order left, right, top, bottom. Styles 1, 1, 2 and 2 give
            // 0x2211.
            border = static_cast<std::uint16_t>((b->Left.Style & 0x0F) | (b->Right.Style & 0x0F) << 4 |
                                                (b->Top.Style & 0x0F) << 8 | (b->Bottom.Style & 0x0F) << 12);
            // Seven bits each for the left and right colours, with two option bits above them.
            // Index 64 stands for an automatic colour.
            borderColors = static_cast<std::uint16_t>((ColorIndex(b->Left.Color, palette, 64) & 0x7F) |
                                                      (ColorIndex(b->Right.Color, palette, 64) & 0x7F) << 7 |
                                                      (b->GetOptions() & 3) << 14);
            // Top and bottom colours take bits 0 to 13. This assigns the value, so it has to run
            // before the fill pattern is added in bits 26 to 31.
            lower = (ColorIndex(b->Top.Color, palette, 64) & 0x7Fu) | (ColorIndex(b->Bottom.Color, palette, 64) & 0x7Fu) << 7;
        }
        if (const TXssFill* f = xf->GetFill()) {
            lower |= static_cast<std::uint32_t>(f->GetPatternType() & 0x3F) << 26;
            fillColors = static_cast<std::uint16_t>((ColorIndex(f->GetFgColor(), palette, 64) & 0x7F) |
                                                    (ColorIndex(f->GetBgColor(), palette, 65) & 0x7F) << 7);
        }
        std::uint16_t type = xf->BiffXFWord;
        if (i > 21 && type == 0) type = 0x0001;  // a cell format of the Normal style
        // Builds the 20-byte record. The two lowest bits of the type word come from the model's
        // protection and replace those read from a file, while its other bits pass through. In the
        // alignment byte, horizontal alignment takes bits 0 to 2, the first option is 0x08 and
        // vertical alignment starts at bit 4.
        TOut(data)
            .W(static_cast<std::uint16_t>(fontIndex))
            .W(static_cast<std::uint16_t>(format != nullptr ? format->Index : 0))
            .W(static_cast<std::uint16_t>((type & ~3u) | (xf->GetProtection() & 3)))
            .B(static_cast<std::uint8_t>((align.GetHorizAlignment() & 7) | ((align.GetOptions() & 1) ? 0x08 : 0) |
                                         (align.GetVertAlignment() & 7) << 4))
            .B(static_cast<std::uint8_t>(align.GetRotation()))
            .B(static_cast<std::uint8_t>((align.GetIndent() & 0x0F) | ((align.GetOptions() & 2) ? 0x10 : 0)))
            .B(type & 0x0004 ? 0x00 : 0xF8)  // cell formats apply every attribute
            .W(border)
            .W(borderColors)
            .D(lower)
            .W(fillColors);
        Record(0x00E0, data);
    }
}

void TBIFFWriter::WriteStyleRecords() {
    std::vector<std::uint8_t> data;
    // Styles kept from reading are copied unchanged. The fixed list serves new workbooks; in its
    // first word the high bit marks a built-in style and the low bits name the XF, so 0x8010 means
    // XF 16.
    if (manager_.Styles.Count() > 0) {
        for (int32_t i = 0; i < manager_.Styles.Count(); ++i) Record(0x0293, manager_.Styles.GetItems(i));
        return;
    }
    for (const auto& style : FixedStyles) {
        TOut(data).W(style[0]).B(static_cast<std::uint8_t>(style[1])).B(0xFF);
        Record(0x0293, data);
    }
}

// ---- sheets list and strings ----

void TBIFFWriter::WriteBoundsheets() {
    // Writes one BOUNDSHEET per listed entry with a zero where the substream's position belongs.
    // The positions are not known yet, so each entry remembers where that zero lies and
    // PatchPosition fills it in later.
    std::vector<std::uint8_t> data;
    for (TBoundsheetData& entry : boundsheets_) {
        if (entry.chart) {
            const std::u16string name = Wide(manager_.Charts.Charts[static_cast<std::size_t>(entry.index)]->Name, 31);
            entry.position = stream_.Position() + 4;
            TOut(data).D(0).B(0).B(0x02).B(static_cast<std::uint8_t>(name.size())).Chars(name);
            Record(BIFFRECID_BOUNDSHEET, data);
            continue;
        }
        const TSheet* sheet = manager_.Sheets.GetSheet(entry.index);
        const TXssDataWorksheet* model = model_.Worksheets().GetItems(entry.index);
        const std::u16string name = Wide(model != nullptr ? model->Name : sheet->GetName(), 31);
        // The position field is the first thing behind the four-byte record header: a record
        // starting at offset 1000 has it at 1004. This must be read before the record is written.
        entry.position = stream_.Position() + 4;
        const std::uint8_t kind = sheet->SheetType == 1 ? 0x06 : sheet->SheetType == 2 ? 0x01 : 0x00;
        TOut(data).D(0).B(static_cast<std::uint8_t>(sheet->Hidden)).B(kind).B(static_cast<std::uint8_t>(name.size())).Chars(name);
        Record(BIFFRECID_BOUNDSHEET, data);
    }
}

// To be called when the stream stands exactly where the entry's substream begins, since the
// current offset is what gets stored.
void TBIFFWriter::PatchPosition(TBoundsheetData& entry) {
    const int32_t here = stream_.Position();
    // The initial -1 remains when no BOUNDSHEET was written for the entry, and then there is
    // nothing to patch.
    if (entry.position < 0) return;
    stream_.Seek(entry.position, 0);
    stream_.WriteDWord(static_cast<std::uint32_t>(here));
    // Goes back to the end, or the next record would overwrite what follows the patched field.
    stream_.Seek(0, 2);
}

void TBIFFWriter::WriteSST() {
    TXssDataSST& sst = model_.SharedStrings();
    // Writes the shared strings, spread over one SST record and as many CONTINUE records as
    // needed, and then an index of where every bucket of strings starts. Strings go out in index
    // order, because cells refer to them by number.
    const int32_t count = streamed_ != nullptr ? streamed_->SharedCount() : sst.Count();
    // The number of strings per index entry grows with the table so that the index stays within
    // 1027 entries of eight bytes, one record. 20000 strings give buckets of 20 and 1000 entries.
    const int32_t bucket = std::max(8, count / 1027 + 1);
    constexpr int32_t Max = BIFF_MAX_RECORD_DATA;
    std::vector<std::uint8_t> rec;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> ext;
    std::uint16_t id = 0x00FC;
    int32_t recordStart = 0;  // stream offset of the current record's header
    // Writes what has been gathered and goes on as a CONTINUE record. The new start is read after
    // the write, as the index needs the offset of the record now being filled.
    auto flush = [&] {
        Record(id, rec);
        rec.clear();
        id = BIFFRECID_CONTINUE;
        recordStart = stream_.Position();
    };
    recordStart = stream_.Position();
    TOut(rec).D(static_cast<std::uint32_t>(count)).D(static_cast<std::uint32_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        // A string's header of three or five bytes must not be split between records, so with 15
        // bytes or fewer left a new record begins. This comes before the index entry, which would
        // otherwise point into the wrong record.
        if (Max - static_cast<int32_t>(rec.size()) <= 15) flush();
        if (k % bucket == 0) {
            // Both offsets count the four-byte record header. The first string lies behind two
            // counts of four bytes, so its offset in the record is 12.
            const auto inRecord = static_cast<std::uint16_t>(rec.size() + 4);
            ext.emplace_back(static_cast<std::uint32_t>(recordStart) + inRecord, inRecord);
        }
        // Streamed strings are plain text: the entry stays null, and with it the font runs.
        const TXLSString* entry = streamed_ != nullptr ? nullptr : sst.GetItems(k);
        const std::string_view utf8 = streamed_ != nullptr ? streamed_->SharedText(k)
                                      : entry != nullptr ? entry->Text()
                                                         : std::string_view();
        // A text of ASCII characters is its own 8-bit form; any other is converted.
        const bool ascii = utf8.size() <= MaxText && XLSUtils::IsAscii(utf8);
        const std::u16string text = ascii ? std::u16string() : LongText(utf8);
        const std::size_t length = ascii ? utf8.size() : text.size();
        const TXssFontRun* runs = entry != nullptr ? TXssDataSST::GetFontRuns(entry) : nullptr;
        int32_t runCount = entry != nullptr ? TXssDataSST::FontRunCount(entry) : 0;
        // Runs that start in a cut-off tail go with it.
        if (length == MaxText) {
            while (runCount > 0 && runs[runCount - 1].Position >= static_cast<int32_t>(MaxText)) --runCount;
        }
        // For an ASCII text the converted string is empty, so this is false and the 8-bit form is
        // used.
        const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
        // The length counts UTF-16 units, not bytes. In the flag byte, 1 means 16-bit characters
        // and 8 means that a count of font runs follows.
        rec.push_back(static_cast<std::uint8_t>(length));
        rec.push_back(static_cast<std::uint8_t>(length >> 8));
        rec.push_back(static_cast<std::uint8_t>((wide ? 1 : 0) | (runCount > 0 ? 8 : 0)));
        if (runCount > 0) {
            rec.push_back(static_cast<std::uint8_t>(runCount));
            rec.push_back(static_cast<std::uint8_t>(runCount >> 8));
        }
        // The characters that fit in the record go in at once; a CONTINUE record takes the rest,
        // behind the flag byte again.
        const std::size_t charSize = wide ? 2 : 1;
        for (std::size_t c = 0; c < length;) {
            // Counts whole characters: with three bytes left, a 16-bit string puts one character
            // in and leaves a byte unused, so a character is not split between records.
            const std::size_t room = (static_cast<std::size_t>(Max) - rec.size()) / charSize;
            if (room == 0) {
                flush();
                // The flag byte is repeated only where a record breaks inside a string's
                // characters. A string that starts in a fresh record has its own header instead.
                rec.push_back(wide ? 1 : 0);
                continue;
            }
            const std::size_t n = std::min(room, length - c);
            if (ascii)
                rec.insert(rec.end(), utf8.begin() + static_cast<std::ptrdiff_t>(c),
                           utf8.begin() + static_cast<std::ptrdiff_t>(c + n));
            else
                TOut::PutChars(rec, text.data() + c, n, wide);
            c += n;
        }
        for (int32_t r = 0; r < runCount; ++r) {
            // A font run's four bytes stay together. A CONTINUE record that begins with runs gets
            // no flag byte.
            if (Max - static_cast<int32_t>(rec.size()) < 4) flush();
            const int32_t font = runs[r].Font != nullptr && runs[r].Font->Index > 0 ? runs[r].Font->Index - 1 : 0;
            std::vector<std::uint8_t> run;
            TOut(run).W(static_cast<std::uint16_t>(runs[r].Position)).W(static_cast<std::uint16_t>(font));
            rec.insert(rec.end(), run.begin(), run.end());
        }
    }
    // Writes the last record, which for an empty table holds just the two zero counts.
    Record(id, rec);
    TOut out(rec);
    // The index record starts with the bucket size, followed by eight bytes per entry: offset in
    // the stream, offset in the record and a zero word.
    out.W(static_cast<std::uint16_t>(bucket));
    for (const auto& [offset, inRecord] : ext) out.D(offset).W(inRecord).W(0);
    Record(0x00FF, rec);
}

// ---- sheet substreams ----

void TBIFFWriter::WriteSheet(int32_t index) {
    // These two members tell the helpers below which sheet they work on, so they are set before
    // any of them is called.
    sheetIndex_ = index;
    sheet_ = model_.Worksheets().GetItems(index);
    TSheet* sheet = manager_.Sheets.GetSheet(index);
    TRecordStorageSheet& store = sheet->RecordStore;
    // A sheet with no records loaded gets the default template, since the loop below writes only
    // what the template asks for. Marking it as loaded keeps the new template in use for a later
    // save.
    if (!sheet->RecordsLoaded || store.Count() == 0) {
        store.SetDefaults();
        store.CopyDefaults();
        sheet->RecordsLoaded = true;
    }
    for (TBoundsheetData& entry : boundsheets_) {
        // The stream now stands where this sheet's first record will go, the offset its BOUNDSHEET
        // entry needs.
        if (!entry.chart && entry.index == index) PatchPosition(entry);
    }
    const TXssCalcPr& calc = model_.Workbook().CalcPr;
    const TXssPrintOptions& print = sheet_->PrintOptions;
    const bool groupProtection = sheet_->SheetProtection.password != 0;
    // Decides where the protection records go. A template with PASSWORD writes them at that entry;
    // one without writes them at PROTECT, provided the model has a password. Either way the group
    // is not written from both entries.
    const bool storedPassword = store.Find(0x0013) >= 0;
    for (int32_t j = 0; j < store.Count(); ++j) {
        const TBIFFRecord* record = store.Item(j);
        if (record == nullptr) continue;
        // Verbatim records are copied before any rule is looked at, in both formats.
        if (record->Verbatim) {
            Record(record->Id, record->Data);
            continue;
        }
        if (biff5_ && WriteSheetRecord5(*record)) continue;
        switch (record->Id) {
            case 0x000C: stream_.WriteWordRecord(0x000C, static_cast<std::uint16_t>(calc.iterateCount)); break;
            case 0x000D:
                // Mode 2 is stored as 0xFFFF, which is -1 as a signed word; 0 and 1 are stored as
                // they are. A mode above 2 writes no record.
                if (calc.calcMode <= 2) {
                    stream_.WriteWordRecord(0x000D, calc.calcMode == 2 ? 0xFFFF : calc.calcMode);
                }
                break;
            case 0x000F: stream_.WriteWordRecord(0x000F, calc.refMode == 0 ? 1 : 0); break;
            case 0x0010: {
                std::vector<std::uint8_t> data;
                TOut(data).F(calc.iterateDelta);
                Record(0x0010, data);
                break;
            }
            case 0x0011: stream_.WriteWordRecord(0x0011, calc.iterate ? 1 : 0); break;
            case 0x005F: stream_.WriteWordRecord(0x005F, calc.calcOnSave ? 1 : 0); break;
            case 0x002A: stream_.WriteWordRecord(0x002A, print.headings ? 1 : 0); break;
            case 0x002B: stream_.WriteWordRecord(0x002B, print.gridLines ? 1 : 0); break;
            case 0x0082: stream_.WriteWordRecord(0x0082, print.gridLinesSet ? 1 : 0); break;
            case 0x0083: stream_.WriteWordRecord(0x0083, print.horizontalCentered ? 1 : 0); break;
            case 0x0084: stream_.WriteWordRecord(0x0084, print.verticalCentered ? 1 : 0); break;
            case 0x0012:
                // The stored PROTECT is not written: the model's protection is. A sheet read
                // without PASSWORD (or a new one) gets the group here, so a password set
                // in the model is never dropped.
                if (groupProtection && !storedPassword) WriteSheetProtection();
                break;
            case 0x0063:
            case 0x00DD:  // written again by the protection group
                // With a password in the model, WriteSheetProtection writes these two itself, and
                // copying them here too would give duplicates.
                if (!groupProtection) Record(record->Id, record->Data);
                break;
            case 0x0013: WriteSheetProtection(); break;
            case 0x0080: WriteGuts(); break;
            case 0x0081: WriteWsBool(); break;
            case 0x00A1: WriteSetup(); break;
            case 0x0225: {
                const double height = sheet_->SheetFormatPr.defaultRowHeight;
                std::vector<std::uint8_t> data;
                if (height > 0) {
                    // The unsynced flag as read: set, it would change every file read.
                    TOut(data)
                        .W(sheet_->SheetFormatPr.customHeight ? 0x0001 : 0)
                        .W(static_cast<std::uint16_t>(std::min(height + 0.5, 65535.0)));
                } else {
                    // With no default height in the model, 255 is written: 12.75 points in
                    // twentieths, the same height WriteRowRecord falls back to.
                    TOut(data).W(0).W(255);
                }
                Record(0x0225, data);
                break;
            }
            case 0x023E: WriteWindow2(); break;
            case 0x020B: break;  // INDEX: no DBCELL records are written
            case 0x0200: WriteDimensions(); break;
            case 0x0055:
                if (sheet_->SheetFormatPr.defaultColWidth > 0) {
                    stream_.WriteWordRecord(0x0055, static_cast<std::uint16_t>(
                                                        std::min(sheet_->SheetFormatPr.defaultColWidth + 0.5, 65535.0)));
                }
                // The filters follow the default column width in the file, and are written even
                // when the sheet has no such width and its record is omitted.
                sheet->AutoFilters.Write(stream_);
                break;
            case 0x8104: WriteColumns(); break;
            case 0x8105:
                // All ROW records come before the cells, and records kept from reading that belong
                // to neither follow them.
                WriteRows();
                WriteCells();
                sheet->ExtraRecords.WriteAll(stream_);
                break;
            case 0x8106:
                // These calls stand in the order in which the records appear in the file, so
                // rearranging them changes the layout of the sheet.
                sheet->Drawing.Write(stream_);
                WritePane();
                WriteSelections();
                WriteMergedCells();
                sheet->ConditionalFormats.Write(stream_);
                WriteHyperlinks();
                sheet->Validations.Write(stream_);
                WriteFeatHeadr(*sheet);
                break;
            case 0x8101:
                WritePageBreaks(0x001B, sheet_->RowBreaks, "row");
                WritePageBreaks(0x001A, sheet_->ColBreaks, "column");
                break;
            case 0x8102:
                WriteHeaderFooter(0x0014, sheet_->HeaderFooter.oddHeader, "header");
                WriteHeaderFooter(0x0015, sheet_->HeaderFooter.oddFooter, "footer");
                break;
            case 0x8103: WriteMargins(); break;
            default: Record(record->Id, record->Data); break;
        }
    }
}

// Writes the sheet's protection from the model, where a zero password hash counts as unprotected
// and gives two zero records. Otherwise scenario and object protection go between PROTECT and
// PASSWORD, which is why WriteSheet does not copy the stored ones.
void TBIFFWriter::WriteSheetProtection() {
    const TXssSheetProtection& p = sheet_->SheetProtection;
    if (p.password == 0) {
        stream_.WriteWordRecord(0x0012, 0);
        stream_.WriteWordRecord(0x0013, 0);
        return;
    }
    stream_.WriteWordRecord(0x0012, 1);
    stream_.WriteWordRecord(0x00DD, p.scenarios ? 1 : 0);
    stream_.WriteWordRecord(0x0063, p.objects ? 1 : 0);
    stream_.WriteWordRecord(0x0013, p.password);
}

void TBIFFWriter::WriteGuts() {
    // Finds the deepest outline level among rows and columns, so that a reader can reserve room
    // for the outline symbols. It needs a pass over the rows; an empty sheet leaves the row level
    // at 0.
    int32_t rowLevel = 0, colLevel = 0;
    TXLSCellMMU& cells = *sheet_->Cells;
    if (cells.BeginIterate(0)) {
        do {
            if (const TXLSRowRecord* record = cells.IterRowRecord()) rowLevel = std::max<int32_t>(rowLevel, record->OutlineLevel);
        } while (cells.IterateNextRow());
    }
    for (int32_t i = 0; i < sheet_->Columns.Count(); ++i) colLevel = std::max(colLevel, sheet_->Columns.GetItems(i)->outlineLevel);
    // The record stores the number of levels plus one, or 0 without an outline: level 2 gives 3,
    // and level 7 or more gives 8.
    const auto level = [](int32_t l) { return static_cast<std::uint16_t>(l > 0 ? std::min(l, 7) + 1 : 0); };
    std::vector<std::uint8_t> data;
    TOut(data).W(0).W(0).W(level(rowLevel)).W(level(colLevel));
    Record(0x0080, data);
}

void TBIFFWriter::WriteWsBool() {
    const TXssSheetPr& pr = sheet_->SheetPr;
    // The flags start from zero, so bits of the stored record that have no counterpart here are
    // not carried over.
    std::uint16_t flags = 0;
    if (pr.PageSetUpPr.autoPageBreaks) flags |= 0x0001;
    if (pr.PageSetUpPr.fitToPage) flags |= 0x0100;
    if (pr.OutlinePr.applyStyles) flags |= 0x0020;
    if (pr.OutlinePr.summaryBelow) flags |= 0x0040;
    if (pr.OutlinePr.summaryRight) flags |= 0x0080;
    stream_.WriteWordRecord(0x0081, flags);
}

void TBIFFWriter::WriteSetup() {
    const TXssPageSetup& setup = sheet_->PageSetup;
    // The two-bit error mode goes to bits 10 and 11: mode 2 gives 0x0800.
    std::uint16_t flags = static_cast<std::uint16_t>((setup.errors & 3) << 10);
    if (setup.pageOrder == 1) flags |= 0x0001;
    if (setup.orientation == 1) flags |= 0x0002;
    if (setup.blackAndWhite) flags |= 0x0008;
    if (setup.draft) flags |= 0x0010;
    if (setup.cellComments == 1) flags |= 0x0020;
    // Mode 2 sets the bit that prints comments, 0x0020, plus 0x0200, which places them at the end
    // of the sheet.
    if (setup.cellComments == 2) flags |= 0x0220;
    // A sheet without a paper size of its own takes the model's.
    const int32_t paper = setup.paperSize != 0 ? setup.paperSize : model_.PaperSize;
    std::vector<std::uint8_t> data;
    TOut(data)
        .W(static_cast<std::uint16_t>(paper))
        .W(static_cast<std::uint16_t>(setup.scale))
        .W(static_cast<std::uint16_t>(setup.firstPageNumber))
        .W(static_cast<std::uint16_t>(setup.fitToWidth))
        .W(static_cast<std::uint16_t>(setup.fitToHeight))
        .W(flags)
        .W(static_cast<std::uint16_t>(setup.horizontalDpi))
        .W(static_cast<std::uint16_t>(setup.verticalDpi))
        .F(sheet_->PageMargins.header)
        .F(sheet_->PageMargins.footer)
        .W(static_cast<std::uint16_t>(setup.copies));
    Record(0x00A1, data);
}

namespace {

// Gives the first view, or a shared default one for a sheet without views, so callers need no test
// for an empty list. The default is static, which keeps the returned reference valid.
const TXssSheetView& FirstView(const TXssDataWorksheet& sheet) {
    static const TXssSheetView none;
    return sheet.SheetViews.Count() > 0 ? *sheet.SheetViews.GetItems(0) : none;
}

}  // namespace

void TBIFFWriter::WriteWindow2() {
    std::vector<std::uint8_t> data;
    Window2(data);
    Record(0x023E, data);
}

// Builds the data for both formats. An Excel 5.0 file uses its first ten bytes, the flags, two
// words and the colour, so the order of the leading fields must not change.
void TBIFFWriter::Window2(std::vector<std::uint8_t>& data) const {
    const TXssSheetView& v = FirstView(*sheet_);
    std::uint16_t flags = 0x04A0;
    if (v.showFormulas) flags |= 0x0001;
    if (v.showGridLines) flags |= 0x0002;
    if (v.showRowColHeaders) flags |= 0x0004;
    if (v.showZeros) flags |= 0x0010;
    if (v.defaultGridColor) flags |= 0x0020;
    if (v.rightToLeft) flags |= 0x0040;
    if (v.showOutlineSymbols) flags |= 0x0080;
    if (v.tabSelected) flags |= 0x0200;
    // A pane in state 1 is frozen and sets two bits, 0x0008 and 0x0100.
    if (v.Pane.HasPane && v.Pane.state == 1) flags |= 0x0108;
    if (sheet_->CustomSheetViews->Count() > 0 && sheet_->CustomSheetViews->GetItems(0)->view == 1) flags |= 0x0800;
    TOut(data)
        .W(flags)
        .W(0)
        .W(0)
        .D(static_cast<std::uint32_t>(v.colorId))
        .W(static_cast<std::uint16_t>(v.zoomScaleSheetLayoutView))
        .W(static_cast<std::uint16_t>(v.zoomScaleNormal))
        .D(0);
}

void TBIFFWriter::WritePane() {
    const TXssPane& pane = FirstView(*sheet_).Pane;
    if (!pane.HasPane) return;
    // Rounds to the nearest whole number and limits the result to what a word can hold: 12.5 gives
    // 13 and -3 gives 0.
    const auto split = [](double v) { return static_cast<std::uint16_t>(std::clamp(v + 0.5, 0.0, 65535.0)); };
    std::vector<std::uint8_t> data;
    // The split position and the first visible cell are limited to the grid of 65536 rows and 256
    // columns, so a pane from a larger sheet still gives a valid record.
    TOut(data)
        .W(split(pane.xSplit))
        .W(split(pane.ySplit))
        .W(static_cast<std::uint16_t>(std::clamp(pane.topLeftCell.Row1, 0, 65535)))
        .W(static_cast<std::uint16_t>(std::clamp(pane.topLeftCell.Col1, 0, 255)))
        .B(pane.activePane)
        .B(0);
    Record(0x0041, data);
}

void TBIFFWriter::WriteSelections() {
    const TXssSheetView& view = FirstView(*sheet_);
    std::vector<std::uint8_t> data;
    // Without a selection, cell A1 is selected in pane 3. The record is 15 bytes, nine fixed and
    // six for the one area.
    if (view.Selections.Count() == 0) {
        TOut(data).B(3).W(0).W(0).W(0).W(1).W(0).W(0).B(0).B(0);
        Record(0x001D, data);
        return;
    }
    // Nine fixed bytes and six per area have to fit in a single record.
    constexpr int32_t MaxAreas = (BIFF_MAX_RECORD_DATA - 9) / 6;
    for (int32_t i = 0; i < view.Selections.Count(); ++i) {
        const TXssSelection& selection = *view.Selections.GetItems(i);
        int32_t count = selection.sqref.Count();
        if (count > MaxAreas) {
            Cut(SheetText() + ", selection of " + std::to_string(count) + " areas to " + std::to_string(MaxAreas));
            count = MaxAreas;
        }
        TOut out(data);
        // The index of the active area is kept within the areas actually written, since it may
        // have pointed at one that was cut off.
        out.B(selection.pane)
            .W(static_cast<std::uint16_t>(std::clamp(selection.activeCell.Row1, 0, 65535)))
            .W(static_cast<std::uint16_t>(std::clamp(selection.activeCell.Col1, 0, 255)))
            .W(static_cast<std::uint16_t>(std::clamp(selection.activeCellId, 0, std::max(count - 1, 0))))
            .W(static_cast<std::uint16_t>(count));
        for (int32_t a = 0; a < count; ++a) {
            const TXLSCellAreaRec area = selection.sqref.GetItems(a)->AsRec();
            // Rows are stored as words and columns as single bytes, which is what makes an area
            // six bytes long.
            out.W(static_cast<std::uint16_t>(std::clamp(area.Row1, 0, 65535)))
                .W(static_cast<std::uint16_t>(std::clamp(area.Row2, 0, 65535)))
                .B(static_cast<std::uint8_t>(std::clamp(area.Col1, 0, 255)))
                .B(static_cast<std::uint8_t>(std::clamp(area.Col2, 0, 255)));
        }
        Record(0x001D, data);
    }
}

void TBIFFWriter::WritePageBreaks(std::uint16_t id, const TXssPageBreaks& breaks, const char* kind) {
    if (breaks.Count() == 0) return;
    // With six bytes per break and two for the count, the longest list takes 6158 bytes.
    constexpr int32_t MaxBreaks = 1026;
    int32_t count = breaks.Count();
    if (count > MaxBreaks) {
        Cut(SheetText() + ", " + std::to_string(count) + " " + kind + " page breaks to " + std::to_string(MaxBreaks));
        count = MaxBreaks;
    }
    std::vector<std::uint8_t> data;
    TOut out(data);
    out.W(static_cast<std::uint16_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const TXssBreak& b = *breaks.GetItems(i);
        // BIFF8 stores a break's position together with the first and last row or column it spans;
        // the Excel 5.0 form stores the position alone.
        out.W(static_cast<std::uint16_t>(b.id)).W(static_cast<std::uint16_t>(b.min)).W(static_cast<std::uint16_t>(b.max));
    }
    Record(id, data);
}

void TBIFFWriter::WriteHeaderFooter(std::uint16_t id, const std::string& text, const char* kind) {
    std::vector<std::uint8_t> data;
    // With no text the record is still written, but empty, which stands for no header or footer.
    if (!text.empty()) {
        std::u16string chars = XLSUtils::Utf8ToUtf16(text);
        if (chars.size() > 255) {
            Cut(SheetText() + ", " + kind + " of " + std::to_string(chars.size()) + " characters to 255");
            chars.resize(255);
        }
        TOut out(data);
        // The text is stored in 16-bit form whatever it contains: ten characters take 2 + 1 + 20 =
        // 23 bytes.
        out.W(static_cast<std::uint16_t>(chars.size())).B(1);
        for (char16_t c : chars) out.W(c);
    }
    Record(id, data);
}

void TBIFFWriter::WriteMargins() {
    const TXssPageMargins& m = sheet_->PageMargins;
    const std::pair<std::uint16_t, double> margins[] = {{0x0026, m.left}, {0x0028, m.top}, {0x0027, m.right}, {0x0029, m.bottom}};
    std::vector<std::uint8_t> data;
    for (const auto& [id, value] : margins) {
        if (value <= 0) continue;
        TOut(data).F(value);
        Record(id, data);
    }
}

namespace {

constexpr std::uint8_t StdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                      0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};

// A counted link text: characters with the closing NUL, then the UTF-16 characters and the NUL.
void LinkString(TOut& out, const std::u16string& text) {
    // The count is in characters and includes the NUL: "abc" gives 4 and then eight bytes.
    out.D(static_cast<std::uint32_t>(text.size() + 1));
    for (char16_t c : text) out.W(c);
    out.W(0);
}

}  // namespace

void TBIFFWriter::WriteHyperlinks() {
    const TXssHyperlinks& links = *sheet_->Hyperlinks;
    std::vector<std::uint8_t> data;
    int32_t beyond = 0, tooLong = 0;
    for (int32_t i = 0; i < links.Count(); ++i) {
        const TXssHyperlink& link = *links.GetItems(i);
        const TXLSCellAreaRec area = link.AsRec();
        // A link that reaches beyond the grid is left out whole, not clipped, and counted for the
        // warning below.
        if (area.Col2 > 255 || area.Row2 > 65535 || area.Col1 < 0 || area.Row1 < 0) {
            ++beyond;
            continue;
        }
        const std::u16string display = XLSUtils::Utf8ToUtf16(link.Display);
        const std::u16string frame = XLSUtils::Utf8ToUtf16(link.TargetFrame);
        const std::u16string mark = XLSUtils::Utf8ToUtf16(link.TextMark);
        std::string address = link.Address;  // a copy: the model keeps its "..\"
        std::uint32_t flags = 0;
        // Each flag tells the reader that a certain part follows, since the parts carry no marks
        // of their own. Flags and the parts written below must therefore agree, in the order
        // display text, frame, address and text mark.
        switch (link.AddressKind) {
            case 1: flags = 0x0003; break;
            case 2: flags = 0x0001; break;
            case 3: flags = 0x0103; break;
            case 4: flags = 0x0008; break;
            default: break;
        }
        if (!display.empty()) flags |= 0x0014;
        if (!frame.empty()) flags |= 0x0080;
        if (!mark.empty()) flags |= 0x0008;
        TOut out(data);
        out.W(static_cast<std::uint16_t>(area.Row1)).W(static_cast<std::uint16_t>(area.Row2));
        out.W(static_cast<std::uint16_t>(area.Col1)).W(static_cast<std::uint16_t>(area.Col2));
        // These bytes go straight into the vector; out appends to the same one, so its next call
        // continues behind them.
        data.insert(data.end(), StdLink, StdLink + 16);
        out.D(2).D(flags);
        if (!display.empty()) LinkString(out, display);
        if (!frame.empty()) LinkString(out, frame);
        if (link.AddressKind == 1) {
            const std::u16string url = XLSUtils::Utf8ToUtf16(address);
            data.insert(data.end(), BIFF_Utils::UrlMoniker, BIFF_Utils::UrlMoniker + 16);
            // Here the size is in bytes and includes the NUL, unlike the character count in
            // LinkString: ten characters give 22.
            out.D(static_cast<std::uint32_t>(2 * url.size() + 2));
            for (char16_t c : url) out.W(c);
            out.W(0);
        } else if (link.AddressKind == 2) {
            std::uint16_t up = 0;
            // Leading steps to a parent folder are stored as a number and taken off the path:
            // "..\..\a.xls" gives 2 and "a.xls".
            while (address.compare(0, 3, "..\\") == 0) {
                address.erase(0, 3);
                ++up;
            }
            const std::u16string path = XLSUtils::Utf8ToUtf16(address);
            data.insert(data.end(), BIFF_Utils::FileMoniker, BIFF_Utils::FileMoniker + 16);
            // The zero after the step count is the length of the 8-bit path, which stays empty;
            // the path follows in UTF-16 form below.
            out.W(up).D(0).B(0xFF).B(0xFF).B(0xAD).B(0xDE);
            for (int k = 0; k < 20; ++k) out.B(0);
            if (path.empty()) {
                out.D(0);
            } else {
                // The first number covers all that follows it: the second number, a word and the
                // characters. A path of five characters gives 16 and then 10.
                out.D(static_cast<std::uint32_t>(2 * path.size() + 6)).D(static_cast<std::uint32_t>(2 * path.size())).W(3);
                for (char16_t c : path) out.W(c);
            }
        } else if (link.AddressKind == 3) {
            LinkString(out, XLSUtils::Utf8ToUtf16(address));
        }
        if (!mark.empty()) LinkString(out, mark);
        std::vector<std::uint8_t> tip;
        if (!link.ToolTip.empty()) {
            TOut t(tip);
            // The tooltip is a record of its own. It repeats its id and the link's area, by which
            // a reader matches it to the link.
            t.W(0x0800).W(static_cast<std::uint16_t>(area.Row1)).W(static_cast<std::uint16_t>(area.Row2));
            t.W(static_cast<std::uint16_t>(area.Col1)).W(static_cast<std::uint16_t>(area.Col2));
            for (char16_t c : XLSUtils::Utf8ToUtf16(link.ToolTip)) t.W(c);
            t.W(0);
        }
        // Both sizes are checked before either record goes out, so no link is written without its
        // tooltip. Without this check Record would raise an exception and end the whole save over
        // one long link.
        if (std::max(data.size(), tip.size()) > static_cast<std::size_t>(BIFF_MAX_RECORD_DATA)) {
            ++tooLong;
            continue;
        }
        Record(0x01B8, data);
        if (!tip.empty()) Record(0x0800, tip);
    }
    if (beyond > 0) Cut(SheetText() + ", " + std::to_string(beyond) + " hyperlinks beyond column IV or row 65536");
    if (tooLong > 0) Cut(SheetText() + ", " + std::to_string(tooLong) + " hyperlinks longer than a record");
}

void TBIFFWriter::WriteFeatHeadr(const TSheet& sheet) {
    if (sheet.SheetProtection == AllSheetProtections) return;
    const TXssSheetProtection& p = sheet_->SheetProtection;
    // The place in this list is the bit number in the file, so the order must not change. Sort
    // stands at place 11, for example, and alone gives 0x0800.
    const bool options[] = {p.objects,       p.scenarios,  p.formatCells,       p.formatColumns, p.formatRows,
                            p.insertColumns, p.insertRows, p.insertHyperlinks,  p.deleteColumns, p.deleteRows,
                            p.selectLockedCells, p.sort,   p.autoFilter,        p.pivotTables,   p.selectUnlockedCells};
    std::uint32_t bits = 0;
    for (int i = 0; i < 15; ++i) bits |= options[i] ? 1u << i : 0u;
    std::vector<std::uint8_t> data;
    TOut(data).W(0x0867).W(0).D(0).D(0).W(2).B(1).D(0xFFFFFFFF).D(bits);
    Record(0x0867, data);
}

void TBIFFWriter::WriteColumns() {
    std::vector<std::uint8_t> data;
    for (int32_t i = 0; i < sheet_->Columns.Count(); ++i) {
        const TXssColumn& column = *sheet_->Columns.GetItems(i);
        // Columns that begin beyond the grid are skipped, while a range such as 200 to 400 is
        // written as 200 to 255.
        if (column.min > 255) continue;
        // The outline level takes bits 8 to 10: level 2 gives 0x0200.
        std::uint16_t grbit = static_cast<std::uint16_t>((column.outlineLevel & 7) << 8);
        if (column.Flags & TXssColumn::Hidden) grbit |= 0x0001;
        if (column.Flags & TXssColumn::CustomWidth) grbit |= 0x0002;
        if (column.Flags & TXssColumn::Collapsed) grbit |= 0x0010;
        TOut(data)
            .W(static_cast<std::uint16_t>(std::clamp(column.min, 0, 255)))
            .W(static_cast<std::uint16_t>(std::clamp(column.max, 0, 255)))
            .W(static_cast<std::uint16_t>(std::clamp(column.width * 255 + 0.5, 0.0, 65535.0)))
            .W(static_cast<std::uint16_t>(Xf(column.style != nullptr ? column.style->Index : 0)))
            .W(grbit)
            .W(0);
        Record(0x007D, data);
    }
}

void TBIFFWriter::WriteRows() {
    if (streamed_ != nullptr) {
        // Every ROW record of the sheet gets the same last column, taken from the sheet's
        // dimension and not from the row's own cells.
        const int32_t lastCol = std::clamp(streamed_->Dimension(sheetIndex_).Col2, 0, 255);
        streamed_->Rows(sheetIndex_, [&](int32_t row) {
            if (row <= 65535) WriteRowRecord(row, lastCol, nullptr);
        });
        return;
    }
    TXLSCellMMU& cells = *sheet_->Cells;
    if (!cells.BeginIterate(0)) return;
    // The dimension is worked out before it is read for the last column.
    cells.CalcDimension();
    const int32_t lastCol = std::clamp(cells.Dimension().Col2, 0, 255);
    do {
        const int32_t row = cells.IterRow();
        // Stopping here relies on the rows coming in rising order.
        if (row > 65535) break;
        WriteRowRecord(row, lastCol, cells.IterRowRecord());
    } while (cells.IterateNextRow());
}

void TBIFFWriter::WriteRowRecord(int32_t row, int32_t lastCol, const TXLSRowRecord* record) {
    const std::uint16_t defaultHeight = 255;
    // A row without a record of its own, as each streamed row is, counts as having no flags, style
    // 0 and the default height.
    const std::uint8_t flags = record != nullptr ? record->Flags : 0;
    const int32_t style = record != nullptr ? record->Style : 0;
    // A height of 0xFFFF means that the row has none set.
    const std::uint16_t height = record != nullptr && record->Height != 0xFFFF ? record->Height : defaultHeight;
    std::uint16_t grbit = static_cast<std::uint16_t>((record != nullptr ? record->OutlineLevel & 7 : 0) | 0x0100);
    if (flags & TXLSRowRecord::Collapsed) grbit |= 0x0010;
    if (flags & TXLSRowRecord::Hidden) grbit |= 0x0020;
    if (flags & TXLSRowRecord::CustomHeight) grbit |= 0x0040;
    // Tells the reader that the XF index at the end of the record applies to the row.
    if (style != 0) grbit |= 0x0080;
    // One for every row of a sheet: built in place.
    std::uint8_t data[16];
    StoreBiffWord(data, static_cast<std::uint16_t>(row));
    StoreBiffWord(data + 2, 0);
    // The stored column is one past the last: 3 for a sheet that ends at column C.
    StoreBiffWord(data + 4, static_cast<std::uint16_t>(lastCol + 1));
    StoreBiffWord(data + 6, height);
    StoreBiffDWord(data + 8, 0);
    StoreBiffWord(data + 12, grbit);
    StoreBiffWord(data + 14, static_cast<std::uint16_t>(Xf(style)));
    Record(0x0208, data, sizeof data);
}

void TBIFFWriter::WriteMergedCells() {
    const TXssMergedCells& merged = *sheet_->MergedCells;
    std::vector<TXLSCellAreaRec> areas;
    for (int32_t i = 0; i < merged.Count(); ++i) {
        const TXLSCellAreaRec area = merged.GetItems(i)->AsRec();
        // Merged areas that reach beyond the grid are left out whole.
        if (area.Col2 < 256 && area.Row2 <= 65535) areas.push_back(area);
    }
    std::vector<std::uint8_t> data;
    // A record holds at most 1027 areas, 2 + 1027 * 8 = 8218 bytes. 2000 areas give two records,
    // of 1027 and 973.
    for (std::size_t first = 0; first < areas.size(); first += 1027) {
        const std::size_t n = std::min<std::size_t>(1027, areas.size() - first);
        TOut out(data);
        out.W(static_cast<std::uint16_t>(n));
        for (std::size_t i = first; i < first + n; ++i) {
            out.W(static_cast<std::uint16_t>(areas[i].Row1)).W(static_cast<std::uint16_t>(areas[i].Row2));
            out.W(static_cast<std::uint16_t>(areas[i].Col1)).W(static_cast<std::uint16_t>(areas[i].Col2));
        }
        Record(0x00E5, data);
    }
}

void TBIFFWriter::WriteDimensions() {
    TXLSCellAreaRec area;
    if (streamed_ != nullptr) {
        area = streamed_->Dimension(sheetIndex_);
    } else {
        TXLSCellMMU& cells = *sheet_->Cells;
        cells.CalcDimension();
        area = cells.Dimension();
    }
    std::vector<std::uint8_t> data;
    // A negative first row or column means that the sheet has no cells, which is written as zeros
    // throughout.
    if (area.Row1 < 0 || area.Col1 < 0) {
        TOut(data).D(0).D(0).W(0).W(0).W(0);
    } else {
        // The ends are stored one past the last used row and column: A1:C10 gives rows 0 and 10,
        // columns 0 and 3. The limit is applied before adding 1, so a full grid gives 65536 rows,
        // which fits the wider row fields of BIFF8.
        TOut(data)
            .D(static_cast<std::uint32_t>(std::min(area.Row1, 65535)))
            .D(static_cast<std::uint32_t>(std::min(area.Row2, 65535) + 1))
            .W(static_cast<std::uint16_t>(std::min(area.Col1, 255)))
            .W(static_cast<std::uint16_t>(std::min(area.Col2, 255) + 1))
            .W(0);
    }
    Record(0x0200, data);
}

void TBIFFWriter::WriteCells() {
    if (streamed_ != nullptr) {
        // The streamed cells are copied to the stream directly, so nothing below applies to them.
        streamed_->CopyCells(sheetIndex_, stream_);
        return;
    }
    TXLSCellMMU& cells = *sheet_->Cells;
    if (!cells.BeginIterate(0)) return;
    std::vector<std::uint8_t> data;
    // Runs of blank and packed number cells are collected in this object; what it finishes goes
    // through Record and its size check.
    TBIFFCellRecords records([this](std::uint16_t id, const std::uint8_t* bytes, std::size_t size) { Record(id, bytes, size); });
    int64_t beyond = 0;
    while (cells.IterateNext()) {
        const int32_t col = cells.IterCol(), row = cells.IterRow();
        // The loop goes on after such a cell, since a later row can still have cells inside the
        // grid.
        if (col > 255 || row > 65535) {
            ++beyond;
            continue;
        }
        const TXLSCellItem& cell = cells.IterItem();
        const auto xf = static_cast<std::uint16_t>(Xf(TXLSCellMMU::GetStyle(cell)));
        const TXLSCellType type = TXLSCellMMU::CellType(cell.Type);
        switch (type) {
            // Types that the run collector takes are finished here and must not reach the flush
            // below, which would end the run after every cell.
            case xctBlank: records.Blank(col, row, xf); continue;
            case xctFloat: records.Number(col, row, xf, TXLSCellMMU::GetFloat(cell)); continue;
            case xctString:
                if (!biff5_) {
                    records.SharedText(col, row, xf, static_cast<std::uint32_t>(TXLSCellMMU::GetStringIndex(cell)));
                    continue;
                }
                break;
            default: break;
        }
        // The records below go straight to the stream, so an open run has to be written first to
        // keep the cells in order.
        records.Flush();
        TOut out(data);
        // These six bytes start every cell record. Label5 and FormulaValue5 keep them and add
        // their value, whereas WriteFormula builds its data anew.
        out.W(static_cast<std::uint16_t>(row)).W(static_cast<std::uint16_t>(col)).W(xf);
        switch (type) {
            case xctString: Label5(data, cells.GetString(cell)); break;
            case xctBoolean:
                // Booleans and errors share a record: the second byte is 0 for a boolean and 1 for
                // an error.
                out.B(TXLSCellMMU::GetBoolean(cell) ? 1 : 0).B(0);
                Record(0x0205, data);
                break;
            case xctError:
                out.B(ErrorByte(TXLSCellMMU::GetError(cell))).B(1);
                Record(0x0205, data);
                break;
            default:
                if (biff5_) {
                    FormulaValue5(data);
                } else {
                    WriteFormula(col, row, xf);
                }
                break;
        }
    }
    // A run can still be open after the last cell and would be lost without this call.
    records.Flush();
    if (dataTableCells_ > 0) {
        Cut(SheetText() + ", " + std::to_string(dataTableCells_) + " data table cells");
        // The warning names the sheet, so the count starts again at zero for the next one.
        dataTableCells_ = 0;
    }
    // The format ends at column IV and row 65536: what lies beyond is left out, never silently.
    if (beyond > 0 && model_.Errors != nullptr) {
        model_.Errors->Warning("sheet \"" + sheet_->Name + "\", " + std::to_string(beyond) +
                                   " cells beyond column IV or row 65536", 6006);
    }
}

// Fills tokens with the formula's BIFF8 code, followed by any extra data, and returns the length
// of the code alone. Callers need both numbers, since a record counts the code but also carries
// the extra data behind it.
std::size_t TBIFFWriter::BiffTokens(const TXLSFormulaHelper& helper, std::vector<std::uint8_t>& tokens) {
    // Kept BIFF8 tokens (0xFF, or 0xFE with the size of their extra data); else the
    // formula text, or model tokens taken through their text, encoded now.
    const std::uint8_t* ptgs = helper.Ptgs();
    const int32_t size = helper.PtgsSize;
    if (ptgs != nullptr && size > 0 && ptgs[0] == 0xFF) {
        tokens.assign(ptgs + 1, ptgs + size);
        return tokens.size();
    }
    if (ptgs != nullptr && size >= 3 && ptgs[0] == 0xFE) {
        // The extra size is a word behind the 0xFE mark. Of 20 bytes with an extra size of 5, 17
        // are copied and 12 returned.
        const std::size_t extra = static_cast<std::size_t>(ptgs[1] | ptgs[2] << 8);
        tokens.assign(ptgs + 3, ptgs + size);
        // Without this test the subtraction below would wrap around to a huge length.
        if (extra > tokens.size()) throw Exception("Invalid formula tokens");
        return tokens.size() - extra;
    }
    // The text wins where there is one, and model tokens are decoded to text only when it is
    // empty.
    const std::string text = !helper.FormulaText.empty() || ptgs == nullptr || size <= 0
                                 ? helper.FormulaText
                                 : XLSDecodeFmla::DecodeFormulaText(model_, sheet_->Cells.get(), sheetIndex_, ptgs, size);
    if (text.empty()) throw Exception("Formula without tokens or text");
    std::vector<std::uint8_t> buffer(BIFF_MAX_RECORD_DATA);
    const int32_t n =
        manager_.FormulaHandler.EncodeFromText(text, 0, buffer.data(), static_cast<int32_t>(buffer.size()));
    // A negative result from the encoder counts as no tokens.
    tokens.assign(buffer.begin(), buffer.begin() + std::max(n, 0));
    // Array constants' values follow the tokens; the record counts the tokens alone.
    return tokens.size() - static_cast<std::size_t>(n > 0 ? manager_.FormulaHandler.Encoder().ExtraSize() : 0);
}

void TBIFFWriter::WriteFormula(int32_t col, int32_t row, int32_t xf) {
    TXLSCellMMU& cells = *sheet_->Cells;
    // Loads the formula of the cell the iterator stands on; the helper is read after this, so the
    // call belongs inside the loop over the cells.
    cells.LoadIteratedFormula();
    const TXLSFormulaHelper& helper = cells.FormulaHelper();
    if (helper.FormulaType == xcftDataTable || helper.FormulaType == xcftDataTableChild) {
        ++dataTableCells_;  // TABLE records are not written: reported with the sheet
        return;
    }
    // An array's cells point at its anchor; the expression goes to ARRAY.
    std::vector<std::uint8_t> tokens;
    std::size_t cce = 0;
    if (helper.FormulaType == xcftArrayChild || helper.FormulaType == xcftArrayChild97 || helper.FormulaType == xcftArray) {
        // The anchor cell of an array points at itself, the other cells at the stored anchor.
        const int32_t anchorRow = helper.FormulaType == xcftArray ? row : helper.AnchorRow;
        const int32_t anchorCol = helper.FormulaType == xcftArray ? col : helper.AnchorCol;
        // One token byte, a row and a column: five bytes with no extra data behind them.
        TOut(tokens).B(0x01).W(static_cast<std::uint16_t>(anchorRow)).W(static_cast<std::uint16_t>(anchorCol));
        cce = tokens.size();
    } else {
        try {
            cce = BiffTokens(helper, tokens);
        } catch (const std::exception& e) {
            // The encoder's message does not say where the formula stands, so text, cell and sheet
            // are added here.
            throw Exception("Formula \"" + helper.FormulaText + "\" in cell " + XssUtils::ColRowToRefStr(col, row) +
                            " of " + SheetText() + ": " + e.what());
        }
    }
    std::vector<std::uint8_t> data;
    TOut out(data);
    out.W(static_cast<std::uint16_t>(row)).W(static_cast<std::uint16_t>(col)).W(static_cast<std::uint16_t>(xf));
    const std::u16string text = helper.CellType == xctStringFormula ? LongText(helper.StringResult) : std::u16string();
    switch (helper.CellType) {
        // The result field has eight bytes. A last word of 0xFFFF says that it is not a number,
        // and the first byte gives the kind: 0 text, 1 boolean, 2 error, 3 empty text. Real text
        // follows in a STRING record; kind 3 promises none.
        case xctStringFormula: out.B(text.empty() ? 3 : 0).B(0).B(0).B(0).B(0).B(0).W(0xFFFF); break;
        case xctBooleanFormula: out.B(1).B(0).B(helper.GetAsBoolean() ? 1 : 0).B(0).B(0).B(0).W(0xFFFF); break;
        case xctErrorFormula:
            out.B(2).B(0).B(ErrorByte(helper.GetAsError())).B(0).B(0).B(0).W(0xFFFF);
            break;
        default: out.F(helper.GetAsFloat()); break;
    }
    const bool calcOnLoad = model_.Workbook().CalcPr.fullCalcOnLoad;
    // Bit 0 asks for calculation every time and bit 1 for calculation on load. The last word
    // counts the tokens alone, without the extra data behind them.
    out.W(static_cast<std::uint16_t>((helper.AlwaysCalc ? 1 : 0) | (calcOnLoad ? 2 : 0))).D(0).W(static_cast<std::uint16_t>(cce));
    data.insert(data.end(), tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(cce));
    if (helper.FormulaType != xcftArray) data.insert(data.end(), tokens.begin() + static_cast<std::ptrdiff_t>(cce), tokens.end());
    Record(0x0006, data);
    if (helper.FormulaType == xcftArray) {
        // The expression and its extra data go to ARRAY; the cell points at it.
        std::vector<std::uint8_t> expression;
        const std::size_t expressionCce = BiffTokens(helper, expression);
        const auto& area = helper.RefArea;
        // ARRAY follows the anchor's FORMULA record directly. A head of 14 bytes gives the area
        // and the token count, and then come the tokens with their extra data.
        TOut array(data);
        array.W(static_cast<std::uint16_t>(area.Row1)).W(static_cast<std::uint16_t>(area.Row2))
            .B(static_cast<std::uint8_t>(area.Col1)).B(static_cast<std::uint8_t>(area.Col2))
            .W(0).D(0).W(static_cast<std::uint16_t>(expressionCce));
        data.insert(data.end(), expression.begin(), expression.end());
        Record(0x0221, data);
    }
    if (text.empty()) return;
    // STRING: the text result, going on in CONTINUE records, each with its option byte.
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    // In a CONTINUE record one byte goes to the option flag, and the rest is counted in whole
    // characters so that a 16-bit one is not split.
    const std::size_t perRecord = wide ? (BIFF_MAX_RECORD_DATA - 1) / 2 : BIFF_MAX_RECORD_DATA - 1;
    const auto put = [&](std::size_t from, std::size_t n) {
        for (std::size_t i = from; i < from + n; ++i) {
            data.push_back(static_cast<std::uint8_t>(text[i]));
            if (wide) data.push_back(static_cast<std::uint8_t>(text[i] >> 8));
        }
    };
    // The first record has three bytes less for text, for the character count and the flag. The
    // count covers the whole text, not just this record's part.
    std::size_t at = std::min(text.size(), static_cast<std::size_t>((BIFF_MAX_RECORD_DATA - 3) / (wide ? 2 : 1)));
    TOut(data).W(static_cast<std::uint16_t>(text.size())).B(wide ? 1 : 0);
    put(0, at);
    Record(0x0207, data);
    while (at < text.size()) {
        const std::size_t n = std::min(perRecord, text.size() - at);
        TOut(data).B(wide ? 1 : 0);
        put(at, n);
        Record(BIFFRECID_CONTINUE, data);
        at += n;
    }
}

// ---- the Excel 5.0 variant ("Book" stream) ----

namespace {

// Records of BIFF8 alone (or of its layout), left out of an Excel 5.0 file.
bool Biff8Only(std::uint16_t id) {
    // True means that the record is left out. Every id from 0x0800 up counts, which includes BOF
    // and the place marks from 0x8001, so callers must handle those they want before asking.
    switch (id) {
        case 0x013D: case 0x0161: case 0x01AF: case 0x01BC: case 0x01B7: case 0x01C1: case 0x00E1: case 0x00E2:
        case 0x00C1: case 0x0160: case 0x01C0: case 0x00EB: case 0x00EC: case 0x00ED: case 0x01B0: case 0x01B1:
        case 0x01B2: case 0x01BE: case 0x01B8: case 0x00E5: case 0x01AE: case 0x0017: case 0x0018: case 0x0023:
        case 0x00FC: case 0x00FF: case 0x01BA: case 0x005C: case 0x0012: case 0x0013: case 0x0063: case 0x00DD:
        case 0x009D: case 0x009E: case 0x009B: case 0x005D: case 0x001C:
            return true;
        default: return id >= 0x0800;
    }
}

// The fixed style block: formats 5-8 and 41-44 of the Excel 5.0 defaults.
const std::pair<std::uint16_t, const char*> Formats5[8] = {
    {5, "#,##0\\ \"kr\";\\-#,##0\\ \"kr\""},
    {6, "#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\""},
    {7, "#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\""},
    {8, "#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\""},
    {42, "_-* #,##0\\ \"kr\"_-;\\-* #,##0\\ \"kr\"_-;_-* \"-\"\\ \"kr\"_-;_-@_-"},
    {41, "_-* #,##0\\ _k_r_-;\\-* #,##0\\ _k_r_-;_-* \"-\"\\ _k_r_-;_-@_-"},
    {44, "_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"??\\ \"kr\"_-;_-@_-"},
    {43, "_-* #,##0.00\\ _k_r_-;\\-* #,##0.00\\ _k_r_-;_-* \"-\"??\\ _k_r_-;_-@_-"}};

}  // namespace

std::string TBIFFWriter::Ansi(std::string_view text, std::size_t limit) {
    // The text is encoded first and cut afterwards, because the limit counts bytes in the file.
    // The code page has been chosen in WriteToStream by then.
    std::string bytes = codePage_.Encode(text, charsReplaced_);
    // Single-byte code pages only: a byte is a character.
    if (bytes.size() > limit) {
        bytes.resize(limit);
        ++textsCut_;
    }
    return bytes;
}

void TBIFFWriter::Label5(std::vector<std::uint8_t>& data, std::string_view text) {
    // data holds row, column and XF; LABEL goes on with the count and the 8-bit characters.
    const std::string bytes = Ansi(text, 255);
    // Keeps row, column and XF and drops whatever the buffer held behind them. The length is at
    // most 255 but is stored as a word.
    data.resize(6);
    data.push_back(static_cast<std::uint8_t>(bytes.size()));
    data.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    data.insert(data.end(), bytes.begin(), bytes.end());
    Record(0x0204, data);
}

void TBIFFWriter::FormulaValue5(std::vector<std::uint8_t>& data) {
    // Excel 5.0 tokens are not written: the cell keeps the value it shows.
    TXLSCellMMU& cells = *sheet_->Cells;
    // As in WriteFormula, the helper has to be loaded for the current cell before it is read.
    cells.LoadIteratedFormula();
    const TXLSFormulaHelper& helper = cells.FormulaHelper();
    if (helper.FormulaType == xcftDataTable || helper.FormulaType == xcftDataTableChild) {
        ++dataTableCells_;
        return;
    }
    // Counted after the data table exit, so those cells appear in their own warning and not in
    // this one.
    ++formulasAsValues_;
    std::vector<std::uint8_t> value;
    switch (helper.CellType) {
        // A text result becomes an ordinary LABEL record, which Label5 writes itself.
        case xctStringFormula: Label5(data, helper.StringResult); return;
        case xctBooleanFormula: TOut(value).B(helper.GetAsBoolean() ? 1 : 0).B(0); break;
        case xctErrorFormula: TOut(value).B(ErrorByte(helper.GetAsError())).B(1); break;
        default: TOut(value).F(helper.GetAsFloat()); break;
    }
    data.resize(6);
    data.insert(data.end(), value.begin(), value.end());
    // Eight bytes of value mean a number; two mean a boolean or an error with its kind byte.
    Record(value.size() == 8 ? 0x0203 : 0x0205, data);
}

// Returns true when the record is settled, be it written or left out on purpose, and false when
// the BIFF8 code should handle it.
bool TBIFFWriter::WriteGlobalRecord5(const TBIFFRecord& record) {
    std::vector<std::uint8_t> data;
    switch (record.Id) {
        case IdBOF:
            // Version 0x0500 and substream kind 0x0005, the globals, in eight bytes.
            TOut(data).W(0x0500).W(0x0005).W(0x0DBB).W(0x07CE);
            Record(IdBOF, data);
            return true;
        case 0x0042: stream_.WriteWordRecord(0x0042, static_cast<std::uint16_t>(codePage_.GetCodePage())); return true;
        case 0x8001: WriteStyles5(); return true;
        case 0x8002:
            // Every entry is a worksheet here, since no charts were listed, so the index can be
            // used for both sheet lists. The name has a length byte and no flag byte, as its
            // characters are 8-bit.
            for (TBoundsheetData& entry : boundsheets_) {
                const TSheet* sheet = manager_.Sheets.GetSheet(entry.index);
                const std::string name = Ansi(model_.Worksheets().GetItems(entry.index)->Name, 31);
                entry.position = stream_.Position() + 4;
                TOut out(data);
                out.D(0).B(static_cast<std::uint8_t>(sheet->Hidden)).B(0).B(static_cast<std::uint8_t>(name.size()));
                data.insert(data.end(), name.begin(), name.end());
                Record(BIFFRECID_BOUNDSHEET, data);
            }
            return true;
        case 0x8003:
            // Defined names are not written in this format; the warning gives their number.
            if (model_.Workbook().DefinedNames->Count() > 0) {
                Cut(std::to_string(model_.Workbook().DefinedNames->Count()) + " defined names in an Excel 5.0 file");
            }
            return true;
        case 0x8004:
        // There is no shared string table here: each text stands in its own cell record.
        case 0x8005: return true;
        default:
            // The model's own records are handled as in BIFF8; kept BIFF8 records are left out.
            return Biff8Only(record.Id);
    }
}

void TBIFFWriter::WriteStyles5() {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 4; ++i) {
        // Four equal fonts of 200 twentieths, 10 points. The name follows its length byte without
        // the flag byte that BIFF8 has.
        TOut(data).W(200).W(0).W(0x7FFF).W(400).W(0).B(0).B(0).B(0).B(0).B(5);
        for (const char c : std::string_view("Arial")) data.push_back(static_cast<std::uint8_t>(c));
        Record(0x0031, data);
    }
    for (const auto& [id, text] : Formats5) {
        const std::string_view format(text);
        // The length is a byte in this format and a word in BIFF8.
        TOut(data).W(id).B(static_cast<std::uint8_t>(format.size()));
        data.insert(data.end(), format.begin(), format.end());
        Record(0x041E, data);
    }
    // 15 style formats, the default cell format, those of the five built-in styles.
    const std::uint16_t styleFormats[5] = {43, 41, 44, 42, 9};
    // The 21 records are fixed because Xf sends every index above 20 to number 15, the one cell
    // format among them.
    for (int i = 0; i < 21; ++i) {
        const bool cell = i == 15;
        // Font 1 goes to formats 1, 2 and 16 to 20, font 2 to formats 3 and 4, and font 0 to the
        // others.
        const std::uint16_t font = (i >= 1 && i <= 2) || i >= 16 ? 1 : (i >= 3 && i <= 4) ? 2 : 0;
        // Formats 16 to 20 take their number formats from the list above, 43 for format 16 through
        // 9 for format 20. The FixedStyles table points at these positions, so the two have to
        // stay in step. A record takes 16 bytes here, against 20 in BIFF8.
        TOut(data)
            .W(font)
            .W(i >= 16 ? styleFormats[i - 16] : 0)
            .W(cell ? 0x0001 : 0xFFF5)
            .B(0x20)
            .B(cell ? 0x00 : i == 0 || i >= 16 ? 0xF8 : 0xF4)
            .D(0x000020C0)
            .D(0);
        Record(0x00E0, data);
    }
    for (const auto& style : FixedStyles) {
        TOut(data).W(style[0]).B(static_cast<std::uint8_t>(style[1])).B(0xFF);
        Record(0x0293, data);
    }
    const TXssPalette& palette = model_.StyleSheet().Palette;
    TOut out(data);
    // Unlike WritePalette, this writes all 56 colours even when they equal the defaults.
    out.W(56);
    for (std::size_t i = 8; i < 64; ++i) out.D(palette[i] & 0x00FFFFFF);
    Record(0x0092, data);
}

// Follows the rule of WriteGlobalRecord5: true ends the handling of the record, false passes it to
// the BIFF8 code in WriteSheet.
bool TBIFFWriter::WriteSheetRecord5(const TBIFFRecord& record) {
    std::vector<std::uint8_t> data;
    switch (record.Id) {
        case IdBOF:
            // Kind 0x0010 is a worksheet.
            TOut(data).W(0x0500).W(0x0010).W(0x0DBB).W(0x07CE);
            Record(IdBOF, data);
            return true;
        case 0x023E: {
            Window2(data);
            // Keeps the flags, the two zero words and the colour, and drops the zoom fields.
            data.resize(10);
            Record(0x023E, data);
            return true;
        }
        case 0x0200: {
            TXLSCellMMU& cells = *sheet_->Cells;
            cells.CalcDimension();
            const TXLSCellAreaRec& area = cells.Dimension();
            if (area.Row1 < 0 || area.Col1 < 0) {
                TOut(data).W(0).W(0).W(0).W(0).W(0);
            } else {
                // Row ends are words in this format, and 65536 would wrap to 0, so the end is
                // limited to 65535 after adding 1. The record has ten bytes.
                TOut(data)
                    .W(static_cast<std::uint16_t>(std::min(area.Row1, 65535)))
                    .W(static_cast<std::uint16_t>(std::min(area.Row2 + 1, 65535)))
                    .W(static_cast<std::uint16_t>(std::min(area.Col1, 255)))
                    .W(static_cast<std::uint16_t>(std::min(area.Col2, 255) + 1))
                    .W(0);
            }
            Record(0x0200, data);
            return true;
        }
        case 0x8101:
            for (const auto& [id, breaks] : {std::pair<std::uint16_t, const TXssPageBreaks*>{0x001B, &sheet_->RowBreaks},
                                             {0x001A, &sheet_->ColBreaks}}) {
                if (breaks->Count() == 0) continue;
                // 1000 breaks of two bytes and the count make 2002 bytes, within the limit of
                // 2080.
                const int32_t count = std::min(breaks->Count(), 1000);
                if (count < breaks->Count()) Cut(SheetText() + ", page breaks to 1000");
                TOut out(data);
                out.W(static_cast<std::uint16_t>(count));
                for (int32_t i = 0; i < count; ++i) out.W(static_cast<std::uint16_t>(breaks->GetItems(i)->id));
                Record(id, data);
            }
            return true;
        case 0x8102:
            for (const auto& [id, text] : {std::pair<std::uint16_t, const std::string*>{0x0014, &sheet_->HeaderFooter.oddHeader},
                                           {0x0015, &sheet_->HeaderFooter.oddFooter}}) {
                data.clear();
                if (!text->empty()) {
                    const std::string bytes = Ansi(*text, 255);
                    // A length byte and 8-bit characters; the cut to 255 makes the length fit. An
                    // empty text leaves the record without data.
                    data.push_back(static_cast<std::uint8_t>(bytes.size()));
                    data.insert(data.end(), bytes.begin(), bytes.end());
                }
                Record(id, data);
            }
            return true;
        case 0x0055:
            if (sheet_->SheetFormatPr.defaultColWidth > 0) {
                stream_.WriteWordRecord(0x0055, static_cast<std::uint16_t>(
                                                    std::min(sheet_->SheetFormatPr.defaultColWidth + 0.5, 65535.0)));
            }
            return true;
        case 0x8105:
            // The extra records kept from reading are not added here, unlike in the BIFF8 branch.
            WriteRows();
            WriteCells();
            return true;
        case 0x8106:
            // Of the group after the cells, this format gets the pane and the selections.
            // Drawings, merged cells, conditional formats, hyperlinks and validations are left
            // out.
            WritePane();
            WriteSelections();
            return true;
        default: return Biff8Only(record.Id);
    }
}

}  // namespace qm
