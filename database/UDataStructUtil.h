#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/UStringList.h"

// Name and list helpers of the table models.
namespace qm::UDataStructUtil {

// A variant of `name` that fits `maxLength` characters: its first
// maxLength - suffixWidth characters, "_" and a counter of suffixWidth - 1
// digits; a name that already ends in "_<n>" there gets n + 1. Callers repeat
// it until the name is free.
std::string MakeUniqueName(std::string_view name, int maxLength, int suffixWidth);
// Index of the last item equal to the text (case-sensitive); -1 when none.
std::ptrdiff_t LastIndexOf(std::string_view text, const TStringList& list);
// Every item without the quote around it (UStringUtil::Dequote).
void DequoteAll(TStringList& list, char quote);
// Deletes the items at the end that are empty after trimming blanks.
void TrimTrailingEmpty(TStringList& list);

}  // namespace qm::UDataStructUtil
