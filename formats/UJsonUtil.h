#pragma once
#include <string>
#include <string_view>

namespace qm::UJsonUtil {

// Without the blanks and control characters at the end, or at both ends, as a view.
std::string_view TrimRightView(std::string_view text);
std::string_view TrimView(std::string_view text);

// Tests are exact (case-sensitive) and do not trim.

// Starts with "#" or "//", or starts with "/*" and ends with "*/".
bool IsCommentLine(std::string_view line);
// "}" or "},": a line that may end an object spread over lines.
bool IsClosingLine(std::string_view line);
// The file's first line, trimmed, starts with "[".
bool TextStartsWithBracket(const std::string& fileName);
// Starts with "[" and ends with "]".
bool IsJsonArrayText(std::string_view text);
// Starts with "{" and ends with "}".
bool IsJsonObjectText(std::string_view text);
// The file's text, trimmed, with what keeps it from parsing cut away: an
// array wrapped in braces loses them, a "data(...)" wrapper and "#" header
// lines go, and anything before the first "{" is dropped.
std::string LoadCleanJsonText(const std::string& fileName);

}  // namespace qm::UJsonUtil
