/*
 * Fetches a whole catalogue answer into memory on Open and then hands it out row by row, next_
 * marking the next row until Close resets both.
 */
#include "services/dac/UUniMetaData.h"

#include "foundation/Exception.h"

namespace qm {

void TUniMetaData::Open() {
    Close();
    if (!connection_) throw Exception("Connection is not defined");
    rows_ = connection_->Session().MetaData(MetaDataKind, Restrictions);
    OpenCursor(rows_.Columns);
}

void TUniMetaData::Close() {
    CloseCursor();
    rows_ = {};
    next_ = 0;
}

bool TUniMetaData::FetchRow(std::vector<TValue>& row) {
    if (next_ >= rows_.Rows.size()) return false;
    row = rows_.Rows[next_++];
    return true;
}

}  // namespace qm
