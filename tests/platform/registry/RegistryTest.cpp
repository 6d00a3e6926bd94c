/*
 * Drives TRegistry against a real store file and reads much of what was written back through a
 * second object, so the file has to carry the data. The calls follow one order: construct on a
 * path, open a key, then read or write values under that open key. BeginUpdate and BeginRead
 * bracket a group of such calls, and EndUpdate closes both kinds. The tests share nothing, since
 * each fixture object builds its own path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/registry/URegistry.h"

using namespace qm;

namespace {
// A store of its own per test, in a fresh folder.
class RegistryTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in place, so it needs the writable buffer of pattern. The
    // "Brennick" folder is not made here, so the first write also depends on TRegistry creating
    // the missing folder.
    RegistryTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm_reg_XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        store_ = (dir_ / "Brennick" / "registry.ini").string();
    }
    // The tests' TRegistry objects are locals of the test body and are gone by now, so none can
    // save into the folder after its removal.
    ~RegistryTest() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::string store_;
};
}  // namespace

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypes) {
    TRegistry reg(store_);
    // Must precede the creating call below: without the create flag, an absent key is reported as
    // false.
    EXPECT_FALSE(reg.OpenKey("Software\\Brennick\\Quillmoor", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Brennick\\Quillmoor", true));
    // Each text could be spoiled by a line-based file: nothing at all, quotes, outer blanks,
    // backslashes, an equals sign, something resembling a typed number, and a two-byte UTF-8
    // letter.
    const char* texts[] = {"",    "plain",   "\"quoted\"", "  blanks  ", "C:\\path\\x",
                           "a=b", "dword:1", "\xC3\xA9"};
    for (const char* t : texts) {
        reg.WriteString("Value", t);
        // A fresh object must find the key while reg is still alive, and in another letter case.
        EXPECT_EQ(TRegistry(store_).OpenKey("software\\brennick\\QUILLMOOR", false), true);
        EXPECT_EQ(reg.ReadString("value"), t);
    }
    reg.WriteInteger("Port", 1521);
    reg.WriteBool("Save Password", true);
    reg.WriteInteger("Negative", -2);

    TRegistry other(store_);
    // Leading and trailing backslashes do not change which key is meant.
    ASSERT_TRUE(other.OpenKey("\\Software\\Brennick\\Quillmoor\\", false));
    EXPECT_EQ(other.ReadInteger("port"), 1521);
    EXPECT_TRUE(other.ReadBool("Save Password"));
    EXPECT_EQ(other.ReadInteger("Negative"), -2);
    EXPECT_EQ(other.GetDataType("Port"), TRegDataType::rdInteger);
    EXPECT_EQ(other.GetDataType("Value"), TRegDataType::rdString);
    EXPECT_EQ(other.GetDataType("Missing"), TRegDataType::rdUnknown);
    // A missing string reads as empty, whereas a missing integer throws (see SSHPort below), so
    // only ValueExists tells an absent string from an empty one.
    EXPECT_EQ(other.ReadString("Missing"), "");
    EXPECT_FALSE(other.ValueExists("Missing"));
    // Names keep their first spelling and the order of first writing; the eight writes to "Value"
    // leave one entry.
    EXPECT_EQ(other.GetValueNames(),
              (std::vector<std::string>{"Value", "Port", "Save Password", "Negative"}));

    // Turns the exception into text, so a call that wrongly succeeds shows up as "no error" in the
    // comparison.
    auto message = [](auto call) {
        try {
            call();
        } catch (const ERegistryException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { other.ReadString("Port"); }), "Invalid data type for 'Port'");
    EXPECT_EQ(message([&] { other.ReadInteger("Value"); }), "Invalid data type for 'Value'");
    EXPECT_EQ(message([&] { other.ReadInteger("SSHPort"); }), "Failed to get data for 'SSHPort'");
    EXPECT_THROW(other.WriteString("x", "two\nlines"), ERegistryException);
    // An equals sign is refused in a name only; as a value, "a=b" went through the loop above.
    EXPECT_THROW(other.WriteString("a=b", "x"), ERegistryException);

    EXPECT_TRUE(other.DeleteValue("port"));
    EXPECT_FALSE(other.ValueExists("Port"));

    struct stat st {};
    ASSERT_EQ(::stat(store_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the store holds enciphered passwords
}

TEST_F(RegistryTest, KeysFormATree) {
    TRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("Software\\Brennick\\OracleList\\scott@db:1521", true));
    reg.WriteString("Username", "scott");
    // The leading backslash starts at the root. Without it the path would be taken below the key
    // opened just before.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Brennick\\OracleList\\sys@[::1]:1521\\Sub", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Brennick\\OracleList", true));
    reg.WriteString("LastServer", "scott@db:1521");
    ASSERT_TRUE(reg.OpenKey("LastTime", true));  // relative to the open key

    ASSERT_TRUE(reg.OpenKey("\\Software\\Brennick\\OracleList", false));
    // Direct children only, in order of creation. The sys key is listed although it was only named
    // on the way to "Sub".
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"scott@db:1521", "sys@[::1]:1521", "LastTime"}));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Brennick"));  // a key above stored ones exists too
    EXPECT_FALSE(reg.KeyExists("\\Software\\Other"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Brennick\\OracleList\\sys@[::1]:1521", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Sub"});

    // Deleting a key takes its subkeys along, while the sibling read below must survive.
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Brennick\\OracleList\\sys@[::1]:1521"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Brennick\\OracleList\\sys@[::1]:1521\\Sub"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Brennick\\OracleList\\SCOTT@DB:1521", false));
    EXPECT_EQ(reg.ReadString("username"), "scott");
}

TEST_F(RegistryTest, WritersInOtherProcessesAndThreadsLoseNothing) {
    constexpr int kWriters = 4, kValues = 25;
    std::vector<pid_t> children;
    // The children are forked before any thread starts, because a forked child keeps only the
    // calling thread and could inherit a lock that no one releases.
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TRegistry reg(store_);
            // Becomes the exit status, at most 25. Leaving by _exit skips destructors, so the
            // child does not delete the shared folder, and its writes must reach the file without
            // help from the destructor of reg.
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                failures += reg.OpenKey("\\Shared", true) ? 0 : 1;
                reg.WriteInteger("p" + std::to_string(w) + "_" + std::to_string(i), i);
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t)
        threads.emplace_back([this, t] {
            TRegistry reg(store_);
            for (int i = 0; i < kValues; ++i) {
                reg.OpenKey("\\Shared", true);
                reg.WriteInteger("t" + std::to_string(t) + "_" + std::to_string(i), i);
            }
        });
    for (auto& t : threads) t.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("\\Shared", false));
    // Every name is unique by prefix, writer and index, so a writer that overwrote another's save
    // would lower the total of 2 * 4 * 25 = 200.
    EXPECT_EQ(reg.GetValueNames().size(), static_cast<std::size_t>(2 * kWriters * kValues));
}

TEST_F(RegistryTest, AnUpdateKeepsItsChangesAndWritesThemOnce) {
    // A save puts a new file in place of the old one, so a changed inode number reveals that the
    // store was written. A missing store gives 0.
    const auto inode = [this] {
        struct stat st {};
        return ::stat(store_.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    {
        TRegistry reg(store_);
        reg.OpenKey("\\List", true);
        reg.WriteString("1", "old");
    }
    const auto before = inode();
    {
        TRegistry reg(store_);
        reg.BeginUpdate();
        reg.OpenKey("\\List", true);
        // Ten values are written, the first over "old", and the tenth is deleted again, which
        // leaves the nine counted after the update.
        for (int i = 1; i <= 10; ++i) reg.WriteString(std::to_string(i), "item " + std::to_string(i));
        reg.DeleteValue("10");
        // The changes are seen through this object, and nothing is on disk yet.
        EXPECT_EQ(reg.ReadString("1"), "item 1");
        EXPECT_FALSE(reg.ValueExists("10"));
        EXPECT_EQ(inode(), before);
        reg.EndUpdate();
        EXPECT_NE(inode(), before);
    }
    TRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("\\List", false));
    EXPECT_EQ(reg.GetValueNames().size(), 9u);
    EXPECT_EQ(reg.ReadString("9"), "item 9");

    // An update that changes nothing writes nothing; one left open is saved by the destructor.
    const auto unchanged = inode();
    reg.BeginUpdate();
    reg.WriteString("1", "item 1");
    reg.EndUpdate();
    EXPECT_EQ(inode(), unchanged);
    {
        TRegistry open(store_);
        open.BeginUpdate();
        open.OpenKey("\\List", false);
        open.WriteString("1", "first");
    }
    // reg was opened before the other object saved, so outside an update it must pick up changes
    // made elsewhere.
    EXPECT_EQ(reg.ReadString("1"), "first");
}

// A read serves every look from one copy of the store, makes nothing on disk (a missing store
// stays missing) and refuses writes until it ends.
TEST_F(RegistryTest, AReadSeesOneCopyAndRefusesWrites) {
    {
        TRegistry missing(store_);
        missing.BeginRead();
        EXPECT_FALSE(missing.OpenKeyReadOnly("\\List"));
        // EndUpdate ends a read as well; there is no separate call for it.
        missing.EndUpdate();
        EXPECT_FALSE(std::filesystem::exists(store_));
    }
    {
        TRegistry reg(store_);
        reg.OpenKey("\\List", true);
        reg.WriteString("1", "old");
    }
    TRegistry reg(store_);
    reg.BeginRead();
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\List"));
    EXPECT_EQ(reg.ReadString("1"), "old");
    EXPECT_THROW(reg.WriteString("1", "changed"), ERegistryException);
    EXPECT_THROW(reg.DeleteValue("1"), ERegistryException);
    EXPECT_THROW(reg.OpenKey("\\Other", true), ERegistryException);
    // Also shows that the refused OpenKey left "\\List" as the open key, on which the write after
    // EndUpdate relies too.
    EXPECT_EQ(reg.ReadString("1"), "old");
    reg.EndUpdate();
    reg.WriteString("1", "changed");
    TRegistry check(store_);
    check.OpenKey("\\List", false);
    EXPECT_EQ(check.ReadString("1"), "changed");
}
