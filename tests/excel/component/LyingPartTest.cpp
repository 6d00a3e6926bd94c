// A workbook XlsxWriter wrote, whose picture member declares 4 GiB in its ZIP headers (see
// tests/fixtures/excel_objects/make_lying_image.py): every road that reads it loads the cells,
// leaves the picture out with a warning naming it, and never costs the declared size.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../../formats/RunQuillmoor.h"
#include "excel/base/XLSFileStreams.h"
#include "excel/base/XLSUtils.h"
#include "excel/book/XLSBook.h"
#include "tests/excel/component/XlsxFixture.h"
#include "tests/formats/UnloadTestUtil.h"

namespace qm {
namespace {

const std::string kLying = std::string(QM_EXCEL_OBJECTS_FIXTURES) + "/lying_image.xlsx";
constexpr int64_t kMiB = 1 << 20;

// A "kB" line of /proc/self/status, in bytes; -1 when it is not there.
int64_t StatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
    return -1;
}

// How far the resident set rose above where it stood while work ran; -1 where the kernel does
// not let the peak be reset.
int64_t PeakGrowth(const std::function<void()>& work) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        if (!(reset << "5" << std::flush)) return -1;
    }
    const int64_t before = StatusBytes("VmRSS");
    work();
    const int64_t peak = StatusBytes("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

// The model road (the source page's preview, the workbook view, an update): the cells, and the
// picture left out.
TEST(LyingPart, TheModelRoadLoadsTheCellsWithoutThePicture) {
    TXLSBook book;
    std::vector<std::string> warnings;
    book.GetErrors().Filter = {xelMessage, xelHint, xelError, xelFatal, xelDebug};
    book.GetErrors().OnError = [&](TXLSErrorManager*, TXLSErrorLevel, const std::string& text) {
        warnings.push_back(text);
    };
    const int64_t growth = PeakGrowth([&] {
        TReadFileStream in(kLying);
        book.LoadFromStream(in, true);
    });
    if (growth >= 0) {
        EXPECT_LT(growth, 100 * kMiB);
    }
    ASSERT_EQ(book.Count(), 1);
    TXLSWorksheet& sheet = *book.Items(0);
    EXPECT_EQ(sheet.AsFmtString(0, 0), "ID");
    EXPECT_EQ(sheet.AsFmtString(1, 3), "name 3");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("W6111: Part left out: \"xl/media/image1.png\" (ZIP member \"xl/media/image1.png\"", 0), 0u)
        << warnings[0];
}

class LyingPartRun : public test::UnloadTest {
protected:
    // ASan refuses any one allocation above this in the program: a read sized by the declared
    // 4 GiB ends the run instead of passing unseen.
    void SetUp() override {
        UnloadTest::SetUp();
        const char* old = getenv("ASAN_OPTIONS");
        asanOptions_ = old ? old : "";
        setenv("ASAN_OPTIONS", (asanOptions_ + (asanOptions_.empty() ? "" : ":") + "max_allocation_size_mb=100").c_str(), 1);
    }
    void TearDown() override {
        if (asanOptions_.empty())
            unsetenv("ASAN_OPTIONS");
        else
            setenv("ASAN_OPTIONS", asanOptions_.c_str(), 1);
        UnloadTest::TearDown();
    }

    std::string asanOptions_;
};

// The program's load (the event road) and an Append into the workbook (the model road).
TEST_F(LyingPartRun, ALoadAndAnAppendKeepTheCellsAndSayThePictureIsLeftOut) {
    const std::string copy = dir.Path("lying.xlsx");
    std::filesystem::copy_file(kLying, copy);
    // The test's own database, which every session here logs on to.
    const std::string database = dir.Path("source.db");
    Exec("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))");
    const std::string load = WriteSession(
        "load.xlf", {"[Load]", "ConvertType=ExcelToTable", "SourceType=Excel", "DestType=Table", "SourceFile=" + copy,
                     "Sheet=Data", "Header=-1", "DestTable=T", "LoadType=0", "[TargetDB]", "DBType=Sqlite",
                     "Database=" + database});
    EXPECT_TRUE(Run(load));
    EXPECT_EQ(SqliteRows(database, "select ID, NAME from T order by ID"), "1|name 1\n2|name 2\n3|name 3\n");

    Exec("CREATE TABLE NEWROWS (ID INTEGER, NAME VARCHAR(20))");
    Exec("INSERT INTO NEWROWS VALUES (4, 'appended')");
    std::vector<std::string> lines = UnloadSection("TableToSelectFile", "Excel");
    lines.insert(lines.end(), {"SourceTable=NEWROWS", "SheetName=Data", "SaveType=Append", "DestFile=" + copy});
    EXPECT_TRUE(Run(WriteSession("append.uld", lines)));
    const std::string log = Read(dir.Path("run.log"));
    EXPECT_NE(log.find("Part left out: \"xl/media/image1.png\""), std::string::npos) << log;
    EXPECT_NE(log.find("; it is not written back"), std::string::npos) << log;
    // A reader we did not write sees the old rows and the new one, and no picture.
    EXPECT_EQ(test::Run("/usr/bin/python3 -c '\n"
                        "import sys, openpyxl, zipfile\n"
                        "ws = openpyxl.load_workbook(sys.argv[1])[\"Data\"]\n"
                        "print([[c.value for c in r] for r in ws.iter_rows(max_col=2)])\n"
                        "print([n for n in zipfile.ZipFile(sys.argv[1]).namelist() if \"media\" in n])\n"
                        "' '" + copy + "'"),
              "[['ID', 'NAME'], [1, 'name 1'], [2, 'name 2'], [3, 'name 3'], [4, 'appended']]\n[]\n");
}

}  // namespace
}  // namespace qm
