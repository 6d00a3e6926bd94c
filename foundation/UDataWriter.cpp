/*
 * Default bodies for row sinks: unless overridden, values, source structure and sample rows are
 * ignored. The two texts come from the virtual GetOldRowCount and GetDestDescription, so
 * descendants change the facts without rebuilding the wording.
 */
#include "foundation/UDataWriter.h"

namespace qm {

void TDataWriter::SetValue(int, std::string_view) {}

void TDataWriter::InitBySourceTableStruct(TTableStruct&) {}

void TDataWriter::ReadSourceSample(const std::vector<std::vector<std::string>>&) {}

std::string TDataWriter::KeptText() {
    return "Replace rolled back: the table keeps its " + std::to_string(GetOldRowCount()) + " old rows";
}

std::string TDataWriter::Describe() {
    return std::string("DataWriter class ") + ClassName() + "\r\n Desc: " + GetDestDescription();
}

}  // namespace qm
