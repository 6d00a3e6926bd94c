#pragma once

namespace qm {

// Registers the table destination's option model by its unit-qualified name
// ("UTableDestOptions.TTableDestOptions"). Called once at start-up.
void RegisterTableDestClasses();

}  // namespace qm
