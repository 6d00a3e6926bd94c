#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splitting a text into tokens by the rules of a Windows command line: tokens
// are separated by blanks and control characters; a double-quoted part may
// hold blanks and loses its quotes.
namespace qm::UParameterUtil {

// Reads the token that starts at or after `pos` into `token` and returns the
// position right after it (the end of the text when nothing is left).
std::size_t GetParamStr(std::string_view text, std::size_t pos, std::string& token);
// The number of tokens after the first one; counting stops at an empty token.
std::int32_t ParamCountOf(std::string_view text);
// The token at the 0-based index; empty when the text has fewer tokens.
std::string ParamStrOf(std::string_view text, std::int32_t index);

}  // namespace qm::UParameterUtil
