#pragma once

namespace qm {

// Registers the parts of the load pages (text, folder, XML and JSON sources,
// the table destination and its column map) by their class names.
void RegisterLoadPageClasses();

}  // namespace qm
