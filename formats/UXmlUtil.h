#pragma once
#include <string>
#include <string_view>

namespace qm::UXmlUtil {

// The name of a file's root element, read from its first 100 lines without
// parsing: declaration, stylesheet instruction, comments and a document type
// (with its internal subset) are passed over. The name ends at white space,
// "/" or ">"; empty when the head is empty.
std::string GetRootElementName(const std::string& fileName);
// The same for the head text itself.
std::string RootElementNameOfHead(std::string_view head);

}  // namespace qm::UXmlUtil
