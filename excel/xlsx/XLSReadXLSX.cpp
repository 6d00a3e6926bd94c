/*
 * Reads an XLSX package into the workbook model: styles, shared strings and the workbook part
 * first, then the sheets, whose cells refer to what those parts filled. The parser raises events
 * for finished cells, rows, columns and merged areas, and the handlers here convert them at once.
 * Sheets are read one at a time through shared state (current sheet, row position, shared formula
 * masters, array areas) that is reset before a sheet's stream opens. Cells are stored in the
 * model, fired as read events, or handed to the sink of ReadCells. Damaged input mostly becomes a
 * numbered warning and a fallback value.
 */
#include "excel/xlsx/XLSReadXLSX.h"

#include <charconv>
#include <functional>
#include <cmath>
#include <thread>

#include "excel/model/XLSFormula.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/XLSModelCopy.h"
#include "excel/xlsx/XLSReadXLSXScan.h"
#include "excel/xlsx/XLSReadXLSXText.h"
#include "excel/xlsx/package/XLSBookZIP.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"
#include "foundation/UDateTime.h"
#include "foundation/UMathUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

using namespace qm::xlsx;
using namespace qm::XssUtils;

namespace {

// Kinds of the warnings given once per sheet.
enum : int {
    // The values serve twice, as bit positions in warned_ and as indexes into the code table of
    // WarnOnce, so a new kind needs an entry at the same place in that table.
    wkStyle = 0,
    wkPosition = 1,
    wkNumber = 2,
    wkSharedFormula = 3,
    wkRow = 4,
    wkPalette = 5,
    wkUncalculated = 6
};

// Warning numbers of the reader's own recoveries.
constexpr int32_t kWarnStyle = 6101;
constexpr int32_t kWarnShared = 6103;
constexpr int32_t kWarnPosition = 6104;
constexpr int32_t kWarnNumber = 6105;
constexpr int32_t kWarnRunFont = 6106;
constexpr int32_t kWarnUncalculated = 6110;

// "B12": up to three capitals and a row without leading zeros, the form every writer uses; false
// for anything else, which the general parse takes.
bool PlainRef(std::string_view text, int32_t& col, int32_t& row, bool& valid) {
    std::size_t i = 0;
    int32_t c = 0;
    // Up to four letters are taken so that a fourth shows up as i == 4 and is refused below.
    // Letters count from 1: "AA" gives 1 * 26 + 1 = 27, which is column 26 from zero.
    for (; i < text.size() && i < 4 && text[i] >= 'A' && text[i] <= 'Z'; ++i) c = c * 26 + (text[i] - 'A' + 1);
    // Seven digits at most keep r below ten million, so the sum in the loop cannot overflow.
    if (i == 0 || i > 3 || i == text.size() || text[i] < '1' || text[i] > '9' || text.size() - i > 7) return false;
    int32_t r = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        r = r * 10 + (text[i] - '0');
    }
    col = c - 1;
    row = r - 1;
    // A well-formed reference outside the sheet still returns true, with valid false: the caller
    // then counts it as outside and does not try the general parse again.
    valid = col <= XLS_MAXCOL && row <= XLS_MAXROW;
    return true;
}

// A large part inflates on a second thread while it is parsed; nothing else reads the archive
// until its stream is gone.
void ReadAhead(TStream& part) {
    // A stream of another kind is left alone and is simply read as the parser asks for it.
    if (auto* member = dynamic_cast<TXLSOwnerStream*>(&part)) member->ReadAhead();
}

// "true", "1" and "t" in any case; anything else is false.
bool XmlStrToBoolLoose(std::string_view text) {
    if (text.size() == 1) return text[0] == '1' || text[0] == 't' || text[0] == 'T';
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "TRUE" and "True" match as
    // well.
    return text.size() == 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' && (text[2] | 0x20) == 'u' &&
           (text[3] | 0x20) == 'e';
}

// The whole text must be a number: "12a" and an empty text give false. The value may have been
// changed even then, so callers must look at the result first.
bool ParseInt(std::string_view text, int32_t& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Takes exactly count digits off the front of text. On failure text keeps its characters, but
// value may already hold a part of the number.
bool ReadDigits(std::string_view& text, int count, int& value) {
    if (static_cast<int>(text.size()) < count) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    text.remove_prefix(static_cast<std::size_t>(count));
    return true;
}

// Removes c only when it stands first, so an optional separator can be skipped by ignoring the
// result.
bool Eat(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of "_xHHHH_" at pos, or -1.
int32_t EscapeAt(std::string_view text, std::size_t pos) {
    // The length is tested first, since the other tests read up to pos + 6. "_x000D_" gives 13; a
    // text that ends inside the pattern is no escape.
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return -1;
    int32_t unit = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

}  // namespace

// ---- TXLSSharedFormulaList ----

void TXLSSharedFormulaList::Add(int32_t si, int32_t masterRow, int32_t masterCol, int32_t col1, int32_t row1,
                                int32_t col2, int32_t row2, const std::uint8_t* ptgs, int32_t size) {
    // A second master with the same si takes the place of the first, so the children that follow
    // it in the sheet use the later formula.
    TXLSSharedFormula& master = items_[si];
    master.MasterRow = masterRow;
    master.MasterCol = masterCol;
    master.Col1 = col1;
    master.Row1 = row1;
    master.Col2 = col2;
    master.Row2 = row2;
    master.Ptgs.assign(ptgs, ptgs + size);
}

// The pointer leads into items_ and is good only until the list is cleared for the next sheet;
// null means that no master with this si has been read.
const TXLSSharedFormula* TXLSSharedFormulaList::Find(int32_t si) const {
    const auto it = items_.find(si);
    return it == items_.end() ? nullptr : &it->second;
}

// ---- TXLSReadXLSX ----

TXLSReadXLSX::TXLSReadXLSX(TXssManager& manager, TXLSFormulaHandler& formulas)
    : manager_(manager), formulas_(formulas), errors_(*manager.Errors) {}

TXLSReadXLSX::~TXLSReadXLSX() = default;

// Accepts a date, a time, or a date followed by a time, with spaces around it. "2024-03-01T12:00"
// gives the serial of the day plus 0.5, and "12:00" alone gives 0.5. False means that the text has
// another form or names a date or time that does not exist.
bool TXLSReadXLSX::ISO8601ToSerial(std::string_view text, bool date1904, double& serial) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double date = 0;
    bool any = false, hasDate = false;
    int y = 0, m = 0, d = 0;
    std::string_view rest = text;
    if (ReadDigits(rest, 4, y) && Eat(rest, '-') && ReadDigits(rest, 2, m) && Eat(rest, '-') &&
        ReadDigits(rest, 2, d)) {
        if (!TryEncodeDate(y, m, d, date)) return false;
        any = hasDate = true;
        if (!rest.empty() && !Eat(rest, 'T') && !Eat(rest, ' ')) return false;
    } else {
        // The failed attempt at a date may have eaten leading digits, as the "12" and "30" of a
        // longer run of digits, so the time is read from the untouched text.
        rest = text;
        Eat(rest, 'T');
    }
    double time = 0;
    if (!rest.empty()) {
        int h = 0, n = 0, s = 0, ms = 0;
        if (!ReadDigits(rest, 2, h) || !Eat(rest, ':') || !ReadDigits(rest, 2, n)) return false;
        // Seconds may be left out, but a second colon must be followed by two digits.
        if (Eat(rest, ':') && !ReadDigits(rest, 2, s)) return false;
        if (Eat(rest, '.') || Eat(rest, ',')) {
            int digits = 0;
            while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
                // Digits after the third are read past and cut, not rounded. Shorter fractions are
                // filled up below: ".5" gives 5 after one digit and then 500 milliseconds.
                if (digits < 3) ms = ms * 10 + (rest.front() - '0');
                ++digits;
                rest.remove_prefix(1);
            }
            if (digits == 0) return false;
            for (; digits < 3; ++digits) ms *= 10;
        }
        // A zone is dropped: spreadsheet times carry none.
        if (Eat(rest, 'Z')) {
        } else if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
            rest.remove_prefix(1);
            int zh = 0, zm = 0;
            if (!ReadDigits(rest, 2, zh)) return false;
            Eat(rest, ':');
            ReadDigits(rest, 2, zm);
        }
        if (!rest.empty()) return false;
        // 24:00 is the end of the day and counts as one whole day, so together with a date it
        // gives midnight of the next day.
        if (h == 24 && n == 0 && s == 0 && ms == 0) {
            time = 1;
        } else if (!TryEncodeTime(h, n, s, ms, time)) {
            return false;
        }
        any = true;
    }
    // An empty text, or a lone "T", passes both branches above without setting any and is refused
    // here.
    if (!any) return false;
    // A plain time stays a fraction of a day in either system.
    if (!hasDate) {
        serial = time;
        return true;
    }
    return DateTimeToSerial(date + time, date1904, serial);
}

// Turns "_xHHHH_" escapes into UTF-8: "a_x000A_b" becomes a, a line feed and b. Text that only
// resembles an escape is copied byte by byte. Decoding moves forward only, so what an escape
// yields is not decoded a second time.
std::string TXLSReadXLSX::DecodeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const int32_t unit = text[i] == '_' ? EscapeAt(text, i) : -1;
        if (unit < 0) {
            out += text[i++];
            continue;
        }
        char32_t code = static_cast<char32_t>(unit);
        std::size_t used = 7;
        // A character beyond U+FFFF is held as two escapes in a row, which take 14 bytes of the
        // text. A half without its partner becomes U+FFFD, because a lone surrogate has no valid
        // UTF-8 form; just its own 7 bytes are used, and what follows is decoded on its own.
        if (UUtf8::IsHighSurrogate(code)) {
            const int32_t low = EscapeAt(text, i + 7);
            if (low >= 0 && UUtf8::IsLowSurrogate(static_cast<char32_t>(low))) {
                code = UUtf8::JoinSurrogates(code, static_cast<char32_t>(low));
                used = 14;
            } else {
                code = 0xFFFD;
            }
        } else if (UUtf8::IsLowSurrogate(code)) {
            code = 0xFFFD;
        }
        UUtf8::Append(out, code);
        i += used;
    }
    return out;
}

