/*
 * Checks the splitting of a command line into tokens, once by walking it with GetParamStr and once
 * through the counting and indexing functions. Quotes group blanks and are dropped, and an empty
 * token marks the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/UParameterUtil.h"

using namespace qm::UParameterUtil;

namespace {

// Each call starts where the one before stopped; the empty token is the only end signal, so the
// loop needs no look at pos.
std::vector<std::string> Tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string token;
    std::size_t pos = 0;
    for (;;) {
        pos = GetParamStr(text, pos, token);
        if (token.empty()) return tokens;
        tokens.push_back(token);
    }
}

}  // namespace

TEST(ParameterUtil, SplitsLikeACommandLine) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"  \t a\r\nb  ", {"a", "b"}},
        {"session=\"a b.ldr\" logfile=x;rm -rf ~", {"session=a b.ldr", "logfile=x;rm", "-rf", "~"}},
        {"x=\"a\"\"b\" y", {"x=ab", "y"}},          // each quoted part loses its quotes
        {"\"\" a \"\"  \"\" b", {"a", "b"}},      // empty pairs between tokens are skipped
        {"'a b'", {"'a", "b'"}},                   // single quotes do not group
        {"\"open to the end", {"open to the end"}},
        {"a \"", {"a"}},                           // an empty token ends the list
        {"\xC3\xBC \xE2\x82\xAC", {"\xC3\xBC", "\xE2\x82\xAC"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// Token 0 is the program, which ParamCountOf leaves out: three tokens count as 2. An index outside
// the list gives an empty text.
TEST(ParameterUtil, CountAndIndex) {
    const char* text = "a \"b c\" d";
    EXPECT_EQ(ParamCountOf(text), 2);
    EXPECT_EQ(ParamStrOf(text, 0), "a");
    EXPECT_EQ(ParamStrOf(text, 1), "b c");
    EXPECT_EQ(ParamStrOf(text, 2), "d");
    EXPECT_EQ(ParamStrOf(text, 3), "");
    EXPECT_EQ(ParamStrOf(text, -1), "");
    EXPECT_EQ(ParamCountOf(""), 0);
    EXPECT_EQ(ParamCountOf("program"), 0);
    // The open quote takes " b" to the end as one token, so two follow the program.
    EXPECT_EQ(ParamCountOf("program a \" b"), 2);
    std::string token;
    // The returned position is just behind the token, at 2; the next call skips the blanks from
    // there and ends at 6.
    EXPECT_EQ(GetParamStr("ab  cd", 0, token), 2u);
    EXPECT_EQ(token, "ab");
    EXPECT_EQ(GetParamStr("ab  cd", 2, token), 6u);
    EXPECT_EQ(token, "cd");
}
