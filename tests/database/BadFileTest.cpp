#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "database/UBadFileCreator.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/USystemUtil.h"
#include "tests/foundation/TempDir.h"
#include "tests/foundation/TestReaders.h"

using namespace qm;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// An opened file source data.txt with a header row and two columns.
struct TSource {
    explicit TSource(const TTempDir& dir) : reader({"h1", "bad"}, {{"a\"b\r\nc", "x"}, {"2", "y"}}) {
        reader.badFile_ = dir.Path("data_bad.csv");
        reader.SetHasHeader(true);
        reader.Open();
    }
    TListReader reader;
};

// Error-level messages of the Global logger while it lives.
struct TErrorLog {
    TErrorLog() {
        log.SetErrorLevel();
        TLog::Global().AddAppender(&log);
    }
    ~TErrorLog() { TLog::Global().RemoveAppender(&log); }
    TMemoryLogAppender log;
};

}  // namespace

TEST(BadFile, CreatedOnTheFirstRejectedRowOnly) {
    TTempDir dir;
    TSource source(dir);
    const std::string bad = dir.Write("data_bad.csv", "from an earlier run\r\n");
    TBadFileCreator creator;
    creator.SetDataReader(&source.reader);
    EXPECT_EQ(creator.FileName, bad);

    // A run without rejected rows removes the earlier bad file.
    creator.StartCreate();
    creator.Finish();
    EXPECT_FALSE(std::filesystem::exists(bad));

    dir.Write("data_bad.csv", "from an earlier run\r\n");
    creator.StartCreate();
    creator.WriteRow();  // the unreadable column is written empty
    source.reader.Next();
    creator.WriteRow();
    creator.AppendText("\"3\",\"z\"");
    creator.Finish();
    EXPECT_EQ(TTempDir::Read(bad),
              kBom + "\"h1\",\"bad\"\r\n\"a\"\"b c\",\"\"\r\n\"2\",\"\"\r\n\"3\",\"z\"\r\n");
    EXPECT_EQ(TTempDir::Read(bad + ".bak"), "from an earlier run\r\n");

    // The next run with rejects keeps this one as .bak; failed batch rows first.
    creator.StartCreate();
    creator.AppendText("\"4\",\"w\"");
    creator.Finish();
    EXPECT_EQ(TTempDir::Read(bad), kBom + "\"h1\",\"bad\"\r\n\"4\",\"w\"\r\n");
    EXPECT_EQ(TTempDir::Read(bad + ".bak").substr(0, 3), kBom);
}

TEST(BadFile, WithoutHeaderAndKeptWhenTheCreatorGoes) {
    TTempDir dir;
    TSource source(dir);
    source.reader.SetHasHeader(false);
    {
        TBadFileCreator creator;
        creator.SetDataReader(&source.reader);
        creator.StartCreate();
        source.reader.Next();
        creator.WriteRow();
    }
    EXPECT_EQ(TTempDir::Read(dir.Path("data_bad.csv")), kBom + "\"2\",\"\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("data_bad.csv.bak")));  // the write test left nothing
}

TEST(BadFile, UnwritableFolderOrFileFallsBackToDocuments) {
    // A missing folder, an old bad file made read-only, one open in LibreOffice: the old one stays.
    struct Case {
        const char* name;
        std::string file;
        std::function<void(const std::string&)> setup;
    };
    TTempDir dir;
    const Case cases[] = {
        {"missing folder", dir.Path("gone/data_bad.csv"), [](const std::string&) {}},
        {"read-only", dir.Path("data_bad.csv"),
         [&](const std::string& file) {
             dir.Write("data_bad.csv", "old");
             std::filesystem::permissions(file, std::filesystem::perms::owner_read);
         }},
        {"open elsewhere", dir.Path("data_bad.csv"),
         [&](const std::string& file) {
             std::filesystem::permissions(file, std::filesystem::perms::owner_all);
             dir.Write(".~lock.data_bad.csv#", ",someone,host,01.01.2024 10:00,;");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(c.file);
        TSource source(dir);
        source.reader.badFile_ = c.file;
        TBadFileCreator creator;
        creator.SetDataReader(&source.reader);
        creator.StartCreate();
        creator.WriteRow();
        creator.Finish();
        const std::string moved = USystemUtil::GetMyDocumentsFolder() + "/Quillmoor/data_bad.csv";
        EXPECT_EQ(creator.FileName, moved);
        EXPECT_EQ(TTempDir::Read(moved).substr(0, 3), kBom);
        std::filesystem::remove(moved);
        if (std::filesystem::exists(c.file)) {
            EXPECT_EQ(TTempDir::Read(c.file), "old");
        }
    }
}

TEST(BadFile, FailuresAreLoggedAsErrors) {
    TTempDir dir;
    TSource source(dir);
    source.reader.badFile_ = dir.Path("gone/data_bad.csv");
    // No documents folder to fall back to either.
    const char* saved = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DOCUMENTS_DIR", "/proc/qm-no-documents", 1);
    TErrorLog errors;
    TBadFileCreator creator;
    creator.SetDataReader(&source.reader);
    creator.StartCreate();
    creator.WriteRow();
    creator.Finish();
    if (saved)
        ::setenv("XDG_DOCUMENTS_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_DOCUMENTS_DIR");
    ASSERT_EQ(errors.log.Lines.size(), 1u);
    EXPECT_NE(errors.log.Lines[0].find("Create bad file error: "), std::string::npos);
    EXPECT_FALSE(creator.IsOpen);
}
