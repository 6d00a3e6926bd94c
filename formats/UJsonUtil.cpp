/*
 * Holds small text tests and trims for JSON input, and a loader that strips known wrappers from a
 * file's text. The tests look at the outer characters and do not parse.
 */
#include "formats/UJsonUtil.h"

#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"

namespace qm::UJsonUtil {

// The cast matters where char is signed: bytes of UTF-8 letters would be negative there and be
// trimmed as blanks.
std::string_view TrimRightView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string_view TrimView(std::string_view text) {
    text = TrimRightView(text);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    return text;
}

bool IsCommentLine(std::string_view line) {
    return line.starts_with("#") || line.starts_with("//") ||
           (line.starts_with("/*") && line.ends_with("*/"));
}

bool IsClosingLine(std::string_view line) {
    return line == "}" || line == "},";
}

bool TextStartsWithBracket(const std::string& fileName) {
    return UStringUtil::Trim(UFileUtil::ReadFirstLine(fileName)).starts_with("[");
}

// A cheap first test: "[1] x [2]" passes too, so TJsonWriter follows it with a full check.
bool IsJsonArrayText(std::string_view text) {
    return text.starts_with("[") && text.ends_with("]");
}

bool IsJsonObjectText(std::string_view text) {
    return text.starts_with("{") && text.ends_with("}");
}

std::string LoadCleanJsonText(const std::string& fileName) {
    std::string text = UStringUtil::Trim(UFileUtil::ReadTextFile(fileName));
    if (text.empty()) return text;
    if (text.front() == '{') {
        // An array directly inside braces is unwrapped: "{[1,2]}" gives "[1,2]". Other objects are
        // returned whole.
        std::string rest = UStringUtil::Trim(UStringUtil::AfterFirst(text, "{"));
        if (rest.starts_with("[")) {
            if (rest.ends_with("}")) rest.pop_back();
            return rest;
        }
        return text;
    }
    if (text.starts_with("data(")) {
        std::string rest = UStringUtil::AfterFirst(text, "data(");
        if (rest.ends_with(")")) rest.pop_back();
        return rest;
    }
    if (text.front() == '#') {
        while (text.starts_with("#")) text = UStringUtil::Trim(UStringUtil::AfterFirst(text, "\n"));
        return text;
    }
    if (text.front() == '[') return text;
    // AfterFirst drops the brace along with the text before it, so it is put back: "x = {"a":1}"
    // gives "{"a":1}".
    return "{" + UStringUtil::AfterFirst(text, "{");
}

}  // namespace qm::UJsonUtil
