#pragma once

namespace qm {

// Registers the XML source's option model by its unit-qualified name
// ("UXmlSourceOptions.TXmlSourceOptions"). Called once at start-up.
void RegisterXmlSourceClasses();

}  // namespace qm
