#include "formats/UValueRow.h"

#include <algorithm>

#include "foundation/UStringList.h"
#include "foundation/UStringUtil.h"

namespace qm {

void TValueRow::Reset(std::size_t columns) {
    FTexts.assign(columns, std::string());
    FStamps.assign(columns, 0);
    FStamp = 1;
}

void TValueRow::Clear() {
    if (++FStamp == 0) {
        std::fill(FStamps.begin(), FStamps.end(), 0);
        FStamp = 1;
    }
}

void TValueRow::Set(std::size_t column, std::string_view text) {
    FTexts[column].assign(text);
    FStamps[column] = FStamp;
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
