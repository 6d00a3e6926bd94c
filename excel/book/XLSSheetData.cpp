/*
 * Wraps the sheets of the workbook model in worksheet objects that turn stored cells into text,
 * numbers or formulas, and keeps those objects in step when sheets are added, inserted or deleted.
 * A read goes from the cell store into a TXLSCellValue, then through AppendValueText and, for
 * formatted numbers, AppendNumber, which picks General text, a date from the settings or the
 * format's mask. The workbook holds parallel lists in the same order: model sheets, wrappers and,
 * in BIFF form, BIFF sheets. AfterRead must run after a load to rebuild the wrappers. Insert and
 * Delete compile formulas to tokens first, because sheet references are shifted in tokens, not in
 * text.
 */
#include "excel/book/XLSSheetData.h"

#include "excel/xlsx/XgdDocXLSXDrawing.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

#include "excel/model/XLSFormula.h"
#include "excel/model/XLSMask.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/XLSReadXLSX.h"
#include "excel/xlsx/XgdDocXLSXDrawing.h"
#include "foundation/UDateTime.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

// Days between the 1900 and the 1904 date systems.
constexpr double kDays1904 = 1462;

// A General number as the value it is: the 15-digit form where that reads back as the same
// number, else the shortest text that does (the integer itself for whole numbers), so a
// destination gets every digit the file holds. Appended to out.
void AppendExactGeneral(std::string& out, double value, char decimal) {
    // 40 characters suffice for both uses: a 64-bit integer takes at most 20, the shortest form of
    // a double at most 24.
    char buf[40];
    // A whole number as its integer: the common case.
    const bool whole = value == std::trunc(value);
    // The bound stays below 2^63 (about 9.223e18), so the cast to long long is defined. Infinity
    // equals its own trunc but fails the bound; NaN fails the equality. Negative zero comes out as
    // "0".
    if (whole && std::fabs(value) < 9.2e18) {
        out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value)).ptr);
        return;
    }
    if (XssUtils::AppendExactFloatText(out, value, decimal)) return;
    // Taken before the append so that the loop below touches the new characters alone; out may
    // already hold text with an 'e' or a '.' in it.
    const std::size_t from = out.size();
    // The shortest text that reads back as the same double. 0.1 + 0.2 lands here: 15 digits would
    // give 0.3, another number, so it is written as 0.30000000000000004.
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    for (std::size_t i = from; i < out.size(); ++i) {
        if (out[i] == 'e') out[i] = 'E';
        if (out[i] == '.') out[i] = decimal;
    }
}

// A date cell loads as the date it stands for, or not at all: a serial before 0001-01-01 has no
// date a destination could hold.
void CheckDateSerial(double value, bool date1904) {
    double dateTime = 0;
    // A serial of zero or more passes without conversion, even one that is no real date such as 60
    // (1900-02-29); the caller then shows it through the mask.
    if (value >= 0 || XssUtils::SerialToDateTime(value, date1904, dateTime)) return;
    std::string text;
    XssUtils::AppendFloatText(text, value, '.');
    throw Exception("The date cell's serial " + text + " lies before 0001-01-01");
}

// errUnknown gets a fixed text of its own instead of going through the model's error table.
std::string ErrorText(TXssCellError error) {
    if (error == errUnknown) return "_ERROR_ERROR_";
    return std::string(XssUtils::CellErrorToErrorStr(error));
}

}  // namespace

// ---- wrappers ----

TXLSPagebreaks::TXLSPagebreaks(TXssPageBreaks& breaks) {
    // Building a wrapper also marks its model break as manual, so this loop writes to the model. A
    // break added to the model later gets no wrapper here.
    for (int32_t i = 0; i < breaks.Count(); ++i) items_.push_back(std::make_unique<TXLSPagebreak>(*breaks.GetItems(i)));
}

TXLSPagebreak& TXLSPagebreaks::Items(int32_t index) const {
    // The cast folds both bounds into one test: -1 becomes 4294967295, which is past the end of
    // the list.
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return *items_[static_cast<std::size_t>(index)];
}

// ---- TXLSWorksheet ----