// A quiet pass repeats a sheet that an earlier pass has reported on, so its parse errors are not
// given again.
void TXLSReadXLSX::HandleParseError(const std::string& text) {
    if (!quiet_) errors_.Warning(text, 2001);
}

// Cells outside the sheet are counted, not reported one by one, because a damaged sheet can hold
// very many; the first one's description is kept for the single warning of ReportOutside.
void TXLSReadXLSX::Outside(const std::string& what) {
    if (outside_++ == 0) firstOutside_ = what;
}

// Must run while sheet_ is still set, since the warning names the sheet. The count and the text
// are cleared even when nothing was reported, so that they cannot reach the next sheet's warning.
void TXLSReadXLSX::ReportOutside() {
    if (outside_ > 0 && !quiet_ && sheet_) {
        errors_.Warning(std::to_string(outside_) + (outside_ == 1 ? " cell of sheet \"" : " cells of sheet \"") +
                            sheet_->Name + "\", the first " + firstOutside_,
                        kWarnPosition);
    }
    outside_ = 0;
    firstOutside_.clear();
}

// Gives the first warning of a kind and drops the later ones until warned_ is reset for the next
// sheet. A quiet ReadCells sets all the bits beforehand, which silences every kind here.
void TXLSReadXLSX::WarnOnce(int kind, const std::string& text) {
    const unsigned bit = 1u << kind;
    if (warned_ & bit) return;
    warned_ |= bit;
    static constexpr int32_t codes[] = {kWarnStyle,    kWarnPosition, kWarnNumber,      kWarnShared,
                                        kWarnPosition, kWarnStyle,    kWarnUncalculated};
    errors_.Warning(text, codes[kind]);
}

template <typename TList>
auto TXLSReadXLSX::StyleItem(TList& list, int32_t index, const char* what) -> decltype(list.GetItems(0)) {
    // An index that the list lacks, or that leads to an empty place, is reported and replaced by
    // item 0. The result is null when the list is empty or its item 0 is, so callers that use the
    // item must test it.
    if (index >= 0 && index < list.Count()) {
        if (auto* item = list.GetItems(index)) return item;
    }
    errors_.Warning(std::string(what) + " " + std::to_string(index), kWarnStyle);
    return list.Count() > 0 ? list.GetItems(0) : nullptr;
}

// The order matters: fonts of rich text runs are looked up among the style sheet's fonts, so
// styles come before shared strings, and the workbook part sets date1904_, which has to be known
// before a date cell is converted.
void TXLSReadXLSX::ReadWorkbookParts(TStream& stream) {
    manager_.FileData().BeginRead(stream);
    ReadStyles();
    ReadSharedStrings();
    ReadWorkbook();
}

void TXLSReadXLSX::LoadFromStream(TStream& stream) {
    ReadWorkbookParts(stream);
    ReadSheets();
    TXssFileData& data = manager_.FileData();
    // What is kept here is what DropObjectsOfLostParts searches next, so the two calls must stay
    // in this order, and the package may be closed only after both.
    data.SaveUnreadParts([this](const std::string& part, const std::string& reason) { LeavePartOut(part, reason); });
    DropObjectsOfLostParts();
    data.Package().Close();
}

void TXLSReadXLSX::DropObjectsOfLostParts() {
    // An object whose part was left out (or is missing) would name a relationship that the
    // written sheet lacks, which spreadsheet programs take for a damaged file.
    TXssFileData& data = manager_.FileData();
    TXssDataWorksheets& sheets = manager_.Worksheets();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TXssDataWorksheet& sheet = *sheets.GetItems(i);
        // The saved parts are found by the sheet's index. Without an entry for the sheet, kept is
        // null and each object that names a relationship counts as lost.
        const TXLSSavedFileDataSheet* kept = i < data.SheetCount() ? data.SheetParts(i) : nullptr;
        const auto lost = [kept](const std::string& id) {
            // An object without a relationship id refers to no part, so it cannot lose one and
            // stays.
            if (id.empty()) return false;
            if (!kept) return true;
            for (const TXLSSavedFileDataList* list : {&kept->Others, &kept->Tables})
                for (int32_t k = 0; k < list->Count(); ++k)
                    if (list->GetItems(k)->Id == id) return false;
            return true;
        };
        // The loops run from the end because deleting an item moves the later ones down; going
        // forward would skip the item after each deleted one.
        for (int32_t k = sheet.OleObjects.Count() - 1; k >= 0; --k)
            if (lost(sheet.OleObjects.GetItems(k)->rId)) sheet.OleObjects.Delete(k);
        for (int32_t k = sheet.Controls.Count() - 1; k >= 0; --k)
            if (lost(sheet.Controls.GetItems(k)->rId)) sheet.Controls.Delete(k);
        for (int32_t k = sheet.CustomProperties.Count() - 1; k >= 0; --k)
            if (lost(sheet.CustomProperties.GetItems(k)->rId)) sheet.CustomProperties.Delete(k);
    }
}

// Prepares the workbook for ReadCells without parsing the sheets: styles, strings and names are
// read and the sheets are listed with their kinds. The package stays open, since ReadCells opens
// the sheets' parts from it later.
void TXLSReadXLSX::OpenHead(TStream& stream) {
    ReadWorkbookParts(stream);
    TXssFileData& data = manager_.FileData();
    ListSheets();
    TXssDataWorksheets& sheets = manager_.Worksheets();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TXssDataWorksheet* sheet = sheets.GetItems(i);
        sheet->IsChartSheet = data.Package().IsChartsheet(sheet->RelId);
    }
    // ListSheets has copied name, state and relationship id into the worksheets, so the list from
    // the workbook part has served its purpose.
    manager_.Workbook().Sheets.Clear();
}

// Passes the cells of one sheet to sink and leaves the grid alone. An index out of range or a
// chart sheet returns without a call to sink. The state shared by the handlers is reset here, so
// sheets can be read in whatever order and more than once.
void TXLSReadXLSX::ReadCells(int32_t sheetIndex, bool quiet, const TCellSink& sink, bool aside) {
    TXssDataWorksheets& sheets = manager_.Worksheets();
    if (sheetIndex < 0 || sheetIndex >= sheets.Count() || sheets.GetItems(sheetIndex)->IsChartSheet) return;
    sheet_ = sheets.GetItems(sheetIndex);
    sharedFormulas_.Clear();
    formulaAreas_.clear();
    // The once-only warnings were given by the first pass over the sheet.
    warned_ = quiet ? ~0u : 0u;
    quiet_ = quiet;
    inRow_ = false;
    curRow_ = -1;
    lastRow_ = -1;
    nextCol_ = 0;
    // Just the address is kept, so the sink must live as long as this call; the reset object takes
    // the address away again at the end.
    sink_ = &sink;
    TOPC_XLSX& package = manager_.FileData().Package();
    std::unique_ptr<TStream> stream = package.OpenWorksheet(sheet_->RelId);
    TXGDDocXLSX doc;
    // Its destructor runs on an exception too. Being declared after doc and stream, the reset
    // object is destroyed before them, so doc_ and rowElement_ are null before the document that
    // they point into goes away.
    struct TReset {
        TXLSReadXLSX& r;
        TOPC_XLSX& package;
        std::unique_ptr<TStream>& stream;
        ~TReset() {
            // The member's read-ahead thread ends with its stream, before the part is closed.
            stream.reset();
            package.CloseSheet();
            r.doc_ = nullptr;
            r.rowElement_ = nullptr;
            r.sink_ = nullptr;
            r.sheet_ = nullptr;
            r.quiet_ = false;
        }
    } reset{*this, package, stream};
    ReadAhead(*stream);
    doc_ = &doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    TCT_Worksheet& ws = doc.GetWorksheet();
    rowElement_ = &ws.sheetData.row;
    doc.OnReadCol = [](TCT_Col&) {};
    ws.sheetData.OnReadRow = [this](TCT_Row& r) {
        // A row without cells has not been started yet, because the first cell is what normally
        // does it. Starting it here lets its number count for later rows that have none.
        if (!inRow_) StartRow();
        inRow_ = false;
        lastRow_ = curRow_;
        r.Clear();
    };
    ws.sheetData.row.OnReadCell = [this](TCT_Cell& c) { HandleCellEvent(c); };
    // The rows are read by the scanner, which fills the same objects and runs the same events.
    TXLSCellScanner scanner(doc);
    // A false result sends the cell on through the element objects and HandleCellEvent, which
    // deals with the less common forms.
    scanner.OnPlainCell = [this](const TXLSPlainCell& cell) { return TakePlainCell(cell); };
    // A long sheet's rows are filled on a thread of their own while the next are scanned.
    if (aside && std::thread::hardware_concurrency() > 1) scanner.FillAsideFrom = TXLSCellScanner::DefaultFillAsideFrom;
    outside_ = 0;
    try {
        doc.LoadFromStream(*stream);
    } catch (...) {
        // Finish also runs on the failing path, before the exception unwinds the document and the
        // state that the row handlers use.
        scanner.Finish();
        throw;
    }
    scanner.Finish();
    // Stands before the end of the scope, where sheet_ is cleared, because the warning needs the
    // sheet's name.
    ReportOutside();
}

