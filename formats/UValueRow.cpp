#include "formats/UValueRow.h"

#include <algorithm>
#include <utility>

#include "foundation/UStringList.h"
#include "foundation/UStringUtil.h"

namespace qm {

void TColumnStamps::Reset(std::size_t columns) {
    FStamps.assign(columns, 0);
    FStamp = 1;
}

void TColumnStamps::Clear() {
    if (++FStamp == 0) {
        std::fill(FStamps.begin(), FStamps.end(), 0);
        FStamp = 1;
    }
}

void TValueRow::Reset(std::size_t columns) {
    FTexts.assign(columns, std::string());
    FSet.Reset(columns);
}

void TValueRow::Set(std::size_t column, std::string_view text) {
    FTexts[column].assign(text);
    FSet.Mark(column);
}

void TViewRow::Reset(std::size_t columns) {
    FViews.assign(columns, std::string_view());
    FOwned.assign(columns, std::string());
    FSet.Reset(columns);
}

void TViewRow::SetOwned(std::size_t column, std::string text) {
    FOwned[column] = std::move(text);
    Set(column, FOwned[column]);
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
