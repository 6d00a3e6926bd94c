#include "excel/component/UExcelObject.h"

#include <cstring>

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
    if (!GeneralNumber(row, column, number)) {
        AppendFormattedText(row, column, out);
        return false;
    }
    char bytes[sizeof number];
    std::memcpy(bytes, &number, sizeof number);
    out.append(bytes, sizeof bytes);
    return true;
}

}  // namespace qm
