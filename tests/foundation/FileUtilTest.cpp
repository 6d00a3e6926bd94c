#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/USafeFileStream.h"

using namespace qm;

TEST(FileUtil, NamesAndExtensions) {
    struct Case {
        const char* name;
        const char* withoutExt;
    } cases[] = {
        {"a.txt.b.txt", "a.txt.b"},  // only the trailing extension goes
        {"name", "name"},           {"dir.x/file", "dir.x/file"},
        {"/p/data.csv", "/p/data"}, {"archive.tar.gz", "archive.tar"},
    };
    for (const auto& c : cases) EXPECT_EQ(UFileUtil::RemoveFileExt(c.name), c.withoutExt) << c.name;
    struct Split {
        const char* path;
        const char* filePath;
        const char* dir;
        const char* name;
        const char* ext;
    } splits[] = {
        {"/p/q.d/data.txt", "/p/q.d/", "/p/q.d", "data.txt", ".txt"},
        {"dir.x/file", "dir.x/", "dir.x", "file", ""},  // the dot of a folder is no extension
        {"plain", "", "", "plain", ""},
        {"/top", "/", "", "top", ""},
        {"folder/", "folder/", "folder", "", ""},
        {"x/name.", "x/", "x", "name.", "."},
        {"xl/media/image1.PNG", "xl/media/", "xl/media", "image1.PNG", ".PNG"},
    };
    for (const auto& c : splits) {
        EXPECT_EQ(UFileUtil::ExtractFilePath(c.path), c.filePath) << c.path;
        EXPECT_EQ(UFileUtil::ExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(UFileUtil::ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(UFileUtil::ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(UFileUtil::ExtractFileNameWithoutExt("/p/q.d/data.txt"), "data");
    EXPECT_EQ(UFileUtil::ExtractFileNameWithoutExt("plain"), "plain");
    EXPECT_EQ(UFileUtil::ExtWithoutDot(".csv"), "csv");
    EXPECT_EQ(UFileUtil::ExtWithoutDot("csv"), "csv");
}

TEST(FileUtil, SizesAre64BitAndFormatted) {
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    struct Case {
        std::uint64_t size;
        const char* dot;
        const char* withComma;
    } cases[] = {
        {1023, "1023 Bytes", "1023 Bytes"},
        {1536, "1.500 KB", "1,500 KB"},
        {5 * 1048576ULL, "5.000 MB", "5,000 MB"},
        {1610612736ULL, "   1.500 GB", "   1,500 GB"},
        {5368709120ULL * 4, "  20.000 GB", "  20,000 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UFileUtil::FormatByteCount(c.size, TFormatSettings::Default()), c.dot);
        EXPECT_EQ(UFileUtil::FormatByteCount(c.size, comma), c.withComma);
    }

    TTempDir dir;
    EXPECT_EQ(UFileUtil::FormatFileSize(dir.Write("k", std::string(1536, 'x'))), "1.500 KB");
    // A sparse file beyond 4 GiB keeps its size.
    const std::string big = dir.Write("big", "");
    ASSERT_EQ(::truncate(big.c_str(), 5368709120LL), 0);
    EXPECT_EQ(UFileUtil::GetFileSize(big), 5368709120ULL);
    EXPECT_THROW(UFileUtil::GetFileSize(dir.Path("missing")), EFOpenError);
}

TEST(FileUtil, TestWriteFileNeverEmptiesNorLeavesAFile) {
    TTempDir dir;
    const std::string log = dir.Write("today.log", "line 1\r\n");
    EXPECT_EQ(UFileUtil::TestWriteFile(log), "");
    EXPECT_EQ(TTempDir::Read(log), "line 1\r\n");
    const std::string fresh = dir.Path("new.log");
    EXPECT_EQ(UFileUtil::TestWriteFile(fresh), "");
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_NE(UFileUtil::TestWriteFile(dir.Path("no/such/folder.log")), "");
}

TEST(FileUtil, FirstLinesInEveryEncoding) {
    const auto cases = EncodedFiles("l1\r\nl2  \nl3\rl\xC3\xA9", "l1\r\nl2  \nl3\rl\xE9");
    TTempDir dir;
    for (const auto& [name, bytes] : cases) {
        const std::string file = dir.Write("f.txt", bytes);
        TStringList lines;
        UFileUtil::ReadFirstLines(file, 3, lines);
        EXPECT_EQ(lines.Items(), (std::vector<std::string>{"l1", "l2", "l3"})) << name;
        UFileUtil::ReadFirstLines(file, 10, lines, "Auto Detect");
        EXPECT_EQ(lines.Count(), 4u) << name;
        EXPECT_EQ(lines[3], "l\xC3\xA9") << name;
        EXPECT_EQ(UFileUtil::ReadFirstLine(file), "l1") << name;
        EXPECT_EQ(UFileUtil::ReadHeadText(file, 2), "l1\r\nl2\r\n") << name;
        EXPECT_EQ(UFileUtil::ReadTextFile(file), "l1\r\nl2  \r\nl3\r\nl\xC3\xA9\r\n") << name;
    }
    // A UTF-8 file read as legacy text does not start with the mark's characters.
    TStringList lines;
    UFileUtil::ReadFirstLines(dir.Write("m.txt", "\xEF\xBB\xBFid\n"), 1, lines, "Ansi");
    EXPECT_EQ(lines[0], "id");
    EXPECT_THROW(UFileUtil::ReadFirstLines(dir.Path("missing"), 1, lines), EFOpenError);
}

TEST(FileUtil, LongLinesAndLargeFilesReadOnlyWhatIsNeeded) {
    TTempDir dir;
    const std::string longLine(200000, 'a');
    const std::string file = dir.Write("long.txt", longLine + "\nsecond\nthird\n");
    TStringList lines;
    UFileUtil::ReadFirstLines(file, 2, lines);
    ASSERT_EQ(lines.Count(), 2u);
    EXPECT_EQ(lines[0], longLine);
    EXPECT_EQ(lines[1], "second");
    EXPECT_EQ(UFileUtil::ReadTextHead(file, 5), "aaaaa");
}

TEST(FileUtil, TailsAndLastLines) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"a\r\nb\r\nc", 2, "b\r\nc\r\n"},
        {"a\nb", 5, "a\nb"},
        {"a\nb\nc", 0, "a\nb\nc"},
    };
    for (const auto& c : cases) EXPECT_EQ(UFileUtil::LastLines(c.text, c.n), c.expected);

    TTempDir dir;
    EXPECT_EQ(UFileUtil::ReadTailBytes(dir.Path("missing"), 10), "");
    EXPECT_EQ(UFileUtil::ReadTailBytes(dir.Write("z", std::string("ab\0cd", 5)), 10), "ab");
    // The cut falls inside "é": the text starts at the next whole character.
    EXPECT_EQ(UFileUtil::ReadTailBytes(dir.Write("u", "x\xC3\xA9y"), 2), "y");
    EXPECT_EQ(UFileUtil::ReadTailText(dir.Write("t", "1\n2\n3\n"), 2), "2\r\n3\r\n");
}

TEST(FileUtil, Summaries) {
    TTempDir dir;
    std::string many;
    for (int i = 1; i <= 150; ++i) many += "row " + std::to_string(i) + "\n";
    std::string head, tail;
    for (int i = 1; i <= 80; ++i) head += "row " + std::to_string(i) + "\r\n";
    for (int i = 131; i <= 150; ++i) tail += "row " + std::to_string(i) + "\r\n";
    const std::string marker = "\r\n\r\n...\r\n\r\n\r\n";
    EXPECT_EQ(UFileUtil::GetFileSummary(dir.Write("many.txt", many), 150), head + marker + tail);

    const std::string wide = std::string(150000, 'w') + "\n" + std::string(150000, 'v');
    EXPECT_EQ(UFileUtil::GetFileSummary(dir.Write("wide.txt", wide), 2), std::string(100000, 'w') + marker);
    EXPECT_EQ(UFileUtil::GetFileSummary(dir.Write("few.txt", "a\nb\n"), 2), "a\r\nb\r\n");
}

TEST(FileUtil, WritingAndAppending) {
    TTempDir dir;
    const std::string file = dir.Path("out.txt");
    UFileUtil::AppendLine("a", file);
    UFileUtil::AppendLine("\xC3\xA9", file);
    EXPECT_EQ(TTempDir::Read(file), "a\r\n\xC3\xA9\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    UFileUtil::WriteTextFile("new", file);
    EXPECT_EQ(TTempDir::Read(file), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // a replaced file keeps its permissions
    UFileUtil::AppendLine("x", "");       // no name: nothing
    UFileUtil::WriteTextFile("x", "");
    EXPECT_THROW(UFileUtil::AppendLine("x", dir.Path("no/such.txt")), EInOutError);
    EXPECT_THROW(UFileUtil::WriteTextFile("x", dir.Path("no/such.txt")), EInOutError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 1);  // no temporary left

    UFileUtil::ForceDirectories(dir.Path("p/q/r"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("p/q/r")));
    EXPECT_NEAR(UFileUtil::GetFileModifiedTime(file), Now(), 1.0 / 1440);
    EXPECT_EQ(UFileUtil::GetFileModifiedTime(dir.Path("missing")), 0);
}

// A large file goes to the disk in parts while it is written: every byte still
// lands in order, a patch of written bytes holds, and the old file stays until
// Commit.
TEST(FileUtil, SafeFileStreamWritesLargeFilesWhole) {
    TTempDir dir;
    const std::string path = dir.Write("big.bin", "old");
    std::string expected;
    {
        TSafeFileStream file(path);
        // Pieces below, at and above the buffer's size, past several parts.
        const std::size_t sizes[] = {1, 1000, TSafeFileStream::BufferSize, TSafeFileStream::BufferSize + 3,
                                     5 << 20, 77};
        for (int round = 0; expected.size() < (30u << 20); ++round)
            for (const std::size_t size : sizes) {
                const std::string piece(size, static_cast<char>('a' + (round + size) % 26));
                file.Write(piece);
                expected += piece;
            }
        file.WriteAt(3, "PATCH");
        expected.replace(3, 5, "PATCH");
        EXPECT_EQ(TTempDir::Read(path), "old");
        file.Commit();
    }
    const std::string written = TTempDir::Read(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// A file made read-only is never replaced by a rename, whoever runs the program (root could).
TEST(FileUtil, SafeFileStreamRefusesAReadOnlyFile) {
    TTempDir dir;
    const std::string path = dir.Write("out.csv", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { TSafeFileStream stream(path); },
             [&] { UFileUtil::WriteFileAtomically(path, "new"); },
             [&] { TSafeFileStream::CheckReplaceable(path); }}) {
        try {
            write();
            ADD_FAILURE() << "not refused";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot write file " + path + ": Permission denied");
        }
    }
    EXPECT_EQ(TTempDir::Read(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 1);
    // Writable again, it is replaced; a new file is made.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    UFileUtil::WriteFileAtomically(path, "new");
    UFileUtil::WriteFileAtomically(dir.Path("fresh.csv"), "new");
    EXPECT_EQ(TTempDir::Read(path), "new");
}

// Temporary files whose process is gone are removed when the same file is written next; those of a
// live process, of another file and names that only look alike stay.
TEST(FileUtil, SafeFileStreamRemovesStaleTemporaries) {
    TTempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string alive = "1";  // init
    const std::vector<std::string> removed = {"out.csv.~" + dead + ".0.tmp", "out.csv.~" + dead + ".17.tmp"};
    const std::vector<std::string> kept = {"out.csv.~" + alive + ".0.tmp", "other.csv.~" + dead + ".0.tmp",
                                           "out.csvx.~" + dead + ".0.tmp", "out.csv.~" + dead + ".tmp",
                                           "out.csv.~" + dead + ".0x.tmp", "out.csv.~x.0.tmp"};
    for (const auto& name : removed) dir.Write(name, "part");
    for (const auto& name : kept) dir.Write(name, "part");
    UFileUtil::WriteFileAtomically(dir.Path("out.csv"), "new");
    for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(dir.Path(name))) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.Path(name))) << name;
    EXPECT_EQ(TTempDir::Read(dir.Path("out.csv")), "new");
}

// A file another program holds: LibreOffice's lock file beside it, or a lock on the file itself.
TEST(FileUtil, AFileOpenInAnotherProgramIsNotReplaceable) {
    TTempDir dir;
    const std::string path = dir.Write("book.xlsx", "old");
    const std::string said = "The file is open in another program: " + path;
    EXPECT_NO_THROW(TSafeFileStream::CheckReplaceable(path));
    EXPECT_NO_THROW(TSafeFileStream::CheckReplaceable(dir.Path("new.xlsx")));
    dir.Write(".~lock.book.xlsx#", ",someone,host,01.01.2024 10:00,file:///home/someone/.config/libreoffice/4;");
    try {
        TSafeFileStream::CheckReplaceable(path);
        ADD_FAILURE() << "not refused";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), said);
    }
    std::filesystem::remove(dir.Path(".~lock.book.xlsx#"));
    // A lock of this process does not show to itself: a child holds it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLK, &lock);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    try {
        TSafeFileStream::CheckReplaceable(path);
        ADD_FAILURE() << "not refused";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), said);
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_NO_THROW(TSafeFileStream::CheckReplaceable(path));
}

// A file is read whole whatever its size says: an empty one, one of a few bytes, one larger than a
// read's buffer, and one whose size says nothing (the kernel's files say 0).
TEST(FileUtil, ReadFileBytesReadsEveryByte) {
    TTempDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{200000}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
        EXPECT_EQ(UFileUtil::ReadFileBytes(dir.Write("f", bytes)), bytes) << size;
    }
    const std::string status = UFileUtil::ReadFileBytes("/proc/self/status");
    EXPECT_NE(status.find("\nPid:"), std::string::npos);
    EXPECT_EQ(status.back(), '\n');
}