// ---- styles ----

void TXLSReadXLSX::ConvertColor(const TCT_Color& source, TXssColor& target) const {
    const TXssPalette& palette = manager_.StyleSheet().Palette;
    // The kinds are tried in a fixed order: automatic, theme, RGB when indexed is negative, else
    // indexed. An element that carries several of them follows the first that applies.
    if (source.auto_) {
        MakeXssColorAuto(target, 0);
    } else if (source.theme >= 0) {
        // A theme number past the last known slot is brought down to cscExtList, so the cast stays
        // within the enumeration.
        const int32_t slot = source.theme > cscExtList ? cscExtList : source.theme;
        MakeXssColorTheme(target, static_cast<TXssClrSchemeColor>(slot), source.tint);
    } else if (source.indexed < 0) {
        MakeXssColorRGB(target, static_cast<std::uint32_t>(source.rgb));
    } else {
        MakeXssColorIndexed(target, source.indexed, palette);
    }
    // The tint is set for all kinds of colour, and before Resolved is computed, because
    // XssColorToRGB is given the target itself.
    target.Tint = source.tint;
    target.Resolved = XssColorToRGB(target, palette);
}

namespace {

// A font element and a text run's properties: the colour, resolved through the palette, beside
// the generated copy of the rest.
template <typename TSource>
void CopyFont(const TSource& source, TXssFont& target, const std::function<void(const TCT_Color&, TXssColor&)>& convertColor) {
    TXssColor color;
    // A font without a colour element gets the automatic colour, unlike fills and borders, where a
    // missing colour is kept as absent.
    if (source.color.WasRead()) {
        convertColor(source.color, color);
    } else {
        MakeXssColorAuto(color, 0);
    }
    target.SetColor(color);
    ToModel(source, target);
}

}  // namespace

void TXLSReadXLSX::ConvertFont(const TCT_Font& source, TXssFont& target) {
    CopyFont(source, target, [this](const TCT_Color& c, TXssColor& t) { ConvertColor(c, t); });
}

// Finds or adds the run's font in the style sheet and returns the object that the style sheet
// uses, since the local font ends with this call.
TXssFont* TXLSReadXLSX::ConvertRunFont(const TCT_RPrElt& source) {
    TXssDataStyleSheet& styles = manager_.StyleSheet();
    TXssFont font;
    CopyFont(source, font, [this](const TCT_Color& c, TXssColor& t) { ConvertColor(c, t); });
    // A run font that the styles part lacks joins the style sheet: decoration must not make
    // the text unreadable.
    if (!styles.Fonts.Find(font)) {
        auto added = std::make_unique<TXssFont>(&styles.Fonts);
        added->Assign(font);
        styles.Fonts.AddFont(std::move(added));
        // The bit is tested by hand because WarnOnce would give the wkPalette kind another warning
        // number. Only the first font added is named, however many follow.
        if (!(warned_ & (1u << wkPalette))) {
            warned_ |= 1u << wkPalette;
            errors_.Warning(font.GetName(), kWarnRunFont);
        }
    }
    return styles.XFEditor->UseFont(font);
}

namespace {

// A fill's or a border's colour that the file leaves out: neither automatic nor white, and
// written back as no colour.
TXssColor AbsentColor() {
    TXssColor color;
    color.ColorType = xcctUnassigned;
    return color;
}

}  // namespace

void TXLSReadXLSX::ConvertFill(const TCT_Fill& source, TXssFill& target) {
    // A pattern wins when a fill holds both kinds. A fill with neither leaves the target as it
    // came, cleared or newly added by ReadStyleList.
    if (source.patternFill.WasRead()) {
        ToModel(source.patternFill, target);
        TXssColor fg = AbsentColor(), bg = AbsentColor();
        if (source.patternFill.fgColor.WasRead()) ConvertColor(source.patternFill.fgColor, fg);
        if (source.patternFill.bgColor.WasRead()) ConvertColor(source.patternFill.bgColor, bg);
        target.SetFgColor(fg);
        target.SetBgColor(bg);
    } else if (source.gradientFill.WasRead()) {
        const TCT_GradientFill& g = source.gradientFill;
        target.SetIsGradient(true);
        TXssGradientFill& gradient = *target.GetGradient();
        for (int32_t i = 0; i < g.stop.Count(); ++i) {
            const TCT_GradientStop& stop = *g.stop.GetItems(i);
            TXssColor c;
            ConvertColor(stop.color, c);
            // The stop is added at 0 with its converted colour, and ToModel then copies the
            // element's own fields onto it.
            ToModel(stop, *gradient.GetStops().AddStop(c, 0));
        }
        ToModel(g, gradient);
    }
}

void TXLSReadXLSX::ConvertBorder(const TCT_Border& source, TXssBorder& target) {
    ToModel(source, target);
    const std::pair<const TCT_BorderPr*, TXssBorderPr*> edges[] = {
        {&source.left, &target.Left},         {&source.right, &target.Right},
        {&source.top, &target.Top},           {&source.bottom, &target.Bottom},
        {&source.diagonal, &target.Diagonal}, {&source.vertical, &target.Vertical},
        {&source.horizontal, &target.Horizontal}};
    for (const auto& [from, to] : edges) {
        // The colour starts as absent on each edge, so an edge whose colour was not read is
        // written back without one.
        to->Color = AbsentColor();
        if (from->color.WasRead()) ConvertColor(from->color, to->Color);
        ToModel(*from, *to);
    }
}

namespace {

// Element i of a file's list onto the model list: the defaults are overwritten, the rest added.
template <typename TModelList, typename TFileList, typename TConvert>
void ReadStyleList(TModelList& list, const TFileList& items, TConvert convert) {
    // Element i must end up at model index i, because formats refer to fonts, fills and borders by
    // index. With two defaults and five elements in the file, elements 0 and 1 overwrite the
    // defaults and 2 to 4 are added after them.
    const int32_t defaults = list.DefaultCount();
    for (int32_t i = 0; i < items.Count(); ++i) {
        if (i < defaults && list.GetItems(i)) {
            auto* target = list.GetItems(i);
            // Clearing first keeps properties of the built-in default from showing through where
            // the file's element leaves them out.
            target->Clear();
            convert(*items.GetItems(i), *target);
        } else {
            convert(*items.GetItems(i), *list.Add());
        }
    }
}

}  // namespace

