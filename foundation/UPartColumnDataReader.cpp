#include "foundation/UPartColumnDataReader.h"

#include <charconv>

#include "foundation/Exception.h"

namespace qm {

int TPartColumnDataReader::InnerColumn(int column) const {
    const std::string& entry = Columns[static_cast<std::size_t>(column)];
    int value = 0;
    const auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    if (ec != std::errc() || end != entry.data() + entry.size() || entry.empty())
        throw Exception("'" + entry + "' is not a valid integer value");
    return value;
}

std::string TPartColumnDataReader::GetFieldName(int column) {
    const int inner = InnerColumn(column);
    return inner == -1 ? std::string() : Inner->GetFieldName(inner);
}

std::string TPartColumnDataReader::GetFieldText(int column) {
    const int inner = InnerColumn(column);
    return inner == -1 ? std::string() : Inner->GetFieldText(inner);
}

std::string TPartColumnDataReader::FilteredValue(int column) {
    const int inner = InnerColumn(column);
    return inner == -1 ? std::string() : Inner->FilteredValue(inner);
}

}  // namespace qm
