// The run's road (each sheet read cell by cell from the file, no workbook model) against the
// model road over every fixture workbook: the same sheets, counts, column names, positions and
// texts, in one-sheet and all-sheets mode, with and without a header.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExcelSourceFixture.h"
#include "OutsideFixtures.h"
#include "excel/component/UAdaptiveExcelReader.h"
#include "excel/component/UAdoExcelObject.h"
#include "excel/component/UNativeExcelObject.h"
#include "tests/foundation/TempDir.h"

namespace qm {
namespace {

// Everything the record loop sees of a read: "<count>|<names>" and one line per record.
std::string Records(const std::string& file, const std::string& sheet, bool header, bool streamed) {
    auto native = std::make_unique<TNativeExcelObject>();
    native->Streamed = streamed;
    TAdaptiveExcelReader reader(std::move(native), std::make_unique<TAdoExcelObject>());
    reader.SetFileName(file);
    reader.SetSheetName(sheet);
    reader.SetHasHeader(header);
    std::string out;
    try {
        reader.Open();
        out = std::to_string(reader.GetRowCount()) + "|";
        for (int c = 0; c < reader.GetFieldCount(); ++c) out += reader.GetFieldName(c) + "\t";
        out += "\n";
        if (reader.GetRowCount() > 0) reader.GotoIndex(1);
        while (reader.HasNext()) {
            out += reader.GetPositionText() + ":";
            for (int c = 0; c < reader.GetFieldCount(); ++c) out += reader.GetFieldText(c) + "\t";
            out += "\n";
            reader.Next();
        }
        reader.Close();
    } catch (const Exception& e) {
        out += "raised: " + e.Message();
    }
    return out;
}

// Each listed sheet alone, then all of them, with and without a header, both roads.
void ExpectSameRecords(const std::string& file) {
    SCOPED_TRACE(file);
    std::vector<std::string> sheets{"ALL"};
    {
        TNativeExcelObject object;
        try {
            object.Open(file);
            for (std::size_t i = 0; i < object.SheetNames.Count(); ++i) sheets.push_back(object.SheetNames[i]);
        } catch (const Exception&) {
        }
    }
    for (const std::string& sheet : sheets) {
        for (const bool header : {false, true}) {
            SCOPED_TRACE(sheet + (header ? " with header" : ""));
            const std::string model = Records(file, sheet, header, false);
            EXPECT_EQ(Records(file, sheet, header, true), model);
        }
    }
}

std::vector<std::string> FixtureWorkbooks() {
    std::vector<std::string> files = test::OutsideWorkbooks();
    for (const std::string& folder : {std::string(QM_EXCEL_OBJECTS_FIXTURES), std::string(QM_EXCEL_XLSX_FUZZ_CORPUS)}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".xls" || ext == ".xlsx") files.push_back(entry.path().string());
        }
    }
    files.push_back(std::string(QM_COMPONENT_TEST_DIR) + "/../../../examples/employees.xlsx");
    return files;
}

TEST(EventRoad, GivesTheRecordsOfTheModelForEveryFixtureWorkbook) {
    const std::vector<std::string> files = FixtureWorkbooks();
    ASSERT_GE(files.size(), 20u);
    for (const std::string& file : files) ExpectSameRecords(file);
}

