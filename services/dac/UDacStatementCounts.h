#pragma once
#include <string>

namespace qm {

// Statements prepared through the layer's queries in this process, and how many of them count
// rows ("select count(...)"): what a check of a run's database work reads. With the environment
// variable QM_DAC_STATEMENT_COUNTS naming a file, the process appends
// "prepared=<n> counts=<m>" to it when it ends.

// Notes one statement about to be prepared.
void NoteDacStatement(const std::string& sql);

}  // namespace qm
