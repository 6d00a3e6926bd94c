/*
 * Builds numbered variants of names within a length limit, and searches and edits string lists in
 * place.
 */
#include "database/UDataStructUtil.h"

#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm::UDataStructUtil {

std::string MakeUniqueName(std::string_view name, int maxLength, int suffixWidth) {
    const std::size_t keep = maxLength > suffixWidth ? static_cast<std::size_t>(maxLength - suffixWidth) : 0;
    const std::string_view prefix = UUtf8::Left(name, keep);
    std::int64_t counter = 1;
    const std::string_view rest = name.substr(prefix.size());
    std::int32_t n;
    // Only an underscore right at the cut is read as an earlier counter: with maxLength 11 and
    // suffixWidth 3, "CUSTOMER_01" splits into "CUSTOMER" and "_01" and gives "CUSTOMER_02".
    if (!rest.empty() && rest[0] == '_' && UMathUtil::TryTextToInt32(rest.substr(1), n))
        counter = std::int64_t{n} + 1;
    std::string digits = std::to_string(counter);
    const std::size_t width = suffixWidth > 1 ? static_cast<std::size_t>(suffixWidth - 1) : 0;
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return std::string(prefix) + "_" + digits;
}

std::ptrdiff_t LastIndexOf(std::string_view text, const TStringList& list) {
    // Testing before the decrement lets the unsigned index visit 0 and then stop.
    for (std::size_t i = list.Count(); i-- > 0;)
        if (list[i] == text) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void DequoteAll(TStringList& list, char quote) {
    for (std::size_t i = 0; i < list.Count(); ++i) list.Put(i, UStringUtil::Dequote(list[i], quote));
}

void TrimTrailingEmpty(TStringList& list) {
    // An empty and an all-blank item both give npos; empty items before a filled one stay, so
    // positions hold.
    while (!list.Empty() && list[list.Count() - 1].find_first_not_of(' ') == std::string::npos)
        list.Delete(list.Count() - 1);
}

}  // namespace qm::UDataStructUtil