void TXLSReadXLSX::ReadStyles() {
    std::unique_ptr<TStream> stream = manager_.FileData().Package().OpenStyles();
    // A package without a styles part keeps the defaults that the model starts with.
    if (!stream) return;
    TXGDDocXLSX doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    doc.LoadFromStream(*stream);
    const TCT_Stylesheet& source = doc.GetStyleSheet();
    TXssDataStyleSheet& styles = manager_.StyleSheet();

    for (int32_t i = 0; i < source.numFmts.numFmt.Count(); ++i) {
        const TCT_NumFmt& f = *source.numFmts.numFmt.GetItems(i);
        // Ids run to 65535 at most in any file; a larger one would grow the list without end.
        if (f.numFmtId < 0 || f.numFmtId > 0xFFFF) {
            errors_.Warning("numFmtId " + std::to_string(f.numFmtId), kWarnStyle);
            continue;
        }
        styles.NumFmts.SetFormat(f.formatCode, f.numFmtId);
    }
    ReadStyleList(styles.Fonts, source.fonts.font, [this](const TCT_Font& f, TXssFont& t) { ConvertFont(f, t); });
    ReadStyleList(styles.Fills, source.fills.fill, [this](const TCT_Fill& f, TXssFill& t) { ConvertFill(f, t); });
    ReadStyleList(styles.Borders, source.borders.border,
                  [this](const TCT_Border& f, TXssBorder& t) { ConvertBorder(f, t); });

    // Fills one list of cell formats by index, in the way of ReadStyleList. Number formats, fonts,
    // fills and borders must be complete by now, since the formats are joined to them here.
    auto readXFs = [&](TXssXFs& list, const TCT_XfXgdList& items) {
        const int32_t defaults = list.DefaultCount();
        for (int32_t i = 0; i < items.Count(); ++i) {
            const TCT_Xf& x = *items.GetItems(i);
            TXssXF* xf = i < defaults && list.GetItems(i) ? list.GetItems(i) : list.Add();
            // The flags of a reused default are dropped before ToModel copies the element, so the
            // old ones do not stay beside the file's.
            xf->SetApplyFlags(0);
            ToModel(x, *xf);
            xf->SetFill(StyleItem(styles.Fills, x.fillId, "fillId"));
            xf->SetBorder(StyleItem(styles.Borders, x.borderId, "borderId"));
            xf->SetFont(StyleItem(styles.Fonts, x.fontId, "fontId"));
            xf->SetNumFmt(StyleItem(styles.NumFmts, x.numFmtId, "numFmtId"));
            // The test for an empty list spares a warning for every format when there are no style
            // formats to point to.
            if (styles.StyleXFs.Count() > 0) xf->SetStyleXF(StyleItem(styles.StyleXFs, x.xfId, "xfId"));
            if (x.alignment.WasRead()) ToModel(x.alignment, xf->GetAlignment());
            if (x.protection.WasRead()) {
                std::uint8_t protection = xf->GetProtection();
                ToModel(x.protection, protection);
                xf->SetProtection(protection);
            }
        }
    };
    // Style formats come first, because the cell formats read next look up their xfId among them.
    readXFs(styles.StyleXFs, source.cellStyleXfs.xf);
    readXFs(styles.XFs, source.cellXfs.xf);

    for (int32_t i = 0; i < source.cellStyles.cellStyle.Count(); ++i) {
        const TCT_CellStyle& c = *source.cellStyles.cellStyle.GetItems(i);
        // A style is found by its name, so one that the model already has is overwritten and not
        // doubled.
        TXssCellStyle* style = styles.CellStyles.FindOrAdd(c.name);
        ToModel(c, *style);
        TXssXF* xf = StyleItem(styles.StyleXFs, c.xfId, "xfId");
        style->SetXF(xf);
        // StyleItem gives null when there are no style formats at all; the style then stays
        // without a format and there is nothing to count.
        if (!xf) continue;
        // Styles named only by a cell style survive the purge of unused style objects.
        xf->IncUsageCount();
        for (TXLSStyleObject* part : {static_cast<TXLSStyleObject*>(xf->GetNumFmt()),
                                      static_cast<TXLSStyleObject*>(xf->GetFont()),
                                      static_cast<TXLSStyleObject*>(xf->GetFill()),
                                      static_cast<TXLSStyleObject*>(xf->GetBorder())}) {
            if (part) part->IncUsageCount();
        }
    }

    for (int32_t i = 0; i < source.dxfs.dxf.Count(); ++i) {
        const TCT_Dxf& d = *source.dxfs.dxf.GetItems(i);
        TXssDXF* dxf = styles.DXFs.Add();
        // Just the parts that the element holds are created. A part that stays missing means that
        // the differential format does not touch that property.
        if (d.font.WasRead()) ConvertFont(d.font, *dxf->CreateFont());
        if (d.numFmt.WasRead()) ToModel(d.numFmt, *dxf->CreateNumFmt());
        if (d.fill.WasRead()) ConvertFill(d.fill, *dxf->CreateFill());
        if (d.alignment.WasRead()) ToModel(d.alignment, *dxf->CreateAlignment());
        if (d.border.WasRead()) ConvertBorder(d.border, *dxf->CreateBorder());
        if (d.protection.WasRead()) {
            ToModel(d.protection, dxf->Protection);
            dxf->HasProtection = true;
        }
    }

    ToModel(source.tableStyles, styles.TableStyles);
    for (int32_t i = 0; i < source.tableStyles.tableStyle.Count(); ++i) {
        const TCT_TableStyle& t = *source.tableStyles.tableStyle.GetItems(i);
        TXssTableStyle* style = styles.TableStyles.Add();
        ToModel(t, *style);
        for (int32_t k = 0; k < t.tableStyleElement.Count(); ++k) {
            const TCT_TableStyleElement& e = *t.tableStyleElement.GetItems(k);
            TXssTableStyleElement* element = style->GetElements().Add();
            ToModel(e, *element);
            // The differential formats were read just above, so a table style element can be
            // joined to its format by index here.
            element->SetDXF(StyleItem(styles.DXFs, e.dxfId, "dxfId"));
        }
    }

    // The palette is the workbook's own; the model resolves indexed colours through it after
    // the read, so the order of the parts does not matter.
    const TCT_RgbColorXgdList& indexed = source.colors.indexedColors.rgbColor;
    for (int32_t i = 0; i < indexed.Count(); ++i) {
        TXssIndexColorObj& color = *styles.IndexedColors.Add();
        ToModel(*indexed.GetItems(i), color);
        // Colours past the end of the palette are still kept in IndexedColors; only those with a
        // slot in it replace the palette's entry.
        if (i >= static_cast<int32_t>(styles.Palette.size())) continue;
        TXssColor c;
        MakeXssColorRGB(c, static_cast<std::uint32_t>(color.GetRGB()));
        styles.Palette[static_cast<std::size_t>(i)] = XssColorToRGB(c, styles.Palette);
    }
    const TCT_ColorXgdList& mru = source.colors.mruColors.color;
    for (int32_t i = 0; i < mru.Count(); ++i) {
        TXssColor c;
        // Converted after the palette has been filled, so that a recent colour given by index
        // resolves to the workbook's own colour.
        ConvertColor(*mru.GetItems(i), c);
        styles.Colors.AddColor(c);
    }
}

// ---- shared strings ----

void TXLSReadXLSX::HandleSharedString(TCT_Rst& item) {
    TXssDataSST& sst = manager_.SharedStrings();
    if (item.r.Count() == 0) {
        // A long text is taken over rather than copied.
        sst.TakeString(std::move(item.Text));
        item.Clear();
        return;
    }
    // A plain text before the runs starts the string in the default font.
    std::string text = std::move(item.Text);
    TXssFontRuns runs;
    int32_t first = 0;
    // A first run without properties has the default font too, so it is joined to the leading text
    // and needs no entry among the runs.
    if (!item.r.GetItems(0)->rPr.WasRead()) {
        text += item.r.GetItems(0)->Text;
        first = 1;
    }
    for (int32_t i = first; i < item.r.Count(); ++i) {
        const TCT_RElt& run = *item.r.GetItems(i);
        TXssFontRun fr;
        // The position is taken before the run's text is appended, so it is where the run starts,
        // in UTF-16 units. Plain "ab", then a bold "cd", then "e" give positions 2 and 4; a
        // character beyond U+FFFF counts as two.
        fr.Position = static_cast<int32_t>(XLSUtils::Utf16Length(text));
        // A null font stands for the default font, for a later run that carries no properties.
        fr.Font = run.rPr.WasRead() ? ConvertRunFont(run.rPr) : nullptr;
        runs.push_back(fr);
        text += run.Text;
    }
    sst.AddRichString(text, runs);
    item.Clear();
}

void TXLSReadXLSX::ReadSharedStrings() {
    std::unique_ptr<TStream> stream = manager_.FileData().Package().OpenSharedStrings();
    // Without this part the table stays as it is, which suits a workbook whose texts are all
    // inline.
    if (!stream) return;
    ReadAhead(*stream);
    TXGDDocXLSX doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    doc.GetSst().OnReadString = [this](TCT_Rst& item) { HandleSharedString(item); };
    // A long text goes into its item in bounded steps, not through the buffer whole.
    TXLSSharedTextReader longTexts(doc);
    doc.LoadFromStream(*stream);
}

// ---- workbook ----

void TXLSReadXLSX::HandleDefinedName(TCT_DefinedName& source) {
    TXssDefinedName* name =
        manager_.Workbook().DefinedNames->AddName(source.name, source.localSheetId < 0 ? -1 : source.localSheetId);
    name->SetContent(source.Text);
    ToModel(source, *name);
    // Set again after ToModel, so that the normalised -1 stands whatever the copy of the element's
    // fields has put there.
    name->localSheetId = source.localSheetId < 0 ? -1 : source.localSheetId;
    manager_.Workbook().DefinedNames->Changed();
}

void TXLSReadXLSX::ReadWorkbook() {
    TOPC_XLSX& package = manager_.FileData().Package();
    std::unique_ptr<TStream> stream = package.OpenWorkbook();
    if (!stream) return;
    TXGDDocXLSX doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    doc.GetWorkbook().definedNames.OnReadDefinedName = [this](TCT_DefinedName& n) {
        HandleDefinedName(n);
        // The parser fills the same element for each name, so it is cleared for the next one.
        n.Clear();
    };
    doc.LoadFromStream(*stream);
    stream.reset();
    const TCT_Workbook& source = doc.GetWorkbook();
    TXssDataWorkbook& book = manager_.Workbook();

    ToModel(source.fileVersion, book.FileVersion);

    ToModel(source.fileSharing, book.FileSharing);
    ToModel(source.workbookPr, book.WorkbookPr);
    // Kept for the whole read: date cells of type d are turned into serial numbers by this system.
    date1904_ = source.workbookPr.date1904;
    ToModel(source.workbookProtection, book.WorkbookProtection);

    // The views that the model starts with are given up only when the file brings its own, so a
    // file without views still leaves the book with the existing ones.
    if (source.bookViews.workbookView.Count() > 0) {
        book.BookViews.Reset(false);
        ItemsToModel(source.bookViews.workbookView, book.BookViews);
    }

    ToModel(source.functionGroups, book.FunctionGroups);
    for (int32_t i = 0; i < source.functionGroups.functionGroup.Count(); ++i) {
        book.FunctionGroups.Add(source.functionGroups.functionGroup.GetItems(i)->name);
    }

    // The order is kept because formulas name an external book by its place in this list: [1] is
    // the first.
    for (int32_t i = 0; i < source.externalReferences.externalReference.Count(); ++i) {
        ReadExternalLink(source.externalReferences.externalReference.GetItems(i)->r_id);
    }

    ToModel(source.calcPr, book.CalcPr);
    book.CalcPr.iterateDelta = source.calcPr.iterateDelta;

    if (source.oleSize.WasRead()) RefStrToArea(book.OleSize, source.oleSize.ref);

    ItemsToModel(source.customWorkbookViews.customWorkbookView, book.CustomWorkbookViews);

    for (int32_t i = 0; i < source.pivotCaches.pivotCache.Count(); ++i) {
        const TCT_PivotCache& p = *source.pivotCaches.pivotCache.GetItems(i);
        TXLSPivotCacheDefinition* def = book.PivotCaches.Add();
        def->CacheId = p.cacheId;
        std::unique_ptr<TStream> part = package.OpenPivotCacheDefinition(p.r_id);
        def->Definition.Parse(*part);
        part.reset();
        TXgdDOMNode& root = def->Definition.Root();
        if (root.GetCount() == 0) continue;
        // The root's first element holds the relationship id of the records part. Without that id
        // the cache has a definition alone, and its records stay empty.
        const std::string recordsId = root.GetItems(0)->Attributes.GetValue("r:id");
        if (recordsId.empty()) continue;
        std::unique_ptr<TStream> records = package.OpenPivotCacheRecords(p.r_id, recordsId);
        def->Records.Bytes.CopyFrom(*records, 0);
    }

    ToModel(source.smartTagPr, book.SmartTagPr);
    ItemsToModel(source.smartTagTypes.smartTagType, book.SmartTagTypes);
    ToModel(source.webPublishing, book.WebPublishing);
    ItemsToModel(source.fileRecoveryPr, book.FileRecoveryPrs);
    ItemsToModel(source.webPublishObjects.webPublishObject, book.WebPublishObjects);

    // This list is a stop on the way: ListSheets makes the worksheets from it, and it is cleared
    // afterwards.
    for (int32_t i = 0; i < source.sheets.sheet.Count(); ++i) {
        const TCT_Sheet& s = *source.sheets.sheet.GetItems(i);
        TXssSheet& sheet = *book.Sheets.Add();
        sheet.name = s.name;
        sheet.sheetId = s.sheetId;
        sheet.state = s.state.Ordinal();
        sheet.rId = s.r_id;
    }
}