TXLSWorksheet::TXLSWorksheet(TXLSWorkbook& workbook, TXssDataWorksheet& sheet)
    : Workbook(workbook),
      Sheet(sheet),
      Cells(*sheet.Cells),
      Rows(workbook.Manager.StyleSheet(), *sheet.Cells),
      Columns(workbook.Manager.StyleSheet(), sheet.Columns),
      Cell(workbook.Manager.StyleSheet().XFs, *sheet.Cells),
      PrintSettings(sheet),
      SheetView(sheet.SheetViews.Count() > 0 ? sheet.SheetViews.GetItems(0)
                                               : (OwnView = std::make_unique<TXssSheetView>()).get()),
      Pane{SheetView->Pane},
      Protection{sheet.SheetProtection} {
    // The initializer list above depends on the header's declaration order: OwnView is declared
    // before SheetView, so it already exists when SheetView's initializer fills it. Here a paper
    // size of 0 counts as unset and takes the manager's default, which is written into the model
    // sheet.
    if (sheet.PageSetup.paperSize == 0) sheet.PageSetup.paperSize = workbook.Manager.PaperSize;
}

TXLSWorksheet::~TXLSWorksheet() = default;

// Answers for the exact type TXssDataWorksheet; any other type, a base class included, gives
// nullptr. The pointer is to the model sheet this wrapper refers to, so the caller must not free
// it.
TObject* TXLSWorksheet::RequestObject(const std::type_info& cls) {
    if (cls == typeid(TXssDataWorksheet)) return &Sheet;
    return nullptr;
}

void TXLSWorksheet::SetName(std::string_view name) {
    std::string value(name);
    // At most 31 characters, not bytes.
    std::size_t chars = 0, cut = value.size();
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut falls on the lead byte of
    // the 32nd character and never splits one. 31 two-byte characters stay whole at 62 bytes,
    // while 40 ASCII letters are cut at byte 31.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80 && chars++ == 31) {
            cut = i;
            break;
        }
    }
    value.resize(cut);
    // The clash is tested on the cut name, so two long names that differ after their 31st
    // character collide. The sheet then keeps its old name.
    if (Workbook.Manager.Worksheets().Find(value) >= 0) {
        Workbook.Errors.Warning(value, 3003);
        return;
    }
    Sheet.Name = value;
    // Keeps the BIFF sheet of the same position in step with the model name.
    if (Workbook.BIFF && Index < Workbook.BIFF->Sheets.Count()) Workbook.BIFF->Sheets.GetSheet(Index)->SetName(value);
}

std::string TXLSWorksheet::AsString(int32_t col, int32_t row) {
    TXLSCellValue value;
    return CellValue(col, row, value) ? ValueText(value, false) : std::string();
}

// Copies the stored cell into a value that AppendValueText can render. A formula cell delivers its
// stored result; nothing is calculated here.
bool TXLSWorksheet::CellValue(int32_t col, int32_t row, TXLSCellValue& value) const {
    TXLSCellItem item;
    if (!Cells.FindCell(col, row, item)) return false;
    value.Col = col;
    value.Row = row;
    value.Type = TXLSCellMMU::CellType(item.Type);
    value.Style = TXLSCellMMU::GetStyle(item);
    // Marks the text as coming from the store, where file escapes may still be in it;
    // TextAsItStands looks at this flag before it decides on decoding.
    value.TextStored = true;
    switch (value.Type) {
        case xctBoolean: value.Boolean = TXLSCellMMU::GetBoolean(item); break;
        case xctError: value.Error = TXLSCellMMU::GetError(item); break;
        case xctString:
            value.Text = Workbook.Manager.SharedStrings().GetItemView(TXLSCellMMU::GetStringIndex(item));
            break;
        case xctFloat: value.Number = TXLSCellMMU::GetFloat(item); break;
        case xctFloatFormula: value.Number = TXLSCellMMU::GetFormulaFloat(item); break;
        case xctStringFormula:
            // The formula's text is kept in a member so that it outlives this call. The next
            // string formula read on this sheet overwrites it.
            scratch_ = TXLSCellMMU::GetFormulaString(item);
            value.Text = scratch_;
            break;
        case xctBooleanFormula: value.Boolean = TXLSCellMMU::GetFormulaBoolean(item); break;
        case xctErrorFormula: value.Error = TXLSCellMMU::GetFormulaError(item); break;
        // A blank cell still counts as found: it carries its position, type and style but no
        // content.
        default: break;
    }
    return true;
}

