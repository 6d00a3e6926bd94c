// Each workbook that another program wrote, updated by the Excel destination with an Append and
// with a Replace of its sheet "Data": read back by xlrd or openpyxl and by our reader, the sheet
// "Other" holds its rows as before, the charts and conditional formats stay, and "Data" holds what
// was written.
#include <gtest/gtest.h>

#include <filesystem>

#include "excel/book/XLSBook.h"
#include "excel/component/UDirectExcelWriter.h"
#include "foundation/UFormatSettings.h"
#include "tests/excel/component/ExcelDestFixture.h"
#include "tests/excel/component/OutsideFixtures.h"
#include "tests/formats/UnloadTestUtil.h"
#include "tests/foundation/CaseName.h"

namespace qm {
namespace {

// What stays of the workbook's parts, as a Python script finds them: the names of the chart
// parts and whether a colour scale is there (.xlsx), or the count of chart and conditional
// format records of the workbook stream (.xls).
std::string Parts(const std::string& path) {
    return test::Run(
        "/usr/bin/python3 -c '\n"
        "import sys, struct, zipfile\n"
        "p = sys.argv[1]\n"
        "if p.endswith(\".xlsx\"):\n"
        "  z = zipfile.ZipFile(p)\n"
        "  names = sorted(n for n in z.namelist() if n.startswith(\"xl/charts/\"))\n"
        "  scale = any(b\"colorScale\" in z.read(n) for n in z.namelist() if n.startswith(\"xl/worksheets/\"))\n"
        "  print(names, scale)\n"
        "else:\n"
        "  from xlrd import compdoc\n"
        "  s = compdoc.CompDoc(open(p, \"rb\").read()).get_named_stream(\"Workbook\")\n"
        "  i, n = 0, {}\n"
        "  while i + 4 <= len(s):\n"
        "    rid, ln = struct.unpack(\"<HH\", s[i:i + 4])\n"
        "    if rid in (0x1002, 0x01B0, 0x0879, 0x087A, 0x00EC): n[rid] = n.get(rid, 0) + 1\n"
        "    i += 4 + ln\n"
        "  print(sorted(n.items()))\n"
        "' '" + path + "'");
}

std::string Check(const std::string& fixture, const std::string& args) {
    return test::Run("/usr/bin/python3 -W ignore '" + test::OutsideFolder() + "/check.py' '" + fixture + ".json' " +
                     args + " 2>&1");
}

// One case per workbook, so that the shards of the suite share them out.
class OutsideUpdate : public test::UnloadTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        UnloadTest::SetUp();
        Exec("CREATE TABLE NEWROWS (ID INTEGER, NAME VARCHAR(20))");
        Exec("INSERT INTO NEWROWS VALUES (101, 'appended'), (102, 'zwei')");
    }

