// The password's ways in: hidden from the process's arguments first thing, read from standard
// input (password=-) or taken from the environment (QUILLMOOR_PASSWORD).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/USecretParams.h"
#include "app/main/USecretArguments.h"

namespace {

// Arguments laid out end to end in one block, as exec leaves them.
struct TArgv {
    // The block is filled completely before any pointer is taken, since a growing vector may move
    // its storage and leave earlier pointers dangling.
    explicit TArgv(const std::vector<std::string>& args) {
        for (const std::string& a : args) block.insert(block.end(), a.begin(), a.end()), block.push_back('\0');
        std::size_t at = 0;
        for (const std::string& a : args) {
            argv.push_back(block.data() + at);
            at += a.size() + 1;
        }
        // As with a real argv, a null pointer ends the array; Argc leaves it out of the count.
        argv.push_back(nullptr);
    }
    int Argc() const { return static_cast<int>(argv.size()) - 1; }
    // The block as /proc/<pid>/cmdline shows it.
    std::string Shown() const { return std::string(block.begin(), block.end()); }

    // Owns the bytes that argv points into, so it must not grow after construction.
    std::vector<char> block;
    std::vector<char*> argv;
};

}  // namespace

// The passwords have 10, 40 and 8 characters, and each must show as eight stars. With 40, the
// argument shrinks by 32 bytes, the log file argument moves left by that much and 32 zero bytes
// remain at the end; with 8, the mask fits exactly and nothing has to move.
TEST(SecretArguments, APasswordShowsAsAFixedMaskWhateverItsLength) {
    for (const std::string& password : {std::string("TopSecret1"), std::string(40, 'x'), std::string("12345678")}) {
        SCOPED_TRACE(password);
        TArgv args({"quillmoor", "session=s.ldr", "password=" + password, "logfile=run.log"});
        const std::size_t size = args.block.size();
        const std::vector<std::string> params = qm::TakeArgumentsHidingSecrets(args.Argc(), args.argv.data());
        // The caller still gets the real password, without the program name; only the block in
        // place is masked.
        EXPECT_EQ(params, (std::vector<std::string>{"session=s.ldr", "password=" + password, "logfile=run.log"}));
        const std::string shown = args.Shown();
        EXPECT_EQ(shown.size(), size);
        EXPECT_EQ(shown.find(password), std::string::npos);
        std::string expected;
        for (const char* part : {"quillmoor", "session=s.ldr", "password=********", "logfile=run.log"})
            expected += std::string(part) + '\0';
        // The visible part must match byte for byte, and everything behind it must be zero, so
        // that no tail of the moved arguments stays readable.
        EXPECT_EQ(shown.substr(0, expected.size()), expected);
        EXPECT_EQ(shown.find_first_not_of('\0', expected.size()), std::string::npos);
        // argv follows the moved arguments.
        EXPECT_STREQ(args.argv[3], "logfile=run.log");
        EXPECT_STREQ(args.argv[2], "password=********");
    }
}

// The name only has to contain the word, in either case and with spaces around it. The mask starts
// right after the equals sign, so the space there disappears from the block but stays in the
// returned parameter. A lone dash is no secret, as it only asks for standard input.
TEST(SecretArguments, EveryNameWithPasswordIsHiddenAndTheRestStays) {
    TArgv args({"q", "oracle_password=abcdefghij", "SSH Password = 0123456789", "password=-", "user=scott", "x"});
    const std::vector<std::string> params = qm::TakeArgumentsHidingSecrets(args.Argc(), args.argv.data());
    EXPECT_EQ(params[0], "oracle_password=abcdefghij");
    EXPECT_EQ(params[1], "SSH Password = 0123456789");
    const std::string shown = args.Shown();
    EXPECT_EQ(shown.find("abcdefghij"), std::string::npos);
    EXPECT_EQ(shown.find("0123456789"), std::string::npos);
    EXPECT_STREQ(args.argv[1], "oracle_password=********");
    EXPECT_STREQ(args.argv[2], "SSH Password =********");
    EXPECT_STREQ(args.argv[3], "password=-");
    EXPECT_STREQ(args.argv[4], "user=scott");
    EXPECT_STREQ(args.argv[5], "x");
}

