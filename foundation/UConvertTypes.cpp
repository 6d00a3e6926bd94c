/*
 * Classifies type names by the case-sensitive text "Set" and picks the word for their items.
 */
#include "foundation/UConvertTypes.h"

namespace qm::UConvertTypes {

bool IsSetType(std::string_view typeName) {
    return typeName.find("Set") != std::string_view::npos;
}

std::string StripSetSuffix(std::string_view typeName) {
    const std::size_t set = typeName.find("Set");
    // "TxtSet" gives "Txt"; a name without "Set" gives the empty text, not the name itself.
    return set == std::string_view::npos ? std::string() : std::string(typeName.substr(0, set));
}

std::string GetSetItemsWord(std::string_view typeName) {
    if (typeName == "TableSet") return "tables";
    if (typeName == "MongoCollectionSet") return "collections";
    return "files";
}

}  // namespace qm::UConvertTypes
