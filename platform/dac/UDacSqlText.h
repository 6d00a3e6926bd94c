#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading SQL text without a parser: quotes ('...', "...", `...`, q'[...]'),
// comments (-- and /* */) and the pieces that live outside them.
namespace qm::UDacSqlText {

// Named parameters (":name") outside quotes and comments, each once, in the
// order of their first use; names compare without case. "::" and ":=" are no
// parameters.
std::vector<std::string> ParamNames(std::string_view sql);

// The statements of a script, trimmed, without the ";" that ends a plain
// statement. A line holding only "/" ends any statement. PL/SQL blocks
// (DECLARE, BEGIN, CREATE PROCEDURE/FUNCTION/PACKAGE/TYPE ...) end only at such
// a line or at the end of the text; triggers end at the ";" after their last
// END (or at a "/" line). Statements of nothing but comments are dropped.
std::vector<std::string> SplitStatements(std::string_view script);

// Macros "&name" (also "&&name") outside quotes and comments, each once, in
// order; an "&" right after a letter, digit or ")" is an operator.
std::vector<std::string> MacroNames(std::string_view sql);
// Every macro reference whose name has a value (compared without case) is
// replaced by that value; others stay as written.
std::string ReplaceMacros(std::string_view sql,
                          const std::vector<std::pair<std::string, std::string>>& values);

// A name between double quotes, inner ones doubled.
std::string QuoteIdent(std::string_view name);

}  // namespace qm::UDacSqlText
