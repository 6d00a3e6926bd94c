#pragma once

namespace qm {

// Registers the delimited-text source's option model and the folder choice
// by their unit-qualified names ("UTxtSourceOptions.TTxtSourceOptions",
// "UFolderChoiceOptions.TFolderChoiceOptions"). Called once at start-up.
void RegisterTxtSourceClasses();

}  // namespace qm
