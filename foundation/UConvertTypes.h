#pragma once
#include <string>
#include <string_view>

namespace qm::UConvertTypes {

// "Set" anywhere in a type name means several items ("TableSet", "TxtSet").
bool IsSetType(std::string_view typeName);
// The text before the first "Set"; empty when there is none.
std::string StripSetSuffix(std::string_view typeName);
// "tables" for "TableSet", "collections" for "MongoCollectionSet", else "files".
std::string GetSetItemsWord(std::string_view typeName);

}  // namespace qm::UConvertTypes