TEST(SecretArguments, AShortPasswordIsMaskedWhereItStands) {
    TArgv args({"q", "password=abc", "z=1"});
    qm::TakeArgumentsHidingSecrets(args.Argc(), args.argv.data());
    // Three characters get three stars, because the mask never outgrows the value. The length 19
    // is given since the text holds zero bytes: 2 for "q", 13 for the password argument and 4 for
    // "z=1".
    EXPECT_EQ(args.Shown(), std::string("q\0password=***\0z=1\0", 19));
}

// An empty value counts as no secret, so the block must stay identical.
TEST(SecretArguments, WithoutASecretNothingMoves) {
    TArgv args({"q", "session=a", "password="});
    const std::string before = args.Shown();
    EXPECT_EQ(qm::TakeArgumentsHidingSecrets(args.Argc(), args.argv.data()),
              (std::vector<std::string>{"session=a", "password="}));
    EXPECT_EQ(args.Shown(), before);
}

namespace {

// A pipe holding the text, its write end closed: what standard input gives.
int InputOf(const std::string& text) {
    // The short text fits in the pipe's buffer, so the write returns before anyone reads. Once the
    // write end is closed, the reader meets end of file after the text. The caller closes the
    // returned descriptor.
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    return fds[0];
}

}  // namespace

TEST(SecretParams, PasswordDashReadsOneLineOfStandardInput) {
    ::unsetenv(qm::kPasswordVariable);
    const int input = InputOf("s3cret pass\r\nnext line\n");
    // Each dash takes the next line in parameter order, without its CRLF or LF ending. The line
    // replaces everything after the equals sign, so the space before the second dash is lost while
    // the one inside "s3cret pass" stays.
    std::vector<std::string> params{"session=s.ldr", "password=-", "oracle_password = -"};
    std::string error;
    EXPECT_EQ(qm::ResolveSecretParams(params, input, error), qm::TSecretResult::Ok);
    EXPECT_EQ(params, (std::vector<std::string>{"session=s.ldr", "password=s3cret pass", "oracle_password =next line"}));
    ::close(input);
}

TEST(SecretParams, AnEmptyInputIsSaid) {
    ::unsetenv(qm::kPasswordVariable);
    // An empty pipe gives end of file at once, which must be reported and not taken as an empty
    // password.
    const int input = InputOf("");
    std::vector<std::string> params{"password=-"};
    std::string error;
    EXPECT_EQ(qm::ResolveSecretParams(params, input, error), qm::TSecretResult::NoInput);
    EXPECT_EQ(error, "password=-: standard input holds no line for the password");
    ::close(input);
}

TEST(SecretParams, TheEnvironmentGivesThePasswordAndLeavesTheEnvironment) {
    ::setenv(qm::kPasswordVariable, "from env", 1);
    std::vector<std::string> params{"session=s.ldr"};
    std::string error;
    // No parameter asks for standard input, so -1 can stand in for the descriptor.
    EXPECT_EQ(qm::ResolveSecretParams(params, -1, error), qm::TSecretResult::Ok);
    EXPECT_EQ(params, (std::vector<std::string>{"session=s.ldr", "password=from env"}));
    // The variable is removed from this process, so children started later with its environment do
    // not inherit the password.
    EXPECT_EQ(std::getenv(qm::kPasswordVariable), nullptr);

    // A password on the command line wins; the variable still goes.
    ::setenv(qm::kPasswordVariable, "from env", 1);
    // Another parameter name with a password in it is enough: no password= entry is added beside
    // it.
    params = {"oracle_password=given"};
    EXPECT_EQ(qm::ResolveSecretParams(params, -1, error), qm::TSecretResult::Ok);
    EXPECT_EQ(params, (std::vector<std::string>{"oracle_password=given"}));
    EXPECT_EQ(std::getenv(qm::kPasswordVariable), nullptr);
}
