#include "excel/component/UExcelObject.h"

#include <cmath>
#include <cstring>

#include "foundation/UDateTime.h"
#include "foundation/UUtf8.h"

namespace qm {

void TExcelObject::Open(const std::string& fileName) {
    RowCounts.clear();
    FirstRows.clear();
    SheetNames.Clear();
    FileName = fileName;
    OpenFile();
    LoadInfo();
}

void TExcelObject::LoadInfo() {
    LoadSheetNames();
    AfterLoadSheetNames();
    const auto count = static_cast<std::int32_t>(SheetNames.Count());
    for (std::int32_t i = 0; i < count; ++i) RowCounts[SheetNames[static_cast<std::size_t>(i)]] = GetSheetRowCount(i);
    for (std::int32_t i = 0; i < count; ++i) FirstRows[SheetNames[static_cast<std::size_t>(i)]] = GetSheetFirstRow(i);
    // Dropped sheets keep their figures in the maps; only the list forgets them.
    for (std::int32_t i = count - 1; i >= 0; --i)
        if (IsSheetSkipped(i)) SheetNames.Delete(static_cast<std::size_t>(i));
    TotalRows = 0;
    for (const std::string& name : SheetNames) TotalRows += RowCounts[name];
}

const std::string& TExcelObject::CurrentSheetName() const {
    return SheetNames[static_cast<std::size_t>(CurrentSheetIndex)];
}

const TStringList& TExcelObject::CurrentFirstRow() const {
    static const TStringList none;
    const auto it = FirstRows.find(CurrentSheetName());
    return it == FirstRows.end() ? none : it->second;
}

std::int32_t TExcelObject::CurrentRowCount() const {
    const auto it = RowCounts.find(CurrentSheetName());
    return it == RowCounts.end() ? 0 : it->second;
}

bool TExcelObject::GuessHeader() const {
    if (SheetNames.Empty()) return false;
    for (const std::string& text : CurrentFirstRow()) {
        const std::string upper = UUtf8::AsciiUpper(text);
        for (const std::string_view end : {"ID", "NAME", "DATE"})
            if (upper.size() >= end.size() && upper.compare(upper.size() - end.size(), end.size(), end) == 0)
                return true;
    }
    return false;
}

bool TExcelObject::AppendNumberOrText(std::int32_t row, std::int32_t column, std::string& out) {
    double number = 0;
    bool withTime = false;
    if (GeneralNumber(row, column, number)) {
        char bytes[sizeof number];
        std::memcpy(bytes, &number, sizeof number);
        out.append(bytes, sizeof bytes);
        return true;
    }
    if (IsoDate(row, column, number, withTime)) {
        AppendIsoDateRaw(out, number, withTime);
        return true;
    }
    AppendFormattedText(row, column, out);
    return false;
}

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Serials of 1900-03-01 and of 10000-01-01.
constexpr std::int64_t kFirstIsoDay = 61, kEndIsoDay = 2958466;

// The serial rounded to whole seconds, as a date format without fractions of a second shows it.
std::int64_t SerialSeconds(double serial) {
    return std::llround(serial * static_cast<double>(kSecondsPerDay));
}

// Digits of value, right-aligned in text[0 .. digits).
void PutDigits(char* text, std::int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool TExcelObject::IsIsoDateSerial(double serial) {
    if (!(serial >= static_cast<double>(kFirstIsoDay) && serial < static_cast<double>(kEndIsoDay))) return false;
    return SerialSeconds(serial) / kSecondsPerDay < kEndIsoDay;
}

void TExcelObject::AppendIsoDateText(std::string& out, double serial, bool withTime) {
    const std::int64_t total = SerialSeconds(serial);
    const std::int64_t rest = total % kSecondsPerDay;
    // Whole days from 1899-12-30, the count the project's dates keep.
    int year = 0, month = 0, day = 0;
    DecodeDays(total / kSecondsPerDay, year, month, day);
    // Every date of a column comes here: written in place at the text's end. Built in a local
    // buffer and appended, the wide copy read back the digits' narrow stores and stalled on them.
    const std::size_t at = out.size();
    out.resize(at + (withTime ? 19 : 10));
    char* text = out.data() + at;
    PutDigits(text, year, 4);
    text[4] = '-';
    PutDigits(text + 5, month, 2);
    text[7] = '-';
    PutDigits(text + 8, day, 2);
    if (!withTime) return;
    text[10] = ' ';
    PutDigits(text + 11, rest / 3600, 2);
    text[13] = ':';
    PutDigits(text + 14, rest / 60 % 60, 2);
    text[16] = ':';
    PutDigits(text + 17, rest % 60, 2);
}

void TExcelObject::AppendIsoDateRaw(std::string& out, double serial, bool withTime) {
    char bytes[sizeof serial];
    std::memcpy(bytes, &serial, sizeof serial);
    out.append(bytes, sizeof bytes);
    out += withTime ? 'T' : 'D';
}

}  // namespace qm