void TXLSReadXLSX::ReadExternalLink(const std::string& id) {
    TOPC_XLSX& package = manager_.FileData().Package();
    std::unique_ptr<TStream> stream = package.OpenExternalLink(id);
    TXGDDocXLink doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    doc.LoadFromStream(*stream);
    stream.reset();
    TXssDataXLinks::TXLink link;
    const TCT_ExternalLink& source = doc.GetExternalLink();
    if (source.externalBook.WasRead()) {
        // The target is two relationships away: the workbook's leads to the link part, and the
        // link part's own leads to the external file. If either is missing, Target stays empty.
        if (TOPCItem* linkItem = package.Workbook() ? package.Workbook()->FindChildById(id) : nullptr) {
            if (TOPCItem* target = linkItem->FindChildById(source.externalBook.r_id)) link.Target = target->GetTarget();
        }
        const auto& names = source.externalBook.sheetNames.sheetName;
        for (int32_t i = 0; i < names.Count(); ++i) link.SheetNames.push_back(names.GetItems(i)->val);
    }
    // A link that is no external book is added too, with its fields empty, so that the links after
    // it keep the places that formulas count by.
    manager_.XLinks().Links.push_back(std::move(link));
}

// ---- sheets ----

void TXLSReadXLSX::ListSheets() {
    TXssDataWorkbook& book = manager_.Workbook();
    TXssDataWorksheets& sheets = manager_.Worksheets();
    for (int32_t i = 0; i < book.Sheets.Count(); ++i) {
        const TXssSheet& entry = *book.Sheets.GetItems(i);
        // The worksheets are made in the order of the workbook's list, which is the order of the
        // tabs and gives the index used elsewhere.
        TXssDataWorksheet* sheet = sheets.Add(entry.sheetId);
        sheet->Name = entry.name;
        sheet->State = entry.state;
        sheet->RelId = entry.rId;
    }
}

void TXLSReadXLSX::ReadSheets() {
    TXssDataWorkbook& book = manager_.Workbook();
    TXssDataWorksheets& sheets = manager_.Worksheets();
    ListSheets();
    TXssFileData& data = manager_.FileData();
    TOPC_XLSX& package = data.Package();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TXssDataWorksheet* sheet = sheets.GetItems(i);
        // Called for chart sheets as well, since DropObjectsOfLostParts looks up the saved parts
        // by the index of the sheet among all sheets.
        data.AddSheetId(sheet->RelId);
        sheet->IsChartSheet = package.IsChartsheet(sheet->RelId);
        sheet_ = sheet;
        if (sheet->IsChartSheet) {
            ReadChartsheet(sheet->RelId);
        } else {
            ReadWorksheet(sheet->RelId);
        }
    }
    sheet_ = nullptr;
    book.Sheets.Clear();
}

// Parses one worksheet part through the handlers, then takes over what the document holds outside
// the grid. sheet_ must be set by the caller.
void TXLSReadXLSX::ReadWorksheet(const std::string& relId) {
    sharedFormulas_.Clear();
    formulaAreas_.clear();
    warned_ = 0;
    inRow_ = false;
    curRow_ = -1;
    lastRow_ = -1;
    nextCol_ = 0;
    TOPC_XLSX& package = manager_.FileData().Package();
    std::unique_ptr<TStream> stream = package.OpenWorksheet(relId);
    ReadAhead(*stream);
    TXGDDocXLSX doc;
    doc_ = &doc;
    doc.Errors.SetOnError([this](TXgdPErrors& e) { HandleParseError(e.Text); });
    TCT_Worksheet& ws = doc.GetWorksheet();
    rowElement_ = &ws.sheetData.row;
    // In direct reading cells go out as events and are not stored, and columns and row properties
    // are passed over. Merged cells and hyperlinks below are handled in both modes.
    if (manager_.DirectRead) {
        TXLSEventCell& event = manager_.GetEventCell();
        event.SheetName = sheet_->Name;
        doc.OnReadCol = [](TCT_Col&) {};
        ws.sheetData.OnReadRow = [this](TCT_Row&) {
            if (!inRow_) StartRow();
            lastRow_ = curRow_;
            inRow_ = false;
        };
        ws.sheetData.row.OnReadCell = [this](TCT_Cell& c) { HandleCellDirect(c); };
    } else {
        doc.OnReadCol = [this](TCT_Col& c) { HandleCol(c); };
        ws.sheetData.OnReadRow = [this](TCT_Row& r) { HandleRow(r); };
        ws.sheetData.row.OnReadCell = [this](TCT_Cell& c) { HandleCell(c); };
    }
    ws.mergeCells.OnReadMergeCell = [this](TCT_MergeCell& m) { HandleMergeCell(m); };
    ws.hyperlinks.OnReadHyperlink = [this](TCT_Hyperlink& h) { HandleHyperlink(h); };
    // doc_ and rowElement_ point into the local document, so they are set to null on leaving, by
    // an exception too.
    struct TReset {
        TXLSReadXLSX& r;
        ~TReset() {
            r.doc_ = nullptr;
            r.rowElement_ = nullptr;
        }
    } reset{*this};
    outside_ = 0;
    doc.LoadFromStream(*stream);
    ReportOutside();
    // The stream goes before CloseSheet below, because its read-ahead thread may still use the
    // package until then.
    stream.reset();
    TXLSCellAreaRec area;
    RefStrToArea(area, ws.dimension.ref);
    // Without a dimension element the area is set to -1 throughout, which marks it as unknown
    // whatever the parse of the text gave.
    if (!ws.dimension.WasRead()) area = {-1, -1, -1, -1};
    sheet_->SetDimension(area);
    ReadWorksheetParts(ws);
    ReadSheetPivotTables();
    package.CloseSheet();
    ReadComments(relId);
}

// ---- the grid ----

void TXLSReadXLSX::StartRow() {
    inRow_ = true;
    nextCol_ = 0;
    const int32_t r = rowElement_ ? rowElement_->r : 0;
    rowValid_ = true;
    // A row beyond the sheet loses the cells that it places: they are counted there.
    if (r <= 0) {
        // A row without a number follows the one before it: after row 5, lastRow_ is 4 and this
        // row gets index 5, which is row 6.
        curRow_ = lastRow_ + 1;
    } else if (r - 1 > XLS_MAXROW) {
        rowValid_ = false;
        // The row keeps the last valid index, so a later row without a number continues from there
        // and not from the number that was refused.
        curRow_ = lastRow_;
        return;
    } else {
        curRow_ = r - 1;
    }
    // Catches a row without a number that would come after the last row of the sheet.
    if (curRow_ > XLS_MAXROW) rowValid_ = false;
}

// Finds a cell's column and row, from zero. A cell that names its place is put there, even in a
// row whose own number is invalid; one that names none takes the next column of the current row.
// False means that the cell lies outside and has been counted.
bool TXLSReadXLSX::CellPosition(TCT_Cell& cell, int32_t& col, int32_t& row) {
    if (!inRow_) StartRow();
    if (cell.r.empty()) {
        if (!rowValid_ || nextCol_ > XLS_MAXCOL) {
            // The number for the message is the row's own as the file gives it when the row is
            // invalid, else the current index plus one.
            const int64_t shown = rowValid_ ? int64_t{curRow_} + 1 : (rowElement_ ? rowElement_->r : 0);
            Outside("a cell of row " + std::to_string(shown));
            ++nextCol_;
            return false;
        }
        col = nextCol_++;
        row = curRow_;
        return true;
    }
    bool valid = false;
    // The general parse runs only when the quick one does not know the form. When the quick one
    // does, valid already says whether the place exists.
    if (!PlainRef(cell.r, col, row, valid)) valid = RefStrToColRow(cell.r, col, row);
    if (!valid) {
        Outside("cell " + cell.r);
        return false;
    }
    // A following cell without a reference stands to the right of this one: after "C5", which is
    // column 2, it gets column 3, which is D.
    nextCol_ = col + 1;
    return true;
}

int32_t TXLSReadXLSX::CellStyle(int32_t s) {
    // Format 0 is by far the usual answer and needs no look at the list; it is also what an
    // unknown index falls back to below.
    if (s == 0) return 0;
    const TXssXFs& xfs = manager_.StyleSheet().XFs;
    if (s > 0 && s < xfs.Count() && xfs.GetItems(s)) return s;
    WarnOnce(wkStyle, "cell format " + std::to_string(s));
    return 0;
}

