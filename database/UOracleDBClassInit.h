#pragma once

namespace qm {

// The Oracle classes of a DB object: provider, dialect and dictionary.
void RegisterOracleDBClasses();

}  // namespace qm