// Literal sheets for what the fixtures may not hold: gaps, styled blank cells beyond the last
// value, cells out of order (the model puts them in place), a shared formula, an array, a
// sheet with its header only, an empty one and a number of many digits.
TEST(EventRoad, GivesTheRecordsOfTheModelForLiteralSheets) {
    TTempDir dir;
    test::TXlsxParts parts;
    parts.Styles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
                   "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                   "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs>";
    parts.SharedStrings = "<si><t>ID</t></si><si><t>Name</t></si><si><t>a_x0041_b</t></si>";
    parts.Sheets = {
        {"Gaps", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                                "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45000.5</v></c><c r=\"C3\" s=\"2\"><v>2.5</v></c>"
                                "<c r=\"D3\" s=\"2\"/></row>"
                                "<row r=\"5\"><c r=\"B5\" t=\"s\"><v>2</v></c><c r=\"E5\" t=\"b\"><v>1</v></c></row>"
                                "<row r=\"7\"><c r=\"A7\"><v>1234567890123456</v></c><c r=\"H7\" s=\"1\"/></row>"
                                "<row r=\"9\"><c r=\"A9\" s=\"2\"/></row>")},
        {"Formulas", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>A1*2</f><v>2</v></c></row>"
                                    "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2</f><v>4</v></c></row>"
                                    "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
                                    "<c r=\"C3\"><f t=\"shared\" si=\"7\"/><v>9</v></c></row>"
                                    "<row r=\"4\"><c r=\"A4\"><f t=\"array\" ref=\"A4:B4\">A1:B1</f><v>1</v></c><c r=\"B4\"/>"
                                    "<c r=\"C4\" t=\"str\"><f>\"x\"</f><v>x_x0042_</v></c><c r=\"D4\" t=\"e\"><v>#N/A</v></c></row>")},
        {"Unordered", test::SheetXml("<row r=\"2\"><c r=\"B2\"><v>4</v></c><c r=\"A2\"><v>3</v></c></row>"
                                     "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>")},
        {"HeaderOnly", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
                                      "<c r=\"B1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"C1\"><v>7</v></c></row>")},
        {"Empty", test::SheetXml("")},
        {"Unnumbered", test::SheetXml("<row><c><v>1</v></c><c t=\"inlineStr\"><is><r><t>x</t></r><r><t>y</t></r></is></c></row>"
                                      "<row><c t=\"d\"><v>2024-02-29T12:00:00</v></c><c t=\"d\"><v>junk</v></c></row>")},
    };
    ExpectSameRecords(parts.Write(dir, "literal.xlsx"));
}

// The run's road keeps no sheet in memory: a reader that jumps ahead, goes back to a sheet's
// start and on to the other sheet gives what the model gives.
TEST(EventRoad, GoingBackAndAcrossSheetsRestartsTheRead) {
    TTempDir dir;
    std::vector<std::pair<std::string, test::TRows>> sheets;
    for (const char* name : {"A", "B"}) {
        test::TRows rows{{"ID", "Name"}};
        for (int i = 1; i <= 3000; ++i) rows.push_back({std::to_string(i), name + std::to_string(i)});
        sheets.emplace_back(name, rows);
    }
    const std::string file = test::Workbook(dir, "long.xlsx", sheets);
    std::string seen[2];
    for (const bool streamed : {false, true}) {
        auto native = std::make_unique<TNativeExcelObject>();
        native->Streamed = streamed;
        TAdaptiveExcelReader reader(std::move(native), std::make_unique<TAdoExcelObject>());
        reader.SetFileName(file);
        reader.SetSheetName("ALL");
        reader.SetHasHeader(true);
        reader.Open();
        ASSERT_EQ(reader.GetRowCount(), 6000);
        EXPECT_EQ(dynamic_cast<TNativeExcelObject&>(*reader.ExcelObject).Book->HeadOnly(), streamed);
        for (const std::int64_t index : {2500, 10, 2999, 3000, 3001, 5999, 1}) {
            reader.GotoIndex(index);
            while (reader.HasNext() && reader.GetRowIndex() < index + 3) {
                seen[streamed] += reader.GetPositionText() + "=" + reader.GetFieldText(1) + ";";
                reader.Next();
            }
        }
        reader.Close();
    }
    EXPECT_NE(seen[0].find(" Sheet A Row 2501=A2500;"), std::string::npos);
    EXPECT_NE(seen[0].find(" Sheet B Row 2=B1;"), std::string::npos);
    EXPECT_EQ(seen[1], seen[0]);
}

}  // namespace
}  // namespace qm
