#pragma once

namespace qm {

class TColumnGrid;

// The column map of the file destination pages: "Include", "Source Column",
// "Destination Column", "Date Format", "NullIf" and, on the pages that have
// it, "IsNumeric".
void AddFileMapColumns(TColumnGrid* grid, bool withIsNumeric);

}  // namespace qm
