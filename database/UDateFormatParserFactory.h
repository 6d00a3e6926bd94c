#pragma once
#include <memory>
#include <string>

#include "foundation/UDateFormatParser.h"

namespace qm {

// Makes the date-format parsers of the seven database kinds creatable by
// name ("UOracleDateFormatParser.TOracleDateFormatParser", ...). Called once
// at start-up by the class registration; calling it again does no harm.
void RegisterDateFormatParsers();

// The parser of a database kind ("Oracle", "MsSql", ...) or provider name
// ("SQL Server"), created by name; the kind-less base parser for "".
// An unregistered kind raises "Can not find class type: <name>".
std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& kind);

}  // namespace qm
