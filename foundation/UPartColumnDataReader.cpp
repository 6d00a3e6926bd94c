#include "foundation/UPartColumnDataReader.h"

#include "foundation/UMathUtil.h"

namespace qm {

int TPartColumnDataReader::InnerColumn(int column) const {
    return UMathUtil::StrToInt(Columns[static_cast<std::size_t>(column)]);
}

std::string TPartColumnDataReader::GetFieldName(int column) {
    const int inner = InnerColumn(column);
    return inner == -1 ? std::string() : Inner->GetFieldName(inner);
}

std::string TPartColumnDataReader::GetFieldText(int column) {
    const int inner = InnerColumn(column);
    return inner == -1 ? std::string() : Inner->GetFieldText(inner);
}

bool TPartColumnDataReader::IsNullValue(int column) {
    const int inner = InnerColumn(column);
    return inner >= 0 && Inner->IsNullValue(inner);
}

std::string TPartColumnDataReader::FilteredValue(int column) {
    const int inner = InnerColumn(column);
    return inner == -1 ? std::string() : Inner->FilteredValue(inner);
}

}  // namespace qm
