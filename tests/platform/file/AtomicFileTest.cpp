#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UFileUtil.h"
#include "foundation/USafeFileStream.h"
#include "platform/file/UAtomicFile.h"
#include "platform/registry/URegistry.h"
#include "tests/foundation/TempDir.h"

using namespace qm;

namespace {

// One user of the atomic write: replaces the file with bytes of the given size. An error of the
// user's own type comes out as a standard one whose text starts "expected: ".
struct TWriter {
    std::string Name;
    std::function<void(const std::string& file, std::size_t size)> Write;
};

template <typename E>
std::function<void(const std::string&, std::size_t)> Raising(
    std::function<void(const std::string&, std::size_t)> write) {
    return [write](const std::string& file, std::size_t size) {
        try {
            write(file, size);
        } catch (const E& e) {
            throw std::runtime_error(std::string("expected: ") + e.what());
        }
    };
}

std::vector<TWriter> Writers() {
    return {
        {"atomic file", Raising<EAtomicFileError>([](const std::string& file, std::size_t size) {
             TAtomicFile out(file);
             out.Write(std::string(size, 'n'));
             out.Commit();
         })},
        {"file stream", Raising<EInOutError>([](const std::string& file, std::size_t size) {
             TSafeFileStream out(file);
             for (std::size_t done = 0; done < size; done += 1000)
                 out.Write(std::string(std::min<std::size_t>(1000, size - done), 'n'));
             out.Commit();
         })},
        {"whole file", Raising<EInOutError>([](const std::string& file, std::size_t size) {
             UFileUtil::WriteFileAtomically(file, std::string(size, 'n'));
         })},
        {"settings store", Raising<ERegistryException>([](const std::string& file, std::size_t size) {
             TRegistry store(file);
             store.OpenKey("\\Software\\Brennick\\Quillmoor", true);
             store.WriteString("Value", std::string(size, 'n'));
         })},
    };
}

// Runs the write in a child whose files cannot grow past limit bytes (writes beyond fail with
// EFBIG, as with ENOSPC on a full disk); the child's error text, or "no error".
std::string WriteOnAFullDisk(const TWriter& writer, const std::string& file, std::size_t size, rlim_t limit) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string said = "no error";
        try {
            writer.Write(file, size);
        } catch (const std::exception& e) {
            said = e.what();
        }
        (void)!::write(pipe[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

std::vector<std::string> FolderNames(const TTempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

// A disk that fills while the file is written: every user reports the fault in its own error
// type, and the old file stays whole, with no temporary file left beside it.
TEST(AtomicFile, AFullDiskLeavesTheOldFileAndReportsIt) {
    for (const TWriter& writer : Writers()) {
        SCOPED_TRACE(writer.Name);
        TTempDir dir;
        const std::string file = dir.Path("target");
        writer.Write(file, 10);
        const std::string old = TTempDir::Read(file);
        const std::vector<std::string> before = FolderNames(dir);
        // Past the buffer, so that the fault comes from a write and not only from the commit.
        const std::string said = WriteOnAFullDisk(writer, file, 3 * TAtomicFile::BufferSize, 4096);
        EXPECT_EQ(said.rfind("expected: ", 0), 0u) << said;
        EXPECT_NE(said.find("File too large"), std::string::npos) << said;
        EXPECT_EQ(TTempDir::Read(file), old);
        EXPECT_EQ(FolderNames(dir), before);
        // With room again the same write goes through.
        EXPECT_EQ(WriteOnAFullDisk(writer, file, 3 * TAtomicFile::BufferSize, RLIM_INFINITY), "no error");
        EXPECT_GT(TTempDir::Read(file).size(), 3 * TAtomicFile::BufferSize - 1);
    }
}

// The file keeps its mode when replaced; a new one gets the caller's (the settings store holds
// enciphered passwords: 0600).
TEST(AtomicFile, TheTargetsModeIsKept) {
    const mode_t mask = ::umask(022);
    for (const TWriter& writer : Writers()) {
        SCOPED_TRACE(writer.Name);
        TTempDir dir;
        const std::string file = dir.Path("target");
        writer.Write(file, 10);
        EXPECT_EQ(ModeOf(file), writer.Name == "settings store" ? 0600u : 0644u);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        writer.Write(file, 20);
        EXPECT_EQ(ModeOf(file), 0640u);
    }
    ::umask(mask);
}

// A rename that fails (a folder holds the name) or a file that cannot be created (no such
// folder) leaves nothing behind, and abandoning a write keeps the old file.
TEST(AtomicFile, AFailedRenameOrCreateLeavesNothing) {
    TTempDir dir;
    std::filesystem::create_directory(dir.Path("folder"));
    for (const TWriter& writer : Writers()) {
        if (writer.Name == "settings store") continue;  // reads the store before it writes
        SCOPED_TRACE(writer.Name);
        EXPECT_THROW(writer.Write(dir.Path("folder"), 10), std::runtime_error);
        EXPECT_THROW(writer.Write(dir.Path("missing/target"), 10), std::runtime_error);
        EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"folder"});
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path("folder")));
    }
    const std::string file = dir.Write("kept", "old");
    {
        TAtomicFile abandoned(file);
        abandoned.Write("new");
    }
    EXPECT_EQ(TTempDir::Read(file), "old");
    EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"folder", "kept"}));
}
