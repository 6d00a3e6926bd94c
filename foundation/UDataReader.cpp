/*
 * Default bodies for row sources: the position and description texts, built from RowIndex and
 * virtual calls, and a plain OpenFirst.
 */
#include "foundation/UDataReader.h"

namespace qm {

std::string TDataReader::GetPositionText() {
    return " Row " + std::to_string(RowIndex);
}

std::string TDataReader::Describe() {
    return std::string("DataReader class ") + ClassName() + "\r\n Desc: " + GetSourceDescription();
}

// The row limit is ignored here, so a source that can stop early must override this.
void TDataReader::OpenFirst(std::int64_t) {
    Open();
}

}  // namespace qm
