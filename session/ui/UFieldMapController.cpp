#include "session/ui/UFieldMapController.h"

namespace qm {

std::string TFieldMapController::DetectFormat(const std::string& sourceColumnName, std::size_t row) {
    if (!DestOptions || !SourceOptions || !DestOptions->DateFormatMatcher) return {};
    return DestOptions->DateFormatMatcher->MatchFormat(sourceColumnName, static_cast<std::ptrdiff_t>(row),
                                                       SourceOptions->SampleRows);
}

}  // namespace qm