bool TXLSReadXLSX::ParseNumber(std::string_view text, double& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
    // std::from_chars takes no leading plus sign, so it is stepped over here.
    if (p < end && *p == '+') ++p;
    // The quick way handles plain decimals; whatever it declines goes through the general
    // conversion below.
    if (UMathUtil::ExactPlainDecimal(std::string_view(p, static_cast<std::size_t>(end - p)), value)) return true;
    const auto [stop, ec] = std::from_chars(p, end, value);
    // std::from_chars leaves value unset when a number is out of range. std::strtod tells the two
    // cases apart: a tiny number such as 1e-400 becomes zero and is accepted, while 1e999 becomes
    // infinite and is refused.
    if (ec == std::errc::result_out_of_range && stop == end) {
        // Beyond the doubles: the nearest that exists, as every spreadsheet reads it.
        value = std::strtod(std::string(p, end).c_str(), nullptr);
        return std::isfinite(value);
    }
    // The whole text has to be used up, and the isfinite test refuses "inf" and "nan", which
    // std::from_chars would accept.
    return ec == std::errc() && stop == end && p != end && std::isfinite(value);
}

// Areas are searched in the order of their master cells, and the first that holds the cell is
// returned. The pointer is good only until the next area is added.
const TXLSReadXLSX::TFormulaArea* TXLSReadXLSX::FindFormulaArea(int32_t col, int32_t row) const {
    for (const TFormulaArea& a : formulaAreas_) {
        if (a.Area.Col1 <= col && col <= a.Area.Col2 && a.Area.Row1 <= row && row <= a.Area.Row2) return &a;
    }
    return nullptr;
}

std::string TXLSReadXLSX::InlineStored(const TCT_Cell& cell) {
    // An inline string of runs is its plain text, if any, and the runs' texts joined.
    if (!cell.is.WasRead()) return cell.V;
    std::string text = cell.is.Text;
    for (int32_t i = 0; i < cell.is.r.Count(); ++i) text += cell.is.r.GetItems(i)->Text;
    return text;
}

std::string TXLSReadXLSX::InlineText(const TCT_Cell& cell) {
    std::string text = InlineStored(cell);
    // Returned as it is, not copied: an inline string can be long.
    if (HasEscapes(text)) return DecodeEscapes(text);
    return text;
}

int32_t TXLSReadXLSX::SharedStringIndex(const TCT_Cell& cell) const {
    int32_t index = 0;
    // Unlike a bad format or number, which has a fallback, an index that cannot be read stops the
    // load with an exception, as there is no telling which text was meant.
    if (!ParseInt(cell.V, index) || index < 0)
        throw Exception("Shared string index \"" + cell.V + "\" is not a number in cell " + cell.r + " of sheet \"" +
                        sheet_->Name + "\"");
    return index;
}

// Puts the cached result of a formula into the helper, with the type that the cell declares. The
// helper's other fields are left to the caller.
void TXLSReadXLSX::SetFormulaResult(TXLSFormulaHelper& helper, TCT_Cell& cell) {
    const std::string& v = cell.V;
    const auto type = static_cast<TST_CellType>(cell.t.Ordinal());
    // An empty value is a true result only for a text formula, whose answer may be an empty
    // string, and for an inline string that is present.
    if (v.empty() && type != stctStr && !(type == stctInlineStr && cell.is.WasRead())) {
        // Never calculated: there is no value to give, and 0 or FALSE would be one.
        WarnOnce(wkUncalculated, "cell " + cell.r + " of sheet \"" + sheet_->Name + "\"");
        helper.SetAsString("");
        return;
    }
    switch (type) {
        case stctB: helper.SetAsBoolean(XmlStrToBoolLoose(v)); break;
        case stctD: {
            double serial = 0;
            if (v.empty()) {
                helper.SetAsFloat(0);
            } else if (ISO8601ToSerial(v, date1904_, serial)) {
                helper.SetAsFloat(serial);
            } else {
                helper.SetAsString(v);
            }
            break;
        }
        case stctE: helper.SetAsError(ErrorStrToCellError(v)); break;
        case stctStr: helper.SetAsString(v); break;
        // A text result is kept as the file holds it, escapes and all, as the model keeps texts.
        case stctS: {
            helper.SetAsString(std::string(manager_.SharedStrings().GetItemView(SharedStringIndex(cell))));
            break;
        }
        case stctInlineStr: helper.SetAsString(InlineStored(cell)); break;
        default: {
            double value = 0;
            if (ParseNumber(v, value)) {
                helper.SetAsFloat(value);
            } else {
                // A value that is no number is kept as text, so that what the file holds is not
                // lost.
                WarnOnce(wkNumber, "number expected in cell " + cell.r);
                helper.SetAsString(v);
            }
            break;
        }
    }
}

// Encodes the master's formula once and keeps the tokens for the children that name the same si.
// On success scratch_ holds the master's tokens for the caller; on false nothing was added, and
// the caller has just the formula text.
bool TXLSReadXLSX::AddSharedMaster(TCT_Cell& cell, int32_t col, int32_t row) {
    std::string text = cell.f.Text;
    std::erase_if(text, [](char ch) { return ch == '\r' || ch == '\n'; });
    std::vector<std::uint8_t> ptgs;
    int32_t size = 0;
    // Cleared first, so that an error left from an earlier cell is not taken for a failure of this
    // formula.
    errors_.LastError = 0;
    try {
        size = formulas_.EncodeFormula(text, ptgs, sheet_->Index);
    } catch (const std::exception& e) {
        if (!quiet_) errors_.Warning(ColRowToRefStr(col, row) + ": " + e.what(), kWarnShared);
        return false;
    }
    // A collecting error manager lists the failure instead of raising it.
    if (errors_.LastError != 0 || size <= 0) {
        errors_.LastError = 0;
        if (!quiet_) errors_.Warning(ColRowToRefStr(col, row), kWarnShared);
        return false;
    }
    int32_t c1 = col, r1 = row, c2 = col, r2 = row;
    // A failed parse may have changed some of the four numbers, so they are set back to the
    // master's own cell. The formula is then shared with no other cell.
    if (!AreaStrToColRows(cell.f.ref, c1, r1, c2, r2)) c1 = col, r1 = row, c2 = col, r2 = row;
    sharedFormulas_.Add(cell.f.si, row, col, c1, r1, c2, r2, ptgs.data(), size);
    scratch_.assign(ptgs.begin(), ptgs.begin() + size);
    return true;
}

bool TXLSReadXLSX::SharedChildPtgs(int32_t si, int32_t col, int32_t row) {
    const TXLSSharedFormula* m = sharedFormulas_.Find(si);
    // A child has to lie in the area that its master gave. The caller keeps the cached value of
    // one outside it, or without a master.
    if (!m || col < m->Col1 || col > m->Col2 || row < m->Row1 || row > m->Row2 || m->Ptgs.empty()) return false;
    scratch_ = m->Ptgs;
    // The copy in scratch_ is shifted, and the master's tokens stay as they were for the next
    // child. With a master in B2 that refers to A2, the child in B5 has offsets 0 and 3 and refers
    // to A5.
    XLSFormula::OffsetRelativeRefs(scratch_.data(), static_cast<int32_t>(scratch_.size()), col - m->MasterCol,
                                   row - m->MasterRow);
    return true;
}

