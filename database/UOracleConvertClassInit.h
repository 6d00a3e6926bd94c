#pragma once

namespace qm {

// The Oracle classes of loads: the writer and the date-format parser.
void RegisterOracleConvertClasses();

}  // namespace qm
