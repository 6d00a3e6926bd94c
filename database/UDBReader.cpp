/*
 * Builds a reader's source description and bad-file path from its public fields.
 */
#include "database/UDBReader.h"

#include "database/UBadFileCreator.h"
#include "foundation/UStringUtil.h"

namespace qm {

std::string TDBReader::GetSourceDescription() {
    // A SourceKind other than exactly "Table", even an empty one, is described as a query.
    if (SourceKind != "Table") return "From Query: " + UStringUtil::ElideMiddle(Sql, 256, 40, 20);
    return "From Table: " + (Schema.empty() ? Table : Schema + "." + Table);
}

std::string TDBReader::GetBadFileName() {
    return TBadFileCreator::DocumentsBadFileFolder() + "/" + FoldCase(Table) + "_bad.csv";
}

}  // namespace qm