// Stores one cell in the sheet's grid: first the cells without a formula of their own, by type,
// then the formula cells through the grid's shared helper.
void TXLSReadXLSX::HandleCell(TCT_Cell& cell) {
    int32_t col = 0, row = 0;
    if (!CellPosition(cell, col, row)) return;
    TXLSCellMMU& cells = *sheet_->Cells;
    const int32_t style = CellStyle(cell.s);
    const std::string& v = cell.V;
    const TST_CellType t = static_cast<TST_CellType>(cell.t.Ordinal());

    if (!cell.f.WasRead()) {
        if (!formulaAreas_.empty()) {
            // A cell inside the area of an earlier array formula or data table has no formula
            // element, yet belongs to it. It is stored as a child that points to the master
            // through the anchor.
            if (const TFormulaArea* area = FindFormulaArea(col, row)) {
                TXLSFormulaHelper& helper = cells.FormulaHelper();
                helper.Clear();
                helper.Col = col;
                helper.Row = row;
                helper.AnchorCol = area->MasterCol;
                helper.AnchorRow = area->MasterRow;
                helper.Style = style;
                helper.FormulaType = area->IsArray ? xcftArrayChild : xcftDataTableChild;
                SetFormulaResult(helper, cell);
                cells.StoreFormulaCell();
                return;
            }
        }
        if (t == stctInlineStr) {
            // Stored decoded, then escaped by the table like any text put into the model.
            cells.AddString(col, row, style, InlineText(cell));
            return;
        }
        if (v.empty()) {
            // An empty cell is still stored, because it may carry a format.
            cells.AddBlank(col, row, style);
            return;
        }
        switch (t) {
            case stctB: cells.AddBoolean(col, row, style, XmlStrToBoolLoose(v)); break;
            case stctD: {
                double serial = 0;
                if (ISO8601ToSerial(v, date1904_, serial)) {
                    cells.AddFloat(col, row, style, serial);
                } else {
                    WarnOnce(wkNumber, "date expected in cell " + ColRowToRefStr(col, row));
                    cells.AddString(col, row, style, v);
                }
                break;
            }
            case stctE: cells.AddError(col, row, style, ErrorStrToCellError(v)); break;
            // The text stays in the shared table and the cell keeps its index alone, so nothing is
            // decoded here.
            case stctS: cells.AddStringIndex(col, row, style, SharedStringIndex(cell)); break;
            case stctStr: cells.AddString(col, row, style, Decoded(v)); break;
            default: {
                double value = 0;
                if (ParseNumber(v, value)) {
                    cells.AddFloat(col, row, style, value);
                } else {
                    WarnOnce(wkNumber, "number expected in cell " + ColRowToRefStr(col, row));
                    cells.AddString(col, row, style, v);
                }
                break;
            }
        }
        return;
    }

    TXLSFormulaHelper& helper = cells.FormulaHelper();
    // The helper is one object for the whole grid, so what the previous formula left in it has to
    // go first.
    helper.Clear();
    helper.Col = col;
    helper.Row = row;
    helper.Style = style;
    const TCT_CellFormula& f = cell.f;
    bool hasTokens = false;
    switch (static_cast<TST_CellFormulaType>(f.t.Ordinal())) {
        case stcftArray:
        case stcftDataTable: {
            const bool isArray = f.t.Ordinal() == stcftArray;
            TFormulaArea area;
            area.MasterCol = col;
            area.MasterRow = row;
            area.IsArray = isArray;
            // An area that cannot be read is not recorded; the cells under it are then stored as
            // plain values.
            if (AreaStrToColRows(f.ref, area.Area.Col1, area.Area.Row1, area.Area.Col2, area.Area.Row2)) {
                formulaAreas_.push_back(area);
                helper.SetRefText(f.ref);
            }
            helper.FormulaText = f.Text;
            if (isArray) {
                helper.FormulaType = xcftArray;
            } else {
                helper.IsTable = true;
                // One bit for each option: del1 is 1, del2 is 2, dt2D is 4 and dtr is 8. A table
                // with del1 and dtr set gives 9.
                std::uint8_t bits = 0;
                if (f.del1) bits |= 1;
                if (f.del2) bits |= 2;
                if (f.dt2D) bits |= 4;
                if (f.dtr) bits |= 8;
                helper.TableOptions = bits;
                if (!f.r1.empty()) {
                    helper.SetTableRef1Text(f.r1);
                    if (!f.r2.empty()) helper.SetTableRef2Text(f.r2);
                }
                helper.FormulaType = xcftDataTable;
            }
            break;
        }
        case stcftShared:
            // In a shared formula the cell with a text is the master, and one with an empty text
            // is a child that takes its tokens from the master.
            if (!f.Text.empty()) {
                hasTokens = AddSharedMaster(cell, col, row);
                // When the text cannot be encoded, the formula is kept as text in place of tokens.
                if (!hasTokens) helper.FormulaText = f.Text;
            } else {
                hasTokens = SharedChildPtgs(f.si, col, row);
            }
            helper.FormulaType = xcftNormal;
            break;
        default:
            helper.FormulaText = f.Text;
            helper.FormulaType = xcftNormal;
            break;
    }
    if (hasTokens) {
        // The helper is given the address of scratch_, so scratch_ must stay unchanged until
        // StoreFormulaCell has run.
        helper.SetPtgs(scratch_.data());
        helper.PtgsSize = static_cast<int32_t>(scratch_.size());
    }
    errors_.LastError = 0;
    SetFormulaResult(helper, cell);
    if (f.t.Ordinal() == stcftShared && !hasTokens && f.Text.empty()) {
        // A child without its master keeps its cached value as a plain cell.
        switch (helper.CellType) {
            case xctBooleanFormula: cells.AddBoolean(col, row, style, helper.GetAsBoolean()); break;
            case xctErrorFormula: cells.AddError(col, row, style, helper.GetAsError()); break;
            case xctStringFormula: cells.AddString(col, row, style, Decoded(helper.StringResult)); break;
            default: cells.AddFloat(col, row, style, helper.Result); break;
        }
        return;
    }
    if (f.ca) helper.AlwaysCalc = true;
    cells.StoreFormulaCell();
}

// Reports one cell through the manager's read event and stores nothing in the grid. The one event
// object is reset and filled anew for each cell.
void TXLSReadXLSX::HandleCellDirect(TCT_Cell& cell) {
    int32_t col = 0, row = 0;
    if (!CellPosition(cell, col, row)) return;
    TXLSEventCell& event = manager_.GetEventCell();
    event.ResetForWrite();
    event.SheetIndex = sheet_->Index;
    event.Col = col;
    event.Row = row;
    const std::string& v = cell.V;
    const TST_CellType t = static_cast<TST_CellType>(cell.t.Ordinal());
    auto setValue = [&]() {
        switch (t) {
            case stctB: event.SetAsBoolean(XmlStrToBoolLoose(v)); return true;
            case stctE: event.SetAsError(ErrorStrToCellError(v)); return true;
            case stctStr: event.SetAsString(Decoded(v)); return true;
            case stctD: {
                double serial = 0;
                if (ISO8601ToSerial(v, date1904_, serial)) {
                    event.SetAsFloat(serial);
                } else {
                    event.SetAsString(v);
                }
                return true;
            }
            case stctS: {
                const std::string text(manager_.SharedStrings().GetItemView(SharedStringIndex(cell)));
                // The shared table holds its texts escaped, while the event carries them decoded.
                event.SetAsString(HasEscapes(text) ? DecodeEscapes(text) : text);
                return true;
            }
            case stctInlineStr: event.SetAsString(InlineText(cell)); return true;
            default: {
                double value = 0;
                if (ParseNumber(v, value)) {
                    event.SetAsFloat(value);
                } else {
                    WarnOnce(wkNumber, "number expected in cell " + ColRowToRefStr(col, row));
                    event.SetAsString(v);
                }
                return true;
            }
        }
    };
    if (cell.f.WasRead()) {
        const TCT_CellFormula& f = cell.f;
        const TST_CellFormulaType ft = static_cast<TST_CellFormulaType>(f.t.Ordinal());
        if (ft == stcftArray || ft == stcftDataTable) {
            TFormulaArea area;
            if (AreaStrToColRows(f.ref, area.Area.Col1, area.Area.Row1, area.Area.Col2, area.Area.Row2)) {
                // The area is recorded without its master's place, since it serves here just to
                // recognise the cells under it. Neither the master nor those cells fire an event.
                formulaAreas_.push_back(area);
            }
            return;
        }
        if (ft == stcftShared) {
            if (!f.Text.empty()) {
                // The result is not needed, as the event has the formula's text anyway. The call
                // is made for the children, which take their tokens from the master.
                AddSharedMaster(cell, col, row);
                event.SetFormula(f.Text);
            } else if (SharedChildPtgs(f.si, col, row)) {
                // A child has no text of its own, so its formula is written out from the master's
                // tokens after the shift to this cell.
                event.SetFormula(formulas_.DecodeFormula(sheet_->Cells.get(), sheet_->Index, scratch_.data(),
                                                         static_cast<int32_t>(scratch_.size()), false));
            }
        } else {
            event.SetFormula(f.Text);
        }
        errors_.LastError = 0;
        if (v.empty() && t != stctStr && !(t == stctInlineStr && cell.is.WasRead())) {
            // Never calculated: there is no value to give, and 0 or FALSE would be one.
            WarnOnce(wkUncalculated, "cell " + cell.r + " of sheet \"" + sheet_->Name + "\"");
            event.SetAsString("");
        } else {
            setValue();
        }
        manager_.FireReadCellEvent();
        return;
    }
    if (!formulaAreas_.empty() && FindFormulaArea(col, row)) return;
    if (t == stctInlineStr) {
        if (!cell.is.WasRead() && v.empty()) return;
        event.SetAsString(InlineText(cell));
        manager_.FireReadCellEvent();
        return;
    }
    // Blank cells fire no event, even when they have a format.
    if (v.empty()) return;
    setValue();
    manager_.FireReadCellEvent();
}

