#pragma once

namespace qm {

// Makes the window's session classes known: the generic packages a product
// may name in its registries, and the save question and dialog of the session
// manager. Called once by the windowed road, and by tests.
void RegisterSessionUIClasses();

}  // namespace qm
