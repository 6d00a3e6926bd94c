// The atomic write and what stands where it writes: a file that is no regular file, a
// file another program holds with flock, and a file of another user rewritten by root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file/UAtomicFile.h"
#include "tests/foundation/TempDir.h"

using namespace qm;

namespace {

std::string Raised(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EAtomicFileError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(AtomicFileTarget, AFifoOrAFolderIsRefusedAndStays) {
    TTempDir dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), dir.Path("link").c_str()), 0);
    for (const std::string& name : {fifo, folder, dir.Path("link")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Raised([&] { TAtomicFile file(name); }), "Cannot write file " + name + ": it is not a regular file");
        EXPECT_EQ(Raised([&] { TAtomicFile::CheckReplaceable(name); }),
                  "Cannot write file " + name + ": it is not a regular file");
    }
    struct stat st {};
    EXPECT_TRUE(::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST(AtomicFileTarget, AFileHeldWithFlockIsInUse) {
    TTempDir dir;
    const std::string name = dir.Write("held.txt", "old");
    for (const int kind : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(kind);
        const int fd = ::open(name.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(fd, kind), 0);
        // Another open file description: another program, as flock sees it.
        EXPECT_EQ(Raised([&] { TAtomicFile::CheckReplaceable(name); }), "The file is open in another program: " + name);
        ::close(fd);
        EXPECT_EQ(Raised([&] { TAtomicFile::CheckReplaceable(name); }), "");
    }
    // The check leaves no lock of its own behind.
    const int fd = ::open(name.c_str(), O_RDONLY);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST(AtomicFileTarget, RootRewritingAFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root rewrites another user's file";
    TTempDir dir;
    const std::string name = dir.Write("theirs.txt", "old");
    ASSERT_EQ(::chown(name.c_str(), 4321, 5432), 0);
    ASSERT_EQ(::chmod(name.c_str(), 02640), 0);
    {
        TAtomicFile file(name);
        file.Write("new");
        file.Commit(name + ".bak");
    }
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(TTempDir::Read(name), "new");
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 5432u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    // The backup is the old file itself.
    ASSERT_EQ(::stat((name + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(TTempDir::Read(name + ".bak"), "old");
}
