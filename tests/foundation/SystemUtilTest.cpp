/*
 * Runs the system, registry and version helpers against the real machine: a shell, a loopback
 * socket, environment variables, folders on disk and the test's own executable. Folders that
 * commands work in, or that must be absent at first, come from TTempDir, and the registry key
 * carries the process id, so parallel runs do not meet. Where the result depends on the machine, a
 * test checks just the fixed part of the text.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BuildVersion.h"
#include "TempDir.h"
#include "foundation/Exception.h"
#include "foundation/URegUtil.h"
#include "foundation/URegistryUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/UVersionUtil.h"
#include "platform/registry/URegistry.h"

using namespace qm;

TEST(SystemUtil, RegistryReadsCreateMissingValuesEmpty) {
    // Tests run with XDG_CONFIG_HOME inside the build folder.
    const std::string key = "Software\\Brennick\\QmTest" + std::to_string(::getpid());
    // The read returns an empty text and also stores it: the checks below find a string value
    // named "Missing" that nothing else wrote.
    EXPECT_EQ(URegUtil::ReadUserString(key, "Missing"), "");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_TRUE(reg.ValueExists("Missing"));
    EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::rdString);

    URegUtil::WriteUserString(key, "Delimiter", ";");
    // Written through one class as "Delimiter" and read through the other as "delimiter": both use
    // the same store, and value names match without regard to case.
    EXPECT_EQ(URegistryUtil::ReadUserString(key, "delimiter"), ";");
    reg.WriteInteger("Number", 1);
    // A number is not converted to text; reading it as a string throws.
    EXPECT_THROW(URegUtil::ReadUserString(key, "Number"), ERegistryException);
    reg.DeleteKey("\\" + key);
}

TEST(SystemUtil, RunCommandKeepsArgumentsOutOfTheCommand) {
    TTempDir dir;
    // Blanks, a quote, a semicolon and a command substitution would all act if this text were
    // pasted into the command. Passed as "$1" it stays data: printf returns it unchanged, and no
    // file "pwned" turns up in the working folder.
    const std::string hostile = "a b'; touch pwned; echo \"$(id)\"";
    EXPECT_EQ(USystemUtil::RunCommand("printf '%s|%s' \"$1\" \"$2\"", dir.Path(""), {hostile, "2"}),
              hostile + "|2");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("pwned")));
    // Standard output and standard error come back in one text.
    EXPECT_EQ(USystemUtil::RunCommand("echo out; echo err >&2", ""), "out\nerr\n");
    // Path("") ends in a slash and the temporary folder may lie behind a link, so the expected
    // path is made canonical first.
    EXPECT_EQ(USystemUtil::RunCommand("pwd", dir.Path("")),
              std::filesystem::canonical(dir.Path("")).string() + "\n");
    // When the working folder does not exist the result is empty and nothing is thrown.
    EXPECT_EQ(USystemUtil::RunCommand("echo never", dir.Path("no/such/folder")), "");
}

TEST(SystemUtil, ShellQuoteGivesTheShellTheTextBack) {
    TTempDir dir;
    for (const std::string text : {"", "plain", "it's", "''", "a b; touch pwned", "$(id) `id` \\ \"q\" *"}) {
        const std::string quoted = USystemUtil::ShellQuote(text);
        // Quoting is judged by a round trip: the shell parses the quoted text and printf must give
        // the original back, the empty text included.
        EXPECT_EQ(USystemUtil::RunCommand("printf '%s' " + quoted, dir.Path("")), text) << quoted;
    }
    // A single quote cannot be escaped inside single quotes, so the text closes the quotes, adds
    // \' and opens them again.
    EXPECT_EQ(USystemUtil::ShellQuote("it's"), "'it'\\''s'");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("pwned")));
}

TEST(SystemUtil, Folders) {
    const std::string appData = USystemUtil::GetAppDataFolder();
    ASSERT_FALSE(appData.empty());
    // The call makes the folder as well as naming it, and its result ends in a slash, so a file
    // name can be appended directly.
    const std::string sub = USystemUtil::GetAppDataSubfolder("QmTest");
    EXPECT_EQ(sub, appData + "/QmTest/");
    EXPECT_TRUE(std::filesystem::is_directory(sub));
    EXPECT_EQ(USystemUtil::GetExceptionLogPath("QmTest"), sub + "exception.log");
    // The program's file name in lower case keeps one settings folder.
    EXPECT_EQ(USystemUtil::GetExceptionLogPath("quillmoor"), appData + "/Quillmoor/exception.log");
    EXPECT_FALSE(std::filesystem::exists(appData + "/quillmoor"));

    TTempDir dir;
    ::setenv("XDG_DOCUMENTS_DIR", dir.Path("docs").c_str(), 1);
    EXPECT_EQ(USystemUtil::GetMyDocumentsFolder(), dir.Path("docs"));
    // The test does not create "docs" itself, so its presence shows that asking for the folder
    // made it.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("docs")));

    // An application-data "folder" that is a file: the subfolder cannot be made.
    ::setenv("XDG_CONFIG_HOME", dir.Write("file", "x").c_str(), 1);
    try {
        // FAIL returns from the test, so a call that does not throw cannot pass. The path in the
        // message has no trailing slash, unlike the one returned on success.
        USystemUtil::GetAppDataSubfolder("Quillmoor");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot create \"" + dir.Path("file") + "/Quillmoor\"");
    }
}

TEST(SystemUtil, ListeningPorts) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The zeroed port lets the kernel choose a free one, which getsockname then reads back; a
    // fixed number could clash with another process.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);
    EXPECT_FALSE(USystemUtil::IsPortListening(port));  // bound, not yet listening
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_TRUE(USystemUtil::IsPortListening(port));
    ::close(fd);
    EXPECT_FALSE(USystemUtil::IsPortListening(port));
}

TEST(SystemUtil, MachineAndProgram) {
    EXPECT_NE(USystemUtil::GetOSVersionText().find(" (Version "), std::string::npos);
    EXPECT_EQ(USystemUtil::GetAppArchitecture(), "x64");
    EXPECT_EQ(USystemUtil::GetAppVersionText(), std::string(QM_VERSION) + " (x64)");
    EXPECT_EQ(USystemUtil::GetExeArchitecture(USystemUtil::GetExePath()), "x64");
    // A file that cannot be read counts as "x86" instead of raising an error.
    EXPECT_EQ(USystemUtil::GetExeArchitecture("/no/such/file"), "x86");
    // rfind from position 0 can match just at the start, so this is a prefix test; the system's
    // wording after the code is left open.
    EXPECT_EQ(USystemUtil::GetExeVersionText("/no/such/file").rfind("GetFileVersionInfo failed: (2) ", 0),
              0u);
    EXPECT_FALSE(USystemUtil::GetSystemLanguageName().empty());
    ::setenv("QM_TEST_VAR", "v", 1);
    EXPECT_EQ(USystemUtil::GetEnvVar("QM_TEST_VAR"), "v");
    EXPECT_EQ(USystemUtil::GetEnvVar("QM_TEST_UNSET_VAR"), "");
    EXPECT_EQ(USystemUtil::GetUserEnvVar("QM_TEST_UNSET_VAR"), "");
}

// A missing or empty part becomes "x", and Build takes whatever is left after the other three are
// cut off. So "1.2.3.4.5" gives Build "4.5", and in "10.2" the "2" lands in Build, not in Minor.
TEST(VersionUtil, SplitAndFileVersions) {
    struct Case {
        const char* version;
        const char* major;
        const char* minor;
        const char* release;
        const char* build;
    } cases[] = {
        {"10.2.3.4", "10", "2", "3", "4"}, {"x.x.x.x", "x", "x", "x", "x"},
        {"1..3.4", "1", "x", "3", "4"},    {"10.2", "10", "x", "x", "2"},
        {"", "x", "x", "x", "x"},          {"1.2.3.4.5", "1", "2", "3", "4.5"},
    };
    for (const auto& c : cases) {
        const auto parts = UVersionUtil::SplitVersion(c.version);
        EXPECT_EQ(parts.Major, c.major) << c.version;
        EXPECT_EQ(parts.Minor, c.minor) << c.version;
        EXPECT_EQ(parts.Release, c.release) << c.version;
        EXPECT_EQ(parts.Build, c.build) << c.version;
    }
    TTempDir dir;
    // These two bytes carry no version data, so each part falls back to "x" and nothing is thrown.
    const std::string other = dir.Write("tool.exe", "MZ");
    EXPECT_EQ(UVersionUtil::GetFileVersion(other), "x.x.x.x");
    EXPECT_EQ(UVersionUtil::GetMajorMinorVersion(other), "x.x");
    const std::string self = USystemUtil::GetExePath();
    // The running executable must carry the version it was built with.
    EXPECT_EQ(UVersionUtil::GetFileVersion(self), QM_VERSION);
    EXPECT_EQ(UVersionUtil::GetMajorVersion(self), std::to_string(QM_VERSION_MAJOR));
}
