#pragma once
#include <optional>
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
// END (or at a "/" line). Statements of nothing but comments are dropped, and
// so are SQL*Plus DEFINE and UNDEFINE lines that start a statement.
std::vector<std::string> SplitStatements(std::string_view script);

// Macros "&name" (also "&&name") outside quotes and comments, each once, in
// order; an "&" right after a letter, digit or ")" is an operator.
std::vector<std::string> MacroNames(std::string_view sql);
// Every macro reference whose name has a value (compared without case) is
// replaced by that value; others stay as written.
std::string ReplaceMacros(std::string_view sql,
                          const std::vector<std::pair<std::string, std::string>>& values);

// A query that reads the rows of one table as they stand: no join, grouping,
// aggregate, DISTINCT or set operation. Names keep the text's spelling and quotes.
struct TSingleTableSelect {
    std::string Schema;     // empty when the text names none
    std::string Table;
    std::string Qualifier;  // what names the table's columns: the alias, else [schema.]table
    std::size_t ListStart = 0;  // the select list: after SELECT and its hints
    std::size_t ListEnd = 0;    // where FROM starts
};
std::optional<TSingleTableSelect> SingleTableSelect(std::string_view sql);

// "INSERT INTO <table> [(<columns>)] VALUES (<p1>, ...)" whose values are each one parameter
// (":a", "@a", "$a", "?1"), with nothing after the list but ";": where the list's "(" stands,
// and the parameters as written. Nothing for any other text (INSERT OR ..., a SELECT, an
// expression among the values, RETURNING, ON CONFLICT, a bare "?").
struct TInsertValues {
    std::size_t Open = 0;
    std::vector<std::string> Params;
};
std::optional<TInsertValues> PlainInsertValues(std::string_view sql);

// A name as a SQL text writes it without its quotes ("a""b", `a`, [a]);
// quoted tells whether it had any.
std::string Unquote(std::string_view name, bool* quoted = nullptr);

// A name between double quotes, inner ones doubled.
std::string QuoteIdent(std::string_view name);

}  // namespace qm::UDacSqlText
