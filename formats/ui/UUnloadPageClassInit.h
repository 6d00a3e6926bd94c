#pragma once

namespace qm {

// Registers the part classes of the unload pages (table, query and
// multi-table sources, the file exports, the column and item maps and the
// LOB settings) by the names the factories give.
void RegisterUnloadPageClasses();

}  // namespace qm
