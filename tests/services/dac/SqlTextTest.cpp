/*
 * Table-driven checks of functions that work on SQL text alone, with no database: cutting a script
 * into statements, finding parameters and macros, and recognising inserts of plain parameters.
 * What they share is that quoted text and comments must not be taken for syntax. Oracle and SQLite
 * forms are mixed in the same tables, because one set of functions reads both.
 */
#include <gtest/gtest.h>

#include "services/dac/UDacSqlText.h"

using namespace qm;
using Strings = std::vector<std::string>;

// A semicolon ends a plain statement, but inside a block or a trigger body it does not. "begin
// transaction" and a lone "begin;" must stay plain, or they would swallow the statements that
// follow.
TEST(SqlText, SplitsScriptsIntoStatements) {
    struct Case {
        const char* name;
        const char* script;
        // The pieces lose their terminator and outer blanks, while a block keeps the semicolon
        // after its last end. Pieces with nothing but comments or blanks are dropped.
        Strings expected;
    };
    // A slash ends a statement only when it is alone on its line, so "/ 2 from dual" stays a
    // division. In the SQLite trigger, the end of the case expression must not count as the end of
    // the body. A DEFINE line is dropped between statements but kept in the middle of one, as in
    // the last case.
    const Case cases[] = {
        {"semicolons",
         "create table t(a int);insert into t values(1);\n",
         {"create table t(a int)", "insert into t values(1)"}},
        {"last statement without terminator", "select 1;\nselect 2", {"select 1", "select 2"}},
        {"semicolon in quotes",
         "insert into t values('a;b');select \"x;y\" from t;",
         {"insert into t values('a;b')", "select \"x;y\" from t"}},
        {"doubled quote",
         "insert into t values('it''s;');select 1",
         {"insert into t values('it''s;')", "select 1"}},
        {"q-quote", "select q'[a;']b]' from dual;select 1", {"select q'[a;']b]' from dual", "select 1"}},
        {"comments",
         "-- first; not a split\nselect 1; /* a; b */ select 2;",
         {"-- first; not a split\nselect 1", "/* a; b */ select 2"}},
        {"comment-only pieces dropped", "select 1;\n-- trailing note;\n/* done */", {"select 1"}},
        {"slash line ends a statement",
         "update t set a = 1\n/\nselect 2\n  /  \n",
         {"update t set a = 1", "select 2"}},
        {"division is no slash line", "select 4\n/ 2 from dual;", {"select 4\n/ 2 from dual"}},
        {"slash inside a string", "insert into t values('\n/\n');", {"insert into t values('\n/\n')"}},
        {"anonymous block",
         "declare\n  n number;\nbegin\n  n := 1;\nend;\n/\nselect 1 from dual;",
         {"declare\n  n number;\nbegin\n  n := 1;\nend;", "select 1 from dual"}},
        {"begin block",
         "BEGIN\n  delete from t;\n  commit;\nEND;\n/",
         {"BEGIN\n  delete from t;\n  commit;\nEND;"}},
        {"block at end without slash", "begin null; end;", {"begin null; end;"}},
        {"create procedure",
         "create or replace procedure p is\nbegin\n  null;\nend p;\n/\ndrop table x;",
         {"create or replace procedure p is\nbegin\n  null;\nend p;", "drop table x"}},
        {"package body",
         "CREATE OR REPLACE EDITIONABLE PACKAGE BODY k AS\n procedure a is begin null; end;\nEND;\n/",
         {"CREATE OR REPLACE EDITIONABLE PACKAGE BODY k AS\n procedure a is begin null; end;\nEND;"}},
        {"transaction statements stay plain",
         "begin transaction;insert into t values(1);commit;begin;",
         {"begin transaction", "insert into t values(1)", "commit", "begin"}},
        {"sqlite trigger",
         "create trigger tr after insert on t begin insert into u values(1); update u set a = "
         "case when a > 1 then 0 else 1 end; end;\ninsert into t values(2);",
         {"create trigger tr after insert on t begin insert into u values(1); update u set a = case when a > "
          "1 "
          "then 0 else 1 end; end;",
          "insert into t values(2)"}},
        {"oracle trigger with if and slash",
         "create or replace trigger tr before insert on t for each row\ndeclare v number;\nbegin\n  if "
         ":new.a is "
         "null then :new.a := 1; end if;\nend;\n/\nselect 1 from dual;",
         {"create or replace trigger tr before insert on t for each row\ndeclare v number;\nbegin\n  if "
          ":new.a is "
          "null then :new.a := 1; end if;\nend;",
          "select 1 from dual"}},
        {"empty script", "  \n ; ;\n", {}},
        {"CR LF lines", "select 1\r\n/\r\nselect 2;\r\n", {"select 1", "select 2"}},
        {"DEFINE lines run nothing",
         "DEFINE tab = EMP\r\nselect 'DEFINE' from t;\n  define x=1\nupdate t\nset a = 1\nDEFINE b;",
         {"select 'DEFINE' from t", "update t\nset a = 1\nDEFINE b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(UDacSqlText::SplitStatements(c.script), c.expected) << c.name;
}

TEST(SqlText, FindsNamedParameters) {
    struct Case {
        const char* sql;
        // Names without the colon, in order of first use and listed once whatever their case:
        // ":x", ":X" and ":y" give x and y. The signs "::" and ":=" do not start a parameter.
        Strings expected;
    };
    const Case cases[] = {
        {"insert into t (a, b) values (:a, :B_2)", {"a", "B_2"}},
        {"select * from t where a = :x or b = :X or c = :y", {"x", "y"}},
        {"select ':no', \":no\" from t -- :no\n where a = :yes /* :no */", {"yes"}},
        {"begin x := :in; end;", {"in"}},
        {"select a::text, b from t where c=:p1", {"p1"}},
        {"select to_date(:p_B_0,'YYYY-MM-DD') from dual", {"p_B_0"}},
        {"select 1 from dual", {}},
        {"update t set a = :1, b = :2", {"1", "2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(UDacSqlText::ParamNames(c.sql), c.expected) << c.sql;
}

TEST(SqlText, FindsAndReplacesMacros) {
    // Holds one macro twice, one with a doubled sign, and three that must not count: in quotes,
    // right after a letter as in d&e, and in a comment.
    const std::string sql =
        "select * from &tab where a = &&val and b = 'x&no' and c = d&e -- &none\n and f = &tab";
    EXPECT_EQ(UDacSqlText::MacroNames(sql), (Strings{"tab", "val"}));
    // The name matches without regard to case and both uses are replaced. A macro without a value
    // stays as written, whereas one with an empty value disappears, as the next check shows.
    EXPECT_EQ(UDacSqlText::ReplaceMacros(sql, {{"TAB", "emp"}}),
              "select * from emp where a = &&val and b = 'x&no' and c = d&e -- &none\n and f = emp");
    EXPECT_EQ(UDacSqlText::ReplaceMacros("a = &v", {{"v", ""}}), "a = ");
}

// An insert whose values are lone parameters gives the list's place and the parameters as
// written; any other statement gives nothing.
TEST(SqlText, FindsInsertsOfLoneParameters) {
    struct Case {
        const char* sql;
        Strings params;  // empty: not such an insert
    };
    // Parameters keep their sign and their repeats, so the list has one entry per value: (:A, :A)
    // gives two. A single expression, literal or bare "?" rules the insert out, and so does
    // anything after the list except a semicolon.
    const Case cases[] = {
        {"insert into [T] ([A],[B]) values (:A, :B)", {":A", ":B"}},
        {"INSERT INTO \"x(y\" VALUES(@a,$b,?12) ;", {"@a", "$b", "?12"}},
        {"insert /* values ( */ into T -- values\n (A) values (:A)", {":A"}},
        {"insert into T values (:A, :A)", {":A", ":A"}},
        {"insert into T values (:A + 1)", {}},
        {"insert into T values (:A, 'x')", {}},
        {"insert into T values (?)", {}},
        {"insert into T values (:A,)", {}},
        {"insert into T values ()", {}},
        {"insert into T select :A", {}},
        {"insert or replace into T values (:A)", {}},
        {"replace into T values (:A)", {}},
        {"insert into T values (:A) returning *", {}},
        {"insert into T values (:A), (:B)", {}},
        {"insert into T (A) values (: A)", {}},
        {"update T set A = :A", {}},
    };
    for (const Case& c : cases) {
        // Names the statement in any failure below, as the checks themselves do not print it.
        SCOPED_TRACE(c.sql);
        const auto found = UDacSqlText::PlainInsertValues(c.sql);
        EXPECT_EQ(found.has_value(), !c.params.empty());
        if (!found) continue;
        EXPECT_EQ(found->Params, c.params);
        EXPECT_EQ(c.sql[found->Open], '(');
        // Lone parameters hold no parentheses, so the list opens at the last one in the text. In
        // the first case that is position 33, and not 16, where the column list opens.
        EXPECT_EQ(std::string(c.sql).find_last_of('('), found->Open);
    }
}