void TXLSReadXLSX::HandleCellEvent(TCT_Cell& cell) {
    // What HandleCell stores, handed on instead.
    TXLSCellValue value;
    if (!CellPosition(cell, value.Col, value.Row)) return;
    value.Style = CellStyle(cell.s);
    const std::string& v = cell.V;
    const TST_CellType t = static_cast<TST_CellType>(cell.t.Ordinal());
    const TCT_CellFormula& f = cell.f;
    bool formula = f.WasRead();
    bool plain = false;  // a shared child without its master keeps its value as a plain cell
    if (formula) {
        const auto ft = static_cast<TST_CellFormulaType>(f.t.Ordinal());
        if (ft == stcftArray || ft == stcftDataTable) {
            TFormulaArea area;
            area.MasterCol = value.Col;
            area.MasterRow = value.Row;
            if (AreaStrToColRows(f.ref, area.Area.Col1, area.Area.Row1, area.Area.Col2, area.Area.Row2))
                formulaAreas_.push_back(area);
        } else if (ft == stcftShared) {
            if (!f.Text.empty()) {
                AddSharedMaster(cell, value.Col, value.Row);
            } else {
                const TXLSSharedFormula* m = sharedFormulas_.Find(f.si);
                // The same test as in SharedChildPtgs, turned round. The tokens are not shifted,
                // because the sink gets the value and not the formula.
                plain = !m || value.Col < m->Col1 || value.Col > m->Col2 || value.Row < m->Row1 ||
                        value.Row > m->Row2 || m->Ptgs.empty();
            }
        }
    } else {
        // A cell under an array formula or data table is handed on as a formula cell, as
        // HandleCell would store it.
        formula = !formulaAreas_.empty() && FindFormulaArea(value.Col, value.Row);
    }
    if (formula) {
        TXLSFormulaHelper& helper = sheet_->Cells->FormulaHelper();
        helper.Clear();
        SetFormulaResult(helper, cell);
        switch (helper.CellType) {
            case xctBooleanFormula:
                value.Type = plain ? xctBoolean : xctBooleanFormula;
                value.Boolean = helper.GetAsBoolean();
                break;
            case xctErrorFormula:
                value.Type = plain ? xctError : xctErrorFormula;
                value.Error = helper.GetAsError();
                break;
            case xctStringFormula:
                value.Type = plain ? xctString : xctStringFormula;
                // value.Text is a view, so the text is held in eventText_, which lasts beyond the
                // call of the sink; the helper may be used again sooner.
                eventText_ = helper.StringResult;
                value.Text = eventText_;
                // Tells the sink that the text is in its stored form, with escapes still in it.
                // Inline texts below are decoded first and leave the flag off.
                value.TextStored = true;
                break;
            default:
                value.Type = plain ? xctFloat : xctFloatFormula;
                value.Number = helper.Result;
                break;
        }
        (*sink_)(value);
        return;
    }
    if (t == stctInlineStr) {
        // A plain inline text is taken over, not copied: it can be many MiB.
        if (cell.is.WasRead() && cell.is.r.Count() == 0 && !HasEscapes(cell.is.Text))
            eventText_ = std::move(cell.is.Text);
        else
            eventText_ = InlineText(cell);
        value.Type = xctString;
        value.Text = eventText_;
    } else if (v.empty()) {
        value.Type = xctBlank;
    } else {
        switch (t) {
            case stctB:
                value.Type = xctBoolean;
                value.Boolean = XmlStrToBoolLoose(v);
                break;
            case stctD:
                value.Type = xctFloat;
                if (!ISO8601ToSerial(v, date1904_, value.Number)) {
                    WarnOnce(wkNumber, "date expected in cell " + ColRowToRefStr(value.Col, value.Row));
                    value.Type = xctString;
                    value.Text = v;
                }
                break;
            case stctE:
                value.Type = xctError;
                value.Error = ErrorStrToCellError(v);
                break;
            case stctS:
                value.Type = xctString;
                value.Text = manager_.SharedStrings().GetItemView(SharedStringIndex(cell));
                value.TextStored = true;
                // The view leads into the shared string table, which outlives this call; the other
                // texts last only until the sink returns.
                value.TextLasts = true;
                break;
            case stctStr:
                value.Type = xctString;
                value.Text = v;
                value.TextStored = true;
                break;
            default:
                value.Type = xctFloat;
                if (!ParseNumber(v, value.Number)) {
                    WarnOnce(wkNumber, "number expected in cell " + ColRowToRefStr(value.Col, value.Row));
                    value.Type = xctString;
                    value.Text = v;
                }
                break;
        }
    }
    (*sink_)(value);
    // The sink has taken the text: a long one's buffer is not kept for the cells that follow.
    if (eventText_.capacity() > (std::size_t{1} << 20)) std::string().swap(eventText_);
}

// The quick way for simple cells without a formula. False hands the cell to HandleCellEvent, so
// the tests that can refuse it stand before the first change to the row state; otherwise the cell
// would be counted twice.
bool TXLSReadXLSX::TakePlainCell(const TXLSPlainCell& cell) {
    // Once the sheet has an array or data table area, a cell may lie under it, and HandleCellEvent
    // is what checks that.
    if (!formulaAreas_.empty()) return false;
    TXLSCellValue value;
    bool valid = false;
    // A missing or unusual reference, or one outside the sheet, goes the other way too, where
    // CellPosition places or counts it.
    if (!PlainRef(cell.R, value.Col, value.Row, valid) || !valid) return false;
    int32_t style = 0;
    // A null pointer means that the cell has no style attribute and gets format 0; an attribute
    // that is present but empty is refused.
    if (cell.S.data()) {
        // Nine digits are at most 999,999,999, which fits an int32_t, so the sum below needs no
        // test for overflow. The shared string index further down has the same limit.
        if (cell.S.empty() || cell.S.size() > 9) return false;
        for (const char c : cell.S) {
            if (c < '0' || c > '9') return false;
            style = style * 10 + (c - '0');
        }
    }
    if (cell.Inline) {
        // A text with _xHHHH_ escapes is decoded on the events' road.
        if (HasEscapes(cell.V)) return false;
        value.Type = xctString;
        value.Text = cell.V;
    } else if (cell.V.empty()) {
        value.Type = xctBlank;
    } else if (cell.T == "s") {
        int32_t index = 0;
        if (cell.V.size() > 9) return false;
        for (const char c : cell.V) {
            if (c < '0' || c > '9') return false;
            index = index * 10 + (c - '0');
        }
        value.Type = xctString;
        value.Text = manager_.SharedStrings().GetItemView(index);
        value.TextStored = true;
        value.TextLasts = true;
    } else {
        // A value that is no number is left to HandleCellEvent, which gives the warning and keeps
        // the text.
        if (!ParseNumber(cell.V, value.Number)) return false;
        value.Type = xctFloat;
    }
    // What CellPosition does with a cell that names its place.
    if (!inRow_) StartRow();
    nextCol_ = value.Col + 1;
    value.Style = CellStyle(style);
    (*sink_)(value);
    return true;
}

// Comes after the row's cells, which may already have made a row record. The record is filled
// afresh from the element, and the element is cleared for the next row.
void TXLSReadXLSX::HandleRow(TCT_Row& row) {
    if (!inRow_) StartRow();
    inRow_ = false;
    lastRow_ = curRow_;
    // A row outside the sheet has no record to fill, so its properties are dropped.
    if (!rowValid_) {
        row.Clear();
        return;
    }
    TXLSCellMMU& cells = *sheet_->Cells;
    TXssXFEditor& editor = *manager_.StyleSheet().XFEditor;
    const int32_t style = CellStyle(row.s);
    TXLSRowRecord* record = cells.FindRowRecord(curRow_);
    if (record) {
        // The old format's use is given back before the record is overwritten, and the new one is
        // counted below, which keeps the use counts true.
        if (record->Style != 0) editor.ReleaseXF(manager_.StyleSheet().XFs.GetItems(record->Style));
    } else {
        record = cells.AddRow(curRow_, 0);
    }
    *record = cells.DefaultRowRecord;
    record->Style = static_cast<std::uint16_t>(style);
    if (style != 0) editor.UseXF(style);
    if (row.ht != 0) {
        // Heights go from points to twips, twenty to a point: 15 points give 300. The upper limit
        // is 65534 because 0xFFFF is the mark for a row without a height.
        const double twips = std::nearbyint(row.ht * 20);
        record->Height = static_cast<std::uint16_t>(twips < 0 ? 0 : (twips > 65534 ? 65534 : twips));
    } else {
        record->Height = 0xFFFF;
    }
    std::uint8_t flags = 0;
    if (row.hidden) flags |= TXLSRowRecord::Hidden;
    if (row.customHeight) flags |= TXLSRowRecord::CustomHeight;
    if (row.collapsed) flags |= TXLSRowRecord::Collapsed;
    if (row.thickTop) flags |= TXLSRowRecord::ThickTop;
    if (row.thickBot) flags |= TXLSRowRecord::ThickBottom;
    if (row.ph) flags |= TXLSRowRecord::Phonetic;
    record->Flags = flags;
    // Outline levels are held to the range from 0 to 7.
    record->OutlineLevel = static_cast<std::uint8_t>(row.outlineLevel < 0 ? 0 : (row.outlineLevel > 7 ? 7 : row.outlineLevel));
    row.Clear();
}

void TXLSReadXLSX::HandleCol(TCT_Col& col) {
    // Columns count from 1 in the file. A range that is reversed, or starts past the last column,
    // is dropped with one warning for the sheet; one that merely ends too far is cut below.
    if (col.min < 1 || col.max < col.min || col.min - 1 > XLS_MAXCOL) {
        WarnOnce(wkPosition, "columns " + std::to_string(col.min) + ".." + std::to_string(col.max));
        return;
    }
    TXssDataStyleSheet& styles = manager_.StyleSheet();
    TXssXF* xf = styles.XFs.GetItems(CellStyle(col.style));
    TXssColumn* column = sheet_->Columns.Add(xf);
    // The column is one more user of the format, so it is counted like the cells and rows that use
    // it.
    styles.XFEditor->UseXFObject(xf);
    // Both ends are inclusive and move to a count from zero: columns 2 to 4 become 1 to 3.
    column->min = col.min - 1;
    column->max = (col.max - 1 > XLS_MAXCOL ? XLS_MAXCOL : col.max - 1);
    column->width = col.width;
    column->outlineLevel = col.outlineLevel;
    std::uint8_t flags = 0;
    if (col.hidden) flags |= TXssColumn::Hidden;
    if (col.bestFit) flags |= TXssColumn::BestFit;
    if (col.customWidth) flags |= TXssColumn::CustomWidth;
    if (col.phonetic) flags |= TXssColumn::Phonetic;
    if (col.collapsed) flags |= TXssColumn::Collapsed;
    column->Flags = flags;
}

void TXLSReadXLSX::HandleMergeCell(TCT_MergeCell& merge) {
    TXLSCellAreaRec area;
    RefStrToArea(area, merge.ref);
    // A text that names no area leaves the column negative, and such a merge is passed over
    // without a warning.
    if (area.Col1 < 0) return;
    sheet_->MergedCells->Add(area);
}

}  // namespace qm
