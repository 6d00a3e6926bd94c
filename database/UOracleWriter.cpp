#include "database/UOracleWriter.h"

#include "foundation/Exception.h"

namespace qm {

bool TOracleWriter::HasBFileColumn() {
    const TStringList& types = TableStruct().FieldDBTypes;
    for (std::size_t i = 0; i < types.Count(); ++i)
        if (types.ValueFromIndex(i) == "BFILE") return true;
    return false;
}

void TOracleWriter::SelectWriteMethod() {
    SelectArrayBindingMethod();
}

void TOracleWriter::CheckDestination() {
    if (!HasBFileColumn()) return;
    AbortFlag = true;
    throw Exception("BFILE is not supported now.");
}

}  // namespace qm
