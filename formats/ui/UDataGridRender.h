#pragma once

namespace qm {

class TDataReader;
class TStringGrid;

namespace UDataGridRender {

// The first rows of an opened reader into the grid: a header row of field
// names (when the reader has a header), the row numbers in column 0, at most
// maxRows rows and 600 characters per cell. The reader ends on the last row shown.
void RenderPreview(TStringGrid& grid, TDataReader& reader, int maxRows);

}  // namespace UDataGridRender
}  // namespace qm
