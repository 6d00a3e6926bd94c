#include "formats/UXmlUtil.h"

#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"

namespace qm::UXmlUtil {

namespace {

// White space is every byte up to the blank.
std::string_view TrimHead(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

// The trimmed text after the first mark; empty without one.
std::string_view After(std::string_view text, std::string_view mark) {
    const std::size_t at = text.find(mark);
    return at == std::string_view::npos ? std::string_view() : TrimHead(text.substr(at + mark.size()));
}

std::string_view SkipComments(std::string_view text) {
    while (text.starts_with("<!--")) text = After(text, "-->");
    return text;
}

}  // namespace

std::string RootElementNameOfHead(std::string_view head) {
    std::string_view text = TrimHead(head);
    if (text.empty()) return {};
    if (text.starts_with("<?xml ")) text = After(text, "?>");
    if (text.starts_with("<?xml-stylesheet ")) text = After(text, "?>");
    text = SkipComments(text);
    if (text.starts_with("<!DOCTYPE")) {
        if (text.substr(0, text.find('>')).find('[') != std::string_view::npos) text = After(text, "]");
        text = After(text, ">");
    }
    text = SkipComments(text);
    const std::size_t open = text.find('<');
    text = open == std::string_view::npos ? std::string_view() : text.substr(open + 1);
    // An empty-element root ("<root/>") or a line break after the name ends it too.
    std::size_t end = 0;
    while (end < text.size() && text[end] != '>' && text[end] != '/' &&
           static_cast<unsigned char>(text[end]) > ' ')
        ++end;
    return std::string(text.substr(0, end));
}

std::string GetRootElementName(const std::string& fileName) {
    return RootElementNameOfHead(UFileUtil::ReadHeadText(fileName, 100));
}

}  // namespace qm::UXmlUtil
