/*
 * Keeps one row's column texts for reuse from row to row. A column counts as set while its stamp
 * equals the current one, so clearing changes one number and leaves old texts behind; check Has
 * before Get. Reset sizes the arrays and must precede any access by column.
 */
#include "formats/UValueRow.h"

#include <algorithm>
#include <utility>

#include "foundation/UStringList.h"
#include "foundation/UStringUtil.h"

namespace qm {

void TColumnStamps::Reset(std::size_t columns) {
    stamps_.assign(columns, 0);
    stamp_ = 1;
}

void TColumnStamps::Clear() {
    // On wrapping to 0 the stamp would match every unmarked column, so all are zeroed and counting
    // restarts at 1.
    if (++stamp_ == 0) {
        std::fill(stamps_.begin(), stamps_.end(), 0);
        stamp_ = 1;
    }
}

void TValueRow::Reset(std::size_t columns) {
    texts_.assign(columns, std::string());
    set_.Reset(columns);
}

void TValueRow::Set(std::size_t column, std::string_view text) {
    texts_[column].assign(text);
    set_.Mark(column);
}

void TViewRow::Reset(std::size_t columns) {
    views_.assign(columns, std::string_view());
    owned_.assign(columns, std::string());
    set_.Reset(columns);
}

void TViewRow::SetOwned(std::size_t column, std::string text) {
    owned_[column] = std::move(text);
    // The view is taken after the move, from the string that now owns the text.
    Set(column, owned_[column]);
}

void TViewRow::SetCopy(std::size_t column, std::string_view text) {
    owned_[column].assign(text);
    Set(column, owned_[column]);
}

std::vector<std::string> SplitRecordOnPath(std::string_view recordOn) {
    if (recordOn.empty()) return {};
    const bool dotted =
        recordOn.find('/') == std::string_view::npos && recordOn.find('.') != std::string_view::npos;
    TStringList parts;
    UStringUtil::SplitString(recordOn, dotted ? '.' : '/', parts);
    return parts.Items();
}

}  // namespace qm
