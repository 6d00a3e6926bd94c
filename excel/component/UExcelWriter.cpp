/*
 * Steers the writing of records into worksheets and leaves every workbook operation to a
 * descendant's virtual methods. BeforeWork checks the target, opens the workbook and prepares the
 * first sheet; SetValue or SetTypedNumber then fill a record cell by cell, and Write ends it.
 * NeedNewSheet carries the change of sheet from a full one to the next record's first cell.
 * AfterWork saves or discards, depending on Aborted. The free functions above and in
 * UExcelWriterUtil classify file names, read number texts and keep sheet names within 31
 * characters.
 */
#include "excel/component/UExcelWriter.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/USafeFileStream.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

std::string LowerExtension(const std::string& fileName) {
    return UUtf8::AsciiLower(std::filesystem::path(fileName).extension().string());
}

// Characters a sheet name cannot hold; the reading programs refuse such a workbook.
bool IsSheetNameBadChar(char c) {
    return c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\';
}

}  // namespace

bool IsOOXMLName(const std::string& fileName) {
    const std::string ext = LowerExtension(fileName);
    return ext == ".xlsx" || ext == ".xlsb" || ext == ".xlsm";
}

namespace UExcelWriterUtil {

// Scans the whole text first, so that words from_chars would accept, such as "inf" or "nan", are
// refused. "5." and ".5" pass; "." and "1e" do not. On false, value is left untouched.
bool ParseNumber(std::string_view text, double& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != n) return false;
    // from_chars takes no "+" sign: parse from the digits and apply the sign after.
    double result = 0;
    const char* first = text.data() + start;
    const auto [end, error] = std::from_chars(first, text.data() + n, result);
    if (error != std::errc() || end != text.data() + n) return false;
    // text[0] exists here: at least one digit was counted.
    value = text[0] == '-' ? -result : result;
    return true;
}

// Prints the double back as a whole number and compares the digits. "9007199254740993" reads as
// 9007199254740992, so the result is true; sign and leading zeros are passed over, since the
// printed form has neither.
bool LosesDigits(std::string_view text, double value) {
    std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // Only whole numbers: a decimal's last digits are a matter of precision, not of identity.
    if (text.find_first_not_of("0123456789", start) != std::string_view::npos) return false;
    while (start + 1 < text.size() && text[start] == '0') ++start;
    const std::string_view digits = text.substr(start);
    if (digits.size() <= 15) return false;  // every such integer is a double
    // The largest double has 309 digits before the point, so the buffer holds any finite value.
    char exact[400];
    const auto [end, error] = std::to_chars(exact, exact + sizeof exact, std::fabs(value), std::chars_format::fixed, 0);
    return error != std::errc() || std::string_view(exact, static_cast<std::size_t>(end - exact)) != digits;
}

std::string_view CutChars(std::string_view text, std::size_t chars) {
    // A character takes at least one byte, so a text of no more bytes than chars needs no count.
    if (text.size() <= chars) return text;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls only where a new
        // character starts.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == chars) return text.substr(0, i);
    }
    return text;
}

std::string SequenceSheetName(const std::string& base, int32_t counter) {
    if (counter <= 1) return base;
    std::string suffix(1, '_');
    suffix += std::to_string(counter);
    // Counter 12 gives "_12" and leaves 28 characters for the base; counter 100 leaves 27.
    std::string name(CutChars(base, 31 - suffix.size()));
    name += suffix;
    return name;
}

}  // namespace UExcelWriterUtil

void TExcelWriter::SetSheetName(const std::string& name) {
    std::string clean = name;
    // Replacing single bytes is sound in UTF-8: these ASCII characters never occur inside a longer
    // sequence.
    for (char& c : clean)
        if (IsSheetNameBadChar(c)) c = '_';
    BaseSheetName = std::string(UExcelWriterUtil::CutChars(clean, 28));
    CurrentSheetName = BaseSheetName;
    SheetCounter = 1;
}

void TExcelWriter::CheckTarget() {
    // Must be tested by itself, because IsOOXMLName counts .xlsb among its names.
    if (LowerExtension(FileName) == ".xlsb")
        throw Exception("Can not write Xlsb (binary) files, please try Xlsx (Excel 2007) format.");
    if (!IsOOXMLName(FileName) && GetFieldCount() > XlsMaxColumns)
        throw Exception("Field count is more then Xls file max column count 255, please try Xlsx (Excel 2007) format.");
}

