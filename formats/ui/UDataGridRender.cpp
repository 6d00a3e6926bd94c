/*
 * Fills a grid with the first rows of a reader, with row numbers in column 0 and the field names
 * in row 0. Reading starts at the reader's current row and moves it forward.
 */
#include "formats/ui/UDataGridRender.h"

#include <algorithm>

#include "foundation/UDataReader.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UStringGrid.h"

namespace qm::UDataGridRender {

void RenderPreview(TStringGrid& grid, TDataReader& reader, int maxRows) {
    constexpr std::size_t maxChars = 600;
    const int rows = static_cast<int>(std::min<std::int64_t>(reader.GetRowCount(), maxRows));
    const int cols = reader.GetFieldCount();
    grid.setColCount(cols + 1);
    // A negative row count still leaves the heading row.
    grid.setRowCount(std::max(rows, 0) + 1);
    const int fontSize = std::max(grid.fontSize(), 1);
    for (int i = 0; i < cols; ++i) {
        if (!reader.HasHeader()) continue;
        const std::string name = reader.GetFieldName(i);
        grid.setCell(i + 1, 0, ToQ(name));
        if (!name.empty()) grid.setColWidth(i + 1, fontSize * static_cast<int>(UUtf8::Length(name)) + 5);
    }
    for (int r = 1; r <= rows; ++r) {
        grid.setCell(0, r, QString::number(r));
        for (int i = 0; i < cols; ++i) {
            std::string value = reader.GetFieldText(i);
            // Length and cut count characters, not bytes, so a multi-byte character is not split.
            if (UUtf8::Length(value) > maxChars) value = std::string(UUtf8::Left(value, maxChars));
            grid.setCell(i + 1, r, ToQ(value));
            const int length = static_cast<int>(UUtf8::Length(value));
            const int width = grid.colWidth(i + 1);
            // With font size 10, a text of 20 characters widens a column of 120 to 205.
            if (width < 300 && width < length * fontSize)
                grid.setColWidth(i + 1, fontSize * length + 5);
            else if (width >= 300)
                grid.setColWidth(i + 1, 300);
        }
        // The reader stays on the last row shown instead of stepping beyond it.
        if (r < rows) reader.Next();
    }
}

}  // namespace qm::UDataGridRender
