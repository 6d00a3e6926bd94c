#include "foundation/UPartRowDataReader.h"

#include <algorithm>

namespace qm {

std::int64_t TPartRowDataReader::GetRowCount() {
    const std::int64_t inner = Inner->GetRowCount();
    if (inner < 0) return -1;
    return std::max<std::int64_t>(0, std::min(inner - FirstRow + 1, WindowRows));
}

bool TPartRowDataReader::HasNext() {
    // Not yet moved into the window (nothing calls GotoIndex when the count is
    // not known): the skipped rows stay skipped.
    if (GetRowIndex() < 1) GotoIndex(1);
    return GetRowIndex() <= WindowRows && Inner->HasNext();
}

}  // namespace qm