void TExcelWriter::Backup(bool replace) {
    // Raises before either flag is set, so a refused target leaves the writer unchanged.
    CheckTarget();
    // Made when the new workbook is put in place, never before: until then the old one stays
    // where it was, and a run that does not end leaves no backup behind.
    KeepBackup = true;
    ReplaceFile = replace;
}

int32_t TExcelWriter::FormatMaxRows() const { return IsOOXMLName(FileName) ? XlsxMaxRows : XlsMaxRows; }

bool TExcelWriter::IsNumericColumn(int index) const {
    if (!UseFieldTypes || index < 0 || static_cast<std::size_t>(index) >= SourceFieldNames.Count()) return false;
    const auto type = FieldTypes.find(SourceFieldNames[static_cast<std::size_t>(index)]);
    return type != FieldTypes.end() && UDBUtil::IsNumericFieldType(type->second);
}

void TExcelWriter::BeforeWork() {
    CheckTarget();
    ForceFileFolder();
    // A read-only workbook or one another program holds is refused before any row.
    TSafeFileStream::CheckReplaceable(FileName);
    NoteOldFile();
    Aborted = false;
    Opened = false;
    NeedNewSheet = true;
    // More rows than the format holds would be cut when the file is written.
    if (RecordLimit <= 0 || RecordLimit > FormatMaxRows()) RecordLimit = FormatMaxRows();
    UseFieldTypes = !FieldTypes.empty();
    if (BaseSheetName.empty()) SetSheetName("Sheet1");
    SheetCounter = 1;
    CurrentSheetName = BaseSheetName;
    std::error_code ec;
    // When the existence test itself fails, exists returns false and the run takes the new-file
    // path.
    IsNewFile = ReplaceFile || !std::filesystem::exists(FileName, ec);
    OpenWorkbook();
    if (IsNewFile) {
        DeleteAllSheets();
        AddSheet();
    } else if (UUtf8::AsciiLower(SaveType) == "replace") {
        DeleteSheet();
        AddSheet();
    } else {
        PrepareAppend();
    }
    NeedNewSheet = false;
    SelectTargetSheet();
    // Set last: if a step above raises, IsAllOrNothing still answers false.
    Opened = true;
}

void TExcelWriter::StartNextSheet() {
    ++SheetCounter;
    CurrentSheetName = UExcelWriterUtil::SequenceSheetName(BaseSheetName, SheetCounter);
    // Called whatever SaveType says, so that a sheet already bearing the next name in the sequence
    // gives way even when appending.
    DeleteSheet();
    AddSheet();
    SelectTargetSheet();
}

void TExcelWriter::SetValue(int column, std::string_view value) {
    // The sheet changes at the next record's first cell, not when the last one filled up, so data
    // that exactly fills a sheet is not followed by an empty one.
    if (NeedNewSheet) {
        NeedNewSheet = false;
        StartNextSheet();
    }
    WriteCell(column, value);
}

bool TExcelWriter::SetTypedNumber(int column, const TDataReader::TTypedNumber& value) {
    // Tested before the change of sheet, so a value refused here has no side effect. If
    // WriteNumberCell refuses instead, the new sheet is already in place and a following SetValue
    // does not start another.
    if (value.Kind != TDataReader::TTypedKind::Number) return false;
    if (NeedNewSheet) {
        NeedNewSheet = false;
        StartNextSheet();
    }
    return WriteNumberCell(column, value.Value);
}

void TExcelWriter::Write() {
    EndRow();
    ++RowInSheet;
    // After the increment RowInSheet equals the rows used, header included: with a limit of 3,
    // rows 0 to 2 are filled and the flag is raised after row 2.
    if (RowInSheet >= RecordLimit) NeedNewSheet = true;
}

void TExcelWriter::AfterWork() {
    Opened = false;
    if (Aborted)
        DiscardWorkbook();
    else
        CloseWorkbook();
}

// Discards at once. An AfterWork that follows sees Aborted and calls DiscardWorkbook again, so a
// descendant must allow a second call.
void TExcelWriter::AbortWork() {
    Aborted = true;
    Opened = false;
    DiscardWorkbook();
}

}  // namespace qm