std::string TXLSWorksheet::ValueText(const TXLSCellValue& value, bool formatted, bool exact) {
    std::string text;
    AppendValueText(text, value, formatted, exact);
    return text;
}

// Decoding is needed when three things hold together: the text comes from the store, the string
// table keeps escapes, and this text has one. The scan of the text comes last, so it runs when the
// two cheap tests have passed.
bool TXLSWorksheet::TextAsItStands(const TXLSCellValue& value) const {
    return (value.Type == xctString || value.Type == xctStringFormula) &&
           !(value.TextStored && Workbook.Manager.SharedStrings().Escaping() && TXLSReadXLSX::HasEscapes(value.Text));
}

void TXLSWorksheet::AppendValueText(std::string& out, const TXLSCellValue& value, bool formatted, bool exact) {
    const char decimal = Workbook.Settings.DecimalSeparator;
    switch (value.Type) {
        case xctBoolean:
        case xctBooleanFormula: out += value.Boolean ? "TRUE" : "FALSE"; return;
        case xctError:
        case xctErrorFormula: out += ErrorText(value.Error); return;
        case xctString:
        case xctStringFormula:
            // Text of an .xlsx keeps its file escapes in the model; the reader of a cell wants the text.
            if (TextAsItStands(value))
                out += value.Text;
            else
                out += TXLSReadXLSX::DecodeEscapes(value.Text);
            return;
        case xctFloat:
        case xctFloatFormula:
            // The exact flag matters in the formatted branch alone; unformatted numbers go through
            // AppendFloatText whatever it says.
            if (formatted)
                AppendNumber(out, value.Number, value.Style, exact);
            else
                XssUtils::AppendFloatText(out, value.Number, decimal);
            return;
        default: return;
    }
}

void TXLSWorksheet::AppendGeneralText(std::string& out, double value, char decimal) {
    AppendExactGeneral(out, value, decimal);
}

TXssNumberFormat* TXLSWorksheet::NumberFormatOf(int32_t style) const {
    TXssDataStyleSheet& styles = Workbook.Manager.StyleSheet();
    // Index 0, a negative index and one past the end fall through to the default format. The
    // result is still null when that has no number format, and callers treat null as General.
    const TXssXF* xf = style > 0 && style < styles.XFs.Count() ? styles.XFs.GetItems(style) : nullptr;
    if (!xf) xf = styles.XFs.GetDefaultXF();
    return xf ? xf->GetNumFmt() : nullptr;
}

bool TXLSWorksheet::IsGeneralFormat(TXssNumberFormat* format) {
    if (!format || format->Index == 0) return true;
    // AppendNumber renders these three from the workbook's settings, so they are ruled out before
    // their format string is looked at.
    if (format->Index == 14 || format->Index == 22 || format->Index == 20) return false;
    // A format of its own that says "General" (as xlwt writes for every cell) is the General format.
    const std::string& code = format->GetFormatString();
    // An empty code counts as General. Length and first letter are compared first to spare the
    // full comparison, since this runs for each formatted number.
    return code.empty() || (code.size() == 7 && (code[0] == 'G' || code[0] == 'g') && UUtf8::SameTextAscii(code, "General"));
}

bool TXLSWorksheet::IsGeneralNumber(const TXLSCellValue& value) const {
    return (value.Type == xctFloat || value.Type == xctFloatFormula) && IsGeneralFormat(NumberFormatOf(value.Style));
}

// The number is written on success alone; on false the caller's variable keeps its old value.
bool TXLSWorksheet::GeneralNumberAt(int32_t col, int32_t row, double& number) const {
    TXLSCellValue value;
    if (!CellValue(col, row, value) || !IsGeneralNumber(value)) return false;
    number = value.Number;
    return true;
}

