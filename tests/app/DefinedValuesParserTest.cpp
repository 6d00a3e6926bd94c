#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/UDefinedValuesParser.h"

using namespace qm;

namespace {

// The definitions collected from one line.
std::vector<std::string> DefinitionsOf(const std::string& line) {
    TStringList lines{line};
    TDefinedValuesParser parser(lines);
    parser.CollectDefines();
    return parser.Definitions().Items();
}

}  // namespace

TEST(DefinedValuesParser, CollectsDefinitionsAsSqlPlusWritesThem) {
    struct Case {
        std::string line;
        std::vector<std::string> definitions;
    } cases[] = {
        {"DEFINE tab = EMP", {"tab=EMP"}},
        {"DEFINE a=1 b=2", {"a=1", "b=2"}},
        {"DEFINE x = \"a b\"", {"x=a b"}},          // double quotes group and go
        {"DEFINE x = 'a b'", {"x='a", "b'"}},       // single quotes do not group
        {"DEFINE a  = 1", {"a", "=1"}},             // one pass leaves one blank
        {"define x=1", {}},                         // the word is upper case only
        {"-- UNDEFINED x=1", {"x=1"}},              // any DEFINE letters start a match
        {"select 1 from dual", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DefinitionsOf(c.line), c.definitions) << c.line;
}

TEST(DefinedValuesParser, SubstitutesReferencesToDefinedNames) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    } cases[] = {
        // The DEFINE line keeps its blanks; only the collected copy loses them.
        {{"DEFINE tab = EMP", "select * from &&tab"}, {"DEFINE tab = EMP", "select * from EMP"}},
        // The name is looked up without case and replaced as written.
        {{"DEFINE tab=EMP", "select * from &&TAB"}, {"DEFINE tab=EMP", "select * from EMP"}},
        // Vertical bars belong to the matched name, which nothing defines...
        {{"DEFINE tab=EMP", "select &&tab||'x' from t"}, {"DEFINE tab=EMP", "select &&tab||'x' from t"}},
        // ...unless &&tab also stands alone, whose replacement reaches both.
        {{"DEFINE tab=EMP", "select &&tab||'x' from &&tab"}, {"DEFINE tab=EMP", "select EMP||'x' from EMP"}},
        // Replacing &&a also replaces the start of &&ab.
        {{"DEFINE a=1", "select &&a &&ab"}, {"DEFINE a=1", "select 1 1b"}},
        // The first of two definitions wins.
        {{"DEFINE v=1", "DEFINE v=2", "select &&v"}, {"DEFINE v=1", "DEFINE v=2", "select 1"}},
        // References in DEFINE lines are replaced too.
        {{"DEFINE a=1 b=&&a"}, {"DEFINE a=1 b=1"}},
        // Nothing defined: nothing changes.
        {{"select &&a from t"}, {"select &&a from t"}},
        {{"DEFINE x = 'a b'", "select &&x"}, {"DEFINE x = 'a b'", "select 'a"}},
    };
    for (const Case& c : cases) {
        TStringList lines;
        for (const std::string& l : c.lines) lines.Add(l);
        TDefinedValuesParser parser(lines);
        parser.CollectDefines();
        parser.SubstituteValues();
        EXPECT_EQ(lines.Items(), c.expected) << c.lines.back();
    }
}

TEST(DefinedValuesParser, DefinitionsNeverCarryOverToTheNextRun) {
    TStringList lines{"DEFINE a=1", "select &&a"};
    TDefinedValuesParser parser(lines);
    parser.CollectDefines();
    parser.SubstituteValues();
    lines.Clear();
    lines.Add("select &&a");
    parser.CollectDefines();
    parser.SubstituteValues();
    EXPECT_EQ(lines.Items(), std::vector<std::string>{"select &&a"});
}

TEST(DefinedValuesParser, AskValueUsesTheInputBoxAndCancelGivesEmpty) {
    TStringList lines;
    TDefinedValuesParser parser(lines);
    EXPECT_EQ(parser.AskValue("id"), "");  // nothing to ask with
    std::vector<std::string> asked;
    std::optional<std::string> answer = "42";
    parser.OnInputQuery = [&](const std::string& caption, const std::string& prompt) {
        asked.push_back(caption + "|" + prompt);
        return answer;
    };
    EXPECT_EQ(parser.AskValue("id"), "42");
    answer.reset();
    EXPECT_EQ(parser.AskValue("id"), "");
    EXPECT_EQ(asked, (std::vector<std::string>{"Set Value|Enter value for \"id\"", "Set Value|Enter value for \"id\""}));
}