    // Copies the fixture, runs the destination over it; the copy's path.
    std::string Update(const std::string& fixture, const std::string& saveType) {
        const std::string name = std::filesystem::path(fixture).filename().string();
        const std::string copy = dir.Path(saveType + "_" + name);
        std::filesystem::copy_file(fixture, copy, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> lines = UnloadSection("TableToSelectFile", "Excel");
        lines.insert(lines.end(), {"SourceTable=NEWROWS", "SheetName=Data", "SaveType=" + saveType, "DestFile=" + copy});
        EXPECT_TRUE(Run(WriteSession(saveType + ".uld", lines)));
        return copy;
    }
};

TEST_P(OutsideUpdate, AppendAndReplaceKeepTheRestOfTheWorkbook) {
    const std::string& fixture = GetParam();
    const bool encrypted = !test::OutsideFact(fixture, "d[\"password\"] or \"\"").empty();
    const std::string parts = Parts(fixture);
    for (const std::string saveType : {"Append", "Replace"}) {
        SCOPED_TRACE(saveType);
        const std::string copy = Update(fixture, saveType);
        const bool append = saveType == "Append";
        // Readers we did not write (neither opens an encrypted file).
        if (!encrypted) {
            EXPECT_EQ(Check(fixture, "--file '" + copy + "' Other"), "");
            if (append) {
                EXPECT_EQ(Check(fixture, "--file '" + copy + "' Data"), "");
            }
            // A Replace takes the replaced sheet's own parts with it; an Append keeps all.
            if (append) {
                EXPECT_EQ(Parts(copy), parts);
            }
        }
        // Ours: the other sheet as it was, the new rows where they belong.
        TXLSBook book(TFormatSettings::Default());
        book.ReadFile(copy);
        TXLSWorksheet* data = book.Find("Data");
        ASSERT_NE(data, nullptr);
        data->CalcDimensions();
        const int32_t first = append ? static_cast<int32_t>(std::stoi(test::OutsideFact(
                                            fixture, "len(d[\"sheets\"][\"Data\"])")))
                                     : 1;
        EXPECT_EQ(data->LastRow(), first + 1);
        EXPECT_EQ(data->AsString(0, first) + "|" + data->AsString(1, first) + "|" + data->AsString(0, first + 1) +
                      "|" + data->AsString(1, first + 1),
                  "101|appended|102|zwei");
        if (!append) {
            EXPECT_EQ(data->AsString(0, 0) + "|" + data->AsString(1, 0), "ID|NAME");
        }
        TXLSWorksheet* other = book.Find("Other");
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->AsString(0, 1) + "|" + other->AsFmtString(1, 1) + "|" + other->AsString(0, 2) + "|" +
                      other->AsFmtString(1, 2),
                  "a|1|b|2.5");
    }
}

INSTANTIATE_TEST_SUITE_P(Outside, OutsideUpdate, ::testing::ValuesIn(test::OutsideWorkbooks()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return test::CaseName(std::filesystem::path(info.param).filename().string());
                         });

// The saved bytes are read back before they replace the workbook: damaged ones fail the run and
// the original stays as it was.
TEST(OutsideUpdateGuard, AWorkbookThatDoesNotReadBackLeavesTheOriginal) {
    TTempDir dir;
    TDirectExcelWriter::OnSaved = [](TMemoryStream& written) { written.SetSize(written.GetSize() / 2); };
    for (const std::string name : {"xlwt.xls", "xlsxwriter_shared.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string copy = dir.Path(name);
        std::filesystem::copy_file(test::OutsideFolder() + "/" + name, copy);
        const std::string before = TTempDir::Read(copy);
        std::string error;
        try {
            test::WriteRows(test::TDestRun(copy, "Data", "Append"), {{"ID", ftInteger}}, {{"1"}});
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error.find("does not read back as written"), std::string::npos) << error;
        EXPECT_EQ(TTempDir::Read(copy), before);
    }
    TDirectExcelWriter::OnSaved = nullptr;
}

// A palette entry of value 0 (black, fully transparent) is written back as it was read, not as
// an empty element that openpyxl refuses.
TEST(OutsideUpdateGuard, PaletteEntriesOfValueZeroAreWrittenBack) {
    TTempDir dir;
    test::TXlsxParts parts;
    std::string palette;
    for (int i = 0; i < 64; ++i) palette += i == 0 ? "<rgbColor rgb=\"00000000\"/>" : "<rgbColor rgb=\"00FFFFFF\"/>";
    parts.Styles =
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
        "<colors><indexedColors>" + palette + "</indexedColors></colors>";
    parts.Sheets = {{"Data", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")}};
    const std::string path = parts.Write(dir, "palette.xlsx");
    test::WriteRows(test::TDestRun(path, "Data", "Append"), {{"ID", ftInteger}}, {{"2"}});
    EXPECT_EQ(test::Openpyxl(path), "Data!A1=1\nData!A2=2\n");
    const std::string styles = test::Run("/usr/bin/python3 -c 'import sys, zipfile; "
                                         "print(zipfile.ZipFile(sys.argv[1]).read(\"xl/styles.xml\").decode())' '" +
                                         path + "'");
    EXPECT_EQ(styles.find("<rgbColor/>"), std::string::npos) << styles;
}

}  // namespace
}  // namespace qm