// The order of the tests matters: a missing format or index 0 is General, 14, 20 and 22 use the
// settings, then a format that spells out General is caught, and what is left goes to its mask.
void TXLSWorksheet::AppendNumber(std::string& out, double value, int32_t style, bool exact) {
    const TFormatSettings& fs = Workbook.Settings;
    const auto general = [&] {
        if (exact)
            AppendExactGeneral(out, value, fs.DecimalSeparator);
        else
            XssUtils::AppendFloatText(out, value, fs.DecimalSeparator);
    };
    TXssNumberFormat* format = NumberFormatOf(style);
    if (!format) return general();
    const bool date1904 = Workbook.Date1904();
    // Moves a serial of the 1904 system onto the 1900 scale the mask works with: serial 0 becomes
    // 1462, which is 1904-01-01. SerialToDateTime gets the unshifted value because it takes the
    // date system as an argument.
    const double serial = date1904 ? value + kDays1904 : value;
    double dateTime = 0;
    switch (format->Index) {
        case 0: return general();
        case 14:
        case 22:
            // A serial that is no date (1900-02-29) shows as the mask shows it.
            if (!XssUtils::SerialToDateTime(value, date1904, dateTime)) {
                // Raises for a negative serial too early to be a date. A serial like 60 passes,
                // and the break leads on to the mask.
                if (exact) CheckDateSerial(value, date1904);
                break;
            }
            out += FormatDateTime(format->Index == 14 ? fs.ShortDateFormat : fs.ShortDateFormat + " " + fs.LongTimeFormat,
                                  dateTime, fs);
            return;
        // The two date systems differ by whole days, so the unshifted serial gives the same time
        // of day: 0.75 is 18:00 in both.
        case 20: out += FormatDateTime(fs.LongTimeFormat, value, fs); return;
        default: break;
    }
    if (IsGeneralFormat(format)) return general();
    TExcelMask& mask = format->GetMask(fs);
    // A date format counts from the workbook's own first day.
    const bool isDate = (mask.Section(0).Flags & TMaskSection::fDate) != 0;
    if (isDate && exact) CheckDateSerial(value, date1904);
    out += mask.FormatNumber(isDate ? serial : value);
}

std::string TXLSWorksheet::AsFmtString(int32_t col, int32_t row) {
    TXLSCellValue value;
    return CellValue(col, row, value) ? ValueText(value, true) : std::string();
}

// Unlike AsFmtString this can raise an exception: with exact set, a date cell whose serial lies
// before 0001-01-01 is refused.
std::string TXLSWorksheet::AsLoadString(int32_t col, int32_t row) {
    TXLSCellValue value;
    return CellValue(col, row, value) ? ValueText(value, true, true) : std::string();
}

// Reads numbers and booleans straight from the stored item, so no number format applies. Texts and
// errors take a second lookup through AsString, which also decodes file escapes.
TValue TXLSWorksheet::AsVariant(int32_t col, int32_t row) {
    TXLSCellItem item;
    if (!Cells.FindCell(col, row, item)) return TValue::Integer(0);
    switch (TXLSCellMMU::CellType(item.Type)) {
        case xctBoolean: return TValue::Boolean(TXLSCellMMU::GetBoolean(item));
        case xctBooleanFormula: return TValue::Boolean(TXLSCellMMU::GetFormulaBoolean(item));
        case xctFloat: return TValue::Float(TXLSCellMMU::GetFloat(item));
        case xctFloatFormula: return TValue::Float(TXLSCellMMU::GetFormulaFloat(item));
        case xctString:
        case xctStringFormula:
        case xctError:
        case xctErrorFormula: return TValue::Text(AsString(col, row));
        default: return TValue::Integer(0);
    }
}

// A formula is held either as compiled tokens, which are decoded back to text, or as its source
// text, in which link numbers are replaced by their targets.
std::string TXLSWorksheet::AsFormula(int32_t col, int32_t row) {
    TXLSCellItem item;
    if (!Cells.FindCell(col, row, item) || !(item.Type & XLS_VAR_BIT)) {
        throw Exception("Cell is missing/is of wrong type");
    }
    if (TXLSCellMMU::IsFormulaCompiled(item)) {
        int32_t size = 0;
        const std::uint8_t* ptgs = TXLSCellMMU::GetFormulaPtgs(item, size);
        return Workbook.Formulas.DecodeFormula(&Cells, Index, ptgs, size, false);
    }
    std::string text = TXLSCellMMU::GetFormulaText(item);
    // "[n]" names external link n by its position.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') {
            std::size_t j = i + 1;
            // Reading stops once n reaches 100000, so a long run of digits cannot overflow it; the
            // digit left over then fails the test for ']' below.
            int32_t n = 0;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9' && n < 100000) n = n * 10 + (text[j++] - '0');
            const auto& links = Workbook.Manager.XLinks().Links;
            // With a second link whose target is Book.xlsx, "[2]Sheet1!A1" becomes
            // "[Book.xlsx]Sheet1!A1". Brackets without digits, "[0]" and numbers beyond the list
            // are copied unchanged.
            if (j > i + 1 && j < text.size() && text[j] == ']' && n > 0 && n <= static_cast<int32_t>(links.size())) {
                out += '[' + links[static_cast<std::size_t>(n - 1)].Target + ']';
                // Stands on the closing bracket, which the loop's own increment then steps over.
                i = j;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The style a newly written cell starts with: a non-zero column format wins over the row's style,
// and 0 is used when neither exists.
int32_t TXLSWorksheet::NewCellStyle(int32_t col, int32_t row) {
    TXLSColumn& column = Columns.Items(col);
    if (column.FormatIndex() != 0) return column.FormatIndex();
    if (const TXLSRowRecord* record = Cells.FindRowRecord(row)) return record->Style;
    return 0;
}

void TXLSWorksheet::SetAsString(int32_t col, int32_t row, std::string_view text) {
    Cells.SetAsString(col, row, text, NewCellStyle(col, row));
}

void TXLSWorksheet::SetAsFloat(int32_t col, int32_t row, double value) {
    Cells.SetAsFloat(col, row, value, NewCellStyle(col, row));
}

void TXLSWorksheet::CalcDimensions() {
    TXLSCellAreaRec area;
    // Inverted start values, so the first cell with content replaces all four. Content in B3 and
    // D2 gives rows 1 to 2 and columns 1 to 3. Without such a cell the area stays inverted, with
    // its first row greater than its last.
    area.Row1 = area.Col1 = INT_MAX;
    area.Row2 = area.Col2 = -2147483646;
    if (Cells.BeginIterate(0)) {
        while (Cells.IterateNext()) {
            // A cell that carries formatting alone does not widen the area.
            if (TXLSCellMMU::CellType(Cells.IterItem().Type) == xctBlank) continue;
            const int32_t c = Cells.IterCol(), r = Cells.IterRow();
            if (r < area.Row1) area.Row1 = r;
            if (r > area.Row2) area.Row2 = r;
            if (c < area.Col1) area.Col1 = c;
            if (c > area.Col2) area.Col2 = c;
        }
    }
    Sheet.SetDimension(area);
}

void TXLSWorksheet::StoreDimension() {
    // Has to run before Dimension() is read, which hands out the area computed here.
    Cells.CalcDimension();
    Sheet.SetDimension(Cells.Dimension());
}

// A blank but stored cell makes the sheet non-empty here, although CalcDimensions ignores it. The
// call restarts the cell store's iteration, so it must not be made inside a loop over the same
// cells.
bool TXLSWorksheet::IsEmpty() { return !Cells.BeginIterate(0) || !Cells.IterateNext(); }

// ---- TXLSWorkbook ----

TXLSWorkbook::TXLSWorkbook(TXssManager& manager, TXLSFormulaHandler& formulas, TXLSErrorManager& errors,
                           const TFormatSettings& settings)
    : Manager(manager), Formulas(formulas), Errors(errors), Settings(settings) {}

TXLSWorkbook::~TXLSWorkbook() = default;

// The cast is unchecked: the model's DefinedNames must have been created as a TXLSNames.
TXLSNames& TXLSWorkbook::Names() const { return static_cast<TXLSNames&>(*Manager.Workbook().DefinedNames); }

bool TXLSWorkbook::Date1904() const { return Manager.Workbook().WorkbookPr.date1904; }

bool TXLSWorkbook::InsertBIFFPicture(const TXLSPicture&, int32_t, const TDrwAnchor&) { return false; }

// ---- TXLSDrawing ----

bool TXLSDrawing::AddToDrawing(const TXLSPicture& picture) {
    // Gives null both for a sheet without a drawing and for a drawing of another kind; the picture
    // is then not placed.
    auto* drawing = dynamic_cast<TXGDDocXLSXDrawing*>(Sheet.Sheet.Drawing.get());
    if (drawing == nullptr || picture.Bytes.empty()) return false;
    // The .xls offsets are parts of a column and a row; as EMU they are taken on a column of
    // 64 pixels and a row of 20 (9,525 EMU a pixel).
    const TDrwAnchor& a = picture.Anchor;
    // The clamp keeps the offset inside its column: 512 gives 304800, half the width, and 1023
    // gives 609004, just short of the next column.
    const auto colOff = [](int32_t dx) { return static_cast<int32_t>(std::clamp(dx, 0, 1023) * 609600LL / 1024); };
    const auto rowOff = [](int32_t dy) { return static_cast<int32_t>(std::clamp(dy, 0, 255) * 190500LL / 256); };
    drawing->AddPicture(picture.Name, picture.Type, picture.Bytes,
                        {a.Col1, colOff(a.Dx1), a.Row1, rowOff(a.Dy1), a.Col2, colOff(a.Dx2), a.Row2, rowOff(a.Dy2)},
                        Sheet.Workbook.Manager.Graphics());
    return true;
}

bool TXLSDrawing::AddPicture(const TXLSPicture& picture) {
    const bool placed = AddToDrawing(picture);
    // The BIFF call stands left of the || on purpose: with the operands swapped, a picture already
    // placed in the sheet's drawing would never reach the BIFF layer.
    return Sheet.Workbook.InsertBIFFPicture(picture, Sheet.Index, picture.Anchor) || placed;
}

TXLSWorksheet* TXLSWorkbook::Find(std::string_view name) const {
    const int32_t i = Manager.Worksheets().Find(name);
    // The index comes from the model's list but is used on the wrappers. The check against Count
    // covers the time when the wrappers are cleared and the model still has sheets.
    return i >= 0 && i < Count() ? Items(i) : nullptr;
}

std::string TXLSWorkbook::UniqueName() const {
    for (int32_t i = 0; i <= 1000; ++i) {
        // Numbering starts at the model's sheet count, which already includes a sheet just added
        // by Add or Insert. Adding to Sheet1 and Sheet2 therefore tries Sheet3 first; a taken name
        // moves on to the next number, for 1001 attempts.
        std::string name = DefaultSheetName + std::to_string(i + Manager.Worksheets().Count());
        if (Manager.Worksheets().Find(name) < 0) return name;
    }
    throw Exception("Can not create unique worksheet name");
}

TXLSWorksheet* TXLSWorkbook::Add() {
    // The model sheet comes first because the wrapper keeps references into it. A sheet at the end
    // moves no existing index, so no formula needs adjusting here.
    TXssDataWorksheet* sheet = Manager.Worksheets().Add(-1);
    sheet->Name = UniqueName();
    if (BIFF) BIFF->Sheets.Add(0)->SetName(sheet->Name);
    auto ws = std::make_unique<TXLSWorksheet>(*this, *sheet);
    // Taken before the move, which leaves ws empty; the list owns the wrapper from then on.
    TXLSWorksheet* raw = ws.get();
    worksheets_.Add(std::move(ws));
    return raw;
}

void TXLSWorkbook::PrepareFormulas() {
    TXssDataWorksheets& sheets = Manager.Worksheets();
    Manager.BeginProgress(xptCompileFormulas, sheets.Count());
    const bool withNames = Names().Count() > 0;
    std::vector<std::uint8_t> ptgs;
    for (int32_t s = 0; s < sheets.Count(); ++s) {
        TXLSCellMMU& cells = *sheets.GetItems(s)->Cells;
        // Expects one wrapper per model sheet in the same order. Compiling thus also refreshes the
        // used area stored for the sheet.
        Items(s)->StoreDimension();
        // Positions first: storing tokens may move the memory the iteration stands on.
        std::vector<std::pair<int32_t, int32_t>> pending;
        if (cells.BeginIterate(0)) {
            while (cells.IterateNext()) {
                const TXLSCellItem& item = cells.IterItem();
                if ((item.Type & XLS_VAR_BIT) && !TXLSCellMMU::IsFormulaCompiled(item)) {
                    pending.emplace_back(cells.IterCol(), cells.IterRow());
                }
            }
        }
        for (const auto& [col, row] : pending) {
            TXLSCellItem item;
            // Looked up afresh, since storing the previous formula's tokens may have moved the
            // item seen during the iteration.
            if (!cells.FindCell(col, row, item)) continue;
            const std::string text = TXLSCellMMU::GetFormulaText(item);
            const int32_t size = withNames ? Formulas.EncodeFormulaAt(text, ptgs, s, col, row, true)
                                           : Formulas.EncodeFormulaAt(text, ptgs, s, -1, -1, true);
            // A formula that yields no tokens keeps its text, and SheetsChanged passes over it.
            if (size > 0) cells.SetFormulaPtgs(col, row, item, ptgs.data(), size);
        }
        Manager.ProgressStep(s + 1);
    }
    Manager.EndProgress();
    // Lets later Insert and Delete calls skip this pass until AfterRead or ClearSheets resets the
    // flag.
    formulasPrepared_ = true;
}

// Passes a change of the sheet order on to compiled formulas and defined names. The delta is
// positive for inserted sheets and negative for deleted ones: Insert(1, 2) arrives as (1, 2),
// Delete(1, 3) as (1, -3).
void TXLSWorkbook::SheetsChanged(int32_t index, int32_t delta) {
    TXssDataWorksheets& sheets = Manager.Worksheets();
    for (int32_t s = 0; s < sheets.Count(); ++s) {
        TXLSCellMMU& cells = *sheets.GetItems(s)->Cells;
        if (!cells.BeginIterate(0)) continue;
        while (cells.IterateNext()) {
            const TXLSCellItem& item = cells.IterItem();
            if (!(item.Type & XLS_VAR_BIT) || !TXLSCellMMU::IsFormulaCompiled(item)) continue;
            int32_t size = 0;
            // The tokens are rewritten where they lie: the size stays.
            auto* ptgs = const_cast<std::uint8_t*>(TXLSCellMMU::GetFormulaPtgs(item, size));
            XLSFormula::AdjustSheetRefs(ptgs, size, index, delta);
        }
    }
    Names().AdjustSheets(index, delta);
}

void TXLSWorkbook::Insert(int32_t index, int32_t count) {
    if (index < 0 || count <= 0) return;
    // A position past the end means appending; a negative one was already ignored above.
    if (index > Count()) index = Count();
    // Must come before SheetsChanged, which skips formulas still held as text.
    if (!formulasPrepared_) PrepareFormulas();
    SheetsChanged(index, count);
    for (int32_t i = 0; i < count; ++i) {
        TXssDataWorksheet* sheet = Manager.Worksheets().Insert(index + i);
        // Named after insertion, so the count includes the new sheet. Inserting two at position 1
        // of Sheet1, Sheet2 gives Sheet1, Sheet3, Sheet4, Sheet2.
        sheet->Name = UniqueName();
        if (BIFF) BIFF->Sheets.Insert(index + i)->SetName(sheet->Name);
        worksheets_.Insert(index + i, std::make_unique<TXLSWorksheet>(*this, *sheet));
    }
}

void TXLSWorkbook::Delete(int32_t index, int32_t count) {
    if (index < 0 || index >= Count() || count <= 0) return;
    // Done while the sheets to be deleted still exist, so formulas that refer to them are compiled
    // against the full list.
    if (!formulasPrepared_) PrepareFormulas();
    // Cuts the count to the sheets that exist: with five sheets, Delete(3, 10) removes two, and
    // SheetsChanged below gets -2.
    count = std::min(count, Count() - index);
    for (int32_t i = 0; i < count; ++i) {
        // The index stays the same in each round because the following sheets move down. The
        // wrapper goes before its model sheet, as it holds references into it.
        worksheets_.Delete(index);
        Manager.Worksheets().Delete(index);
        if (BIFF && index < BIFF->Sheets.Count()) BIFF->Sheets.Delete(index, false);
    }
    SheetsChanged(index, -count);
}

void TXLSWorkbook::AfterRead() {
    // Freshly read formulas may still be text, so the next Insert or Delete has to compile them
    // again.
    formulasPrepared_ = false;
    worksheets_.Clear();
    TXssDataWorksheets& sheets = Manager.Worksheets();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        worksheets_.Add(std::make_unique<TXLSWorksheet>(*this, *sheets.GetItems(i)));
    }
    // Set before CompileAll so that the names are compiled with the BIFF names of this read in
    // place, or with none for other formats.
    Names().BiffNames = BIFF ? &BIFF->ExternalNames() : nullptr;
    Names().CompileAll();
}

void TXLSWorkbook::PrepareSave() {
    for (int32_t i = 0; i < Count(); ++i) Items(i)->StoreDimension();
}

void TXLSWorkbook::ClearSheets() {
    // Drops the wrappers, not the model's sheets; until AfterRead rebuilds them, Count is 0 and
    // Find returns nullptr.
    worksheets_.Clear();
    formulasPrepared_ = false;
    BIFF.reset();
}

}  // namespace qm
