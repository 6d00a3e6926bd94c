/*
 * Reads small generated workbooks through the adaptive Excel reader and checks record positions,
 * counts, names and exact error texts. Most reader tests set file, sheet and header with Prepared
 * and then step through the records with Walk, which opens, loops and closes. Others drive the
 * native access object directly to count real file reads, or put fakes in place of both access
 * objects to check when the second is tried. The log and the read counter are global, so log lines
 * are collected only while a TLogLines lives, and read counts are compared as differences from a
 * starting value.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "../../database/TestUtil.h"
#include "ExcelSourceFixture.h"
#include "excel/component/UAdaptiveExcelReader.h"
#include "excel/component/UAdoExcelObject.h"
#include "excel/component/UNativeExcelObject.h"
#include "foundation/ULog.h"
#include "foundation/ULogAppender.h"
#include "foundation/URunHolder.h"

namespace qm {
namespace {

using test::TRows;

// Every message of the global log, as logged.
struct TLogLines : TLogAppender {
    // Registration lasts exactly as long as the object, so the global log is never left with a
    // pointer to a dead appender, and only messages logged meanwhile are collected.
    TLogLines() { TLog::Global().AddAppender(this); }
    ~TLogLines() override { TLog::Global().RemoveAppender(this); }
    void Append(const std::string& message) override { Lines.push_back(message); }
    std::vector<std::string> Lines;
};

// Opens the reader and walks it as the record loop does: "<position>=<first column>" per record.
std::string Walk(TExcelReader& reader) {
    reader.Open();
    std::string out;
    // Records count from 1, and an index beyond the total throws, so a source without records must
    // not be positioned at all.
    if (reader.GetRowCount() > 0) reader.GotoIndex(1);
    while (reader.HasNext()) {
        out += reader.GetPositionText() + "=" + reader.GetFieldText(0) + ";";
        reader.Next();
    }
    reader.Close();
    return out;
}

// Only sets the three properties and hands the same reader back for chaining; the caller still has
// to open it.
TAdaptiveExcelReader& Prepared(TAdaptiveExcelReader& reader, const std::string& file, const std::string& sheet,
                            bool header) {
    reader.SetFileName(file);
    reader.SetSheetName(sheet);
    reader.SetHasHeader(header);
    return reader;
}

class ExcelReaderTest : public ::testing::Test {
protected:
    TTempDir dir;
};

TEST_F(ExcelReaderTest, AllSheetsAreReadOneAfterTheOther) {
    const std::string file = test::Workbook(dir, "two.xlsx",
                                            {{"A", {{"ID", "Name"}, {"1", "a"}, {"2", "b"}, {"3", "c"}}},
                                             {"B", {{"ID", "Name"}, {"4", "d"}, {"5", "e"}}}});
    // Confirms with an independent reader that the generated file holds the intended cells, so a
    // failure further down points at the reader and not at the fixture.
    EXPECT_EQ(test::Openpyxl(file),
              "A!A1='ID'\nA!B1='Name'\nA!A2=1\nA!B2='a'\nA!A3=2\nA!B3='b'\nA!A4=3\nA!B4='c'\n"
              "B!A1='ID'\nB!B1='Name'\nB!A2=4\nB!B2='d'\nB!A3=5\nB!B3='e'\n");
    // Sheet names match without regard to case, "ALL" in any case takes every sheet, a trailing
    // "$" is accepted and an empty name means the first sheet. Positions carry the row number
    // within the sheet, so with a header the first record is Row 2. Counts leave out one header
    // per sheet: A has 4 rows and B has 3, which gives 3 + 2 = 5 with headers and 4 + 3 = 7
    // without.
    const struct {
        std::string sheet;
        bool header;
        std::int64_t count;
        std::string rows;
    } cases[] = {
        {"ALL", true, 5,
         " Sheet A Row 2=1; Sheet A Row 3=2; Sheet A Row 4=3; Sheet B Row 2=4; Sheet B Row 3=5;"},
        {"all", false, 7,
         " Sheet A Row 1=ID; Sheet A Row 2=1; Sheet A Row 3=2; Sheet A Row 4=3;"
         " Sheet B Row 1=ID; Sheet B Row 2=4; Sheet B Row 3=5;"},
        {"All", true, 5,
         " Sheet A Row 2=1; Sheet A Row 3=2; Sheet A Row 4=3; Sheet B Row 2=4; Sheet B Row 3=5;"},
        {"b", true, 2, " Sheet B Row 2=4; Sheet B Row 3=5;"},
        {"B$", false, 3, " Sheet B Row 1=ID; Sheet B Row 2=4; Sheet B Row 3=5;"},
        {"", true, 3, " Sheet A Row 2=1; Sheet A Row 3=2; Sheet A Row 4=3;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        TAdaptiveExcelReader reader;
        EXPECT_EQ(Walk(Prepared(reader, file, c.sheet, c.header)), c.rows);
        // Walk has already closed the reader; counts, field names and description must still be
        // available afterwards.
        EXPECT_EQ(reader.GetRowCount(), c.count);
        EXPECT_EQ(reader.GetFieldCount(), 2);
        // Field indexes count from 0. The name comes from the first row even in the cases where
        // that row is also read as a record.
        EXPECT_EQ(reader.GetFieldName(1), "Name");
        // The reader names the sheet it read; all sheets go by the first one's name.
        const bool b = c.sheet == "b" || c.sheet == "B$";
        EXPECT_EQ(reader.GetSourceDescription(), "From File: " + file + " Sheet " + (b ? "B" : "A"));
    }
}

TEST_F(ExcelReaderTest, AllSheetsSkipHeaderOnlySheetsAndRefuseNarrowOnes) {
    // "Mid" has 1 row, and 1 - 1 header leaves 0 records, so the walk must step from A's last
    // record straight to C's first.
    const std::string file = test::Workbook(dir, "three.xlsx",
                                            {{"A", {{"ID", "Name"}, {"1", "a"}}},
                                             {"Mid", {{"ID", "Name"}}},
                                             {"C", {{"ID", "Name"}, {"3", "c"}}}});
    TAdaptiveExcelReader reader;
    Prepared(reader, file, "ALL", true);
    EXPECT_EQ(Walk(reader), " Sheet A Row 2=1; Sheet C Row 2=3;");

    // A sheet narrower than the first ends the read with its name, not silently.
    const std::string narrow = test::Workbook(dir, "narrow.xlsx",
                                              {{"Wide", {{"ID", "Name"}, {"1", "a"}}},
                                               {"Thin", {{"ID"}, {"2"}}},
                                               {"Last", {{"ID", "Name"}, {"3", "c"}}}});
    TAdaptiveExcelReader thin;
    Prepared(thin, narrow, "ALL", true);
    // Filled inside the lambda, so it keeps the records delivered before the exception.
    std::string seen;
    EXPECT_EQ(MessageOf([&] {
                  thin.Open();
                  thin.GotoIndex(1);
                  while (thin.HasNext()) {
                      seen += thin.GetFieldText(0) + ";";
                      thin.Next();
                  }
              }),
              "Sheet \"Thin\" has fewer columns than sheet \"Wide\" in " + narrow +
                  ": its first row has 1 column; column 2 (\"Name\") is missing");
    // Opening and the first record succeed; the narrow sheet is refused only when the read gets to
    // it, and the record of "Last" is never delivered.
    EXPECT_EQ(seen, "1;");
}

TEST_F(ExcelReaderTest, FailuresNameWhatIsMissing) {
    const std::string file =
        test::Workbook(dir, "five.xlsx", {{"Data", {{"ID"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}}}});
    // The sheet exists but has no rows, and such a sheet does not count: opening reports that
    // there is no sheet, even though none was asked for by name.
    const std::string empty = test::Workbook(dir, "empty.xlsx", {{"Sheet1", {}}});
    TAdaptiveExcelReader reader;
    Prepared(reader, file, "Data", true).Open();
    EXPECT_EQ(MessageOf([&] { reader.GotoIndex(6); }), "Index out range. Index: 6, Total: 5");
    // A refused index leaves the open reader usable, and 5 of 5 is still in range.
    reader.GotoIndex(5);
    EXPECT_EQ(reader.GetFieldText(0), "5");
    Prepared(reader, file, "X", true);
    EXPECT_EQ(MessageOf([&] { reader.Open(); }), "No Sheet \"X\" in " + file);
    Prepared(reader, empty, "", true);
    EXPECT_EQ(MessageOf([&] { reader.Open(); }), "No sheet in " + empty);
}

TEST_F(ExcelReaderTest, NativeObjectListsSheetsWithDataAndCountsFromTheTop) {
    test::TXlsxParts parts;
    // "Blank" has no cells and must not be listed. "Offset" starts at 0-based row 2 and column 2,
    // so its texts stand in C3 and D3.
    parts.Sheets = {{"Blank", test::SheetXml("")},
                    {"Data", test::SheetXml(test::SheetData({{"x", "y"}}))},
                    {"Offset", test::SheetXml(test::SheetData({{"p", "q"}}, 2, 2))}};
    const std::string file = parts.Write(dir, "sheets.xlsx");
    EXPECT_EQ(test::Openpyxl(file), "Data!A1='x'\nData!B1='y'\nOffset!C3='p'\nOffset!D3='q'\n");
    TNativeExcelObject book;
    const std::int64_t reads = TNativeExcelObject::ReadCount();
    book.Open(file);
    EXPECT_EQ(book.SheetNames.Text(), "Data\r\nOffset\r\n");
    // Rows count from the top of the sheet, not from the first used one: 1 for "Data" plus 3 for
    // "Offset" makes 4.
    EXPECT_EQ(book.TotalRows, 4);
    // The index counts the listed sheets, so 0 is "Data" although "Blank" precedes it in the file.
    // Rows and columns count from 1: (1, 2) is B1.
    book.SetCurrentSheet(0);
    EXPECT_EQ(book.GetFormattedText(1, 2), "y");
    book.SetCurrentSheet(1);
    EXPECT_EQ(book.CurrentRowCount(), 3);
    // The first row runs to the last used column: empty texts for A to C.
    EXPECT_EQ(book.CurrentFirstRow().Count(), 4u);
    // Row 1 of this sheet has no cells, so the text for D is empty too.
    EXPECT_EQ(book.CurrentFirstRow().Text(), "\r\n\r\n\r\n\r\n");
    EXPECT_EQ(book.GetFormattedText(3, 4), "q");
    // Listing, measuring and reading both sheets must all be served by the single read made in
    // Open.
    EXPECT_EQ(TNativeExcelObject::ReadCount() - reads, 1);
}

// Within one run every object that opens the workbook, the item's preparation and its rows,
// takes the run's one read with what was measured of it; the next run reads the file as it is.
TEST_F(ExcelReaderTest, ARunReadsTheWorkbookOnceForEveryObject) {
    test::TXlsxParts parts;
    parts.Sheets = {{"Data", test::SheetXml(test::SheetData({{"x", "y"}, {"1", "2"}}))},
                    {"More", test::SheetXml(test::SheetData({{"p"}}))}};
    const std::string file = parts.Write(dir, "sheets.xlsx");
    const std::int64_t reads = TNativeExcelObject::ReadCount();
    {
        // The objects below are never handed this holder; they find it as the current one while it
        // is in scope.
        TRunHolder run;
        TNativeExcelObject preparation, rows;
        preparation.Streamed = rows.Streamed = true;
        preparation.Open(file);
        EXPECT_EQ(preparation.SheetNames.Text(), "Data\r\nMore\r\n");
        // Rewritten meanwhile: the run goes on with what it read.
        parts.Sheets.pop_back();
        parts.Write(dir, "sheets.xlsx");
        rows.Open(file);
        // Opening again with the same object must not cost a read either.
        rows.Open(file);
        EXPECT_EQ(TNativeExcelObject::ReadCount() - reads, 1);
        EXPECT_EQ(rows.SheetNames.Text(), "Data\r\nMore\r\n");
        rows.SetCurrentSheet(0);
        EXPECT_EQ(rows.CurrentRowCount(), 2);
        EXPECT_EQ(rows.GetFormattedText(2, 2), "2");
    }
    // The first holder ended with its block, so this one starts with nothing read: the count rises
    // to 2 and the rewritten file, with "Data" alone, shows.
    TRunHolder next;
    TNativeExcelObject book;
    book.Open(file);
    EXPECT_EQ(TNativeExcelObject::ReadCount() - reads, 2);
    EXPECT_EQ(book.SheetNames.Text(), "Data\r\n");
    // An object given a holder of its own (a page's) reads into that one.
    TNativeExcelObject alone;
    // The holder "next" is still current here. Without a holder of its own the object would share
    // that read, and the count would stay at 2.
    alone.Holder = std::make_shared<TRunHolder>(TRunHolder::TCurrent::No);
    alone.Open(file);
    EXPECT_EQ(TNativeExcelObject::ReadCount() - reads, 3);
}

TEST_F(ExcelReaderTest, HeaderGuessLooksAtTheEndsOfTheFirstRowTexts) {
    // One text with a matching end is enough, in whichever column and letter case: "fullname"
    // decides for its row although "12" stands first. "Identity" only begins with "Id", and the
    // blank after "name" spoils the match because texts are not trimmed.
    const struct {
        TRows rows;
        bool guess;
    } cases[] = {
        {{{"Customer_Id", "Amount"}}, true},
        {{{"Identity", "Total"}}, false},
        {{{"Order Date"}}, true},
        {{{"name "}}, false},
        {{{"12", "fullname"}}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = test::Workbook(dir, "g" + std::to_string(++n) + ".xlsx", {{"S", c.rows}});
        TAdaptiveExcelReader reader;
        // The guess needs an open workbook and a selected sheet, but not an opened reader.
        reader.OpenWorkbook(file);
        reader.SelectSheet("S");
        EXPECT_EQ(reader.GuessHeader(), c.guess) << c.rows[0][0];
    }
}

// An access object that lists one sheet, or fails to open as told.
class TFakeExcelObject : public TExcelObject {
    QM_CLASS(TFakeExcelObject)
public:
    // The kinds are separate because the reader treats them differently: a general failure leads
    // to the second object, lack of memory goes straight to the caller, and a missing provider
    // gives way to the first object's error.
    enum TFailure { None, General, OutOfMemory, ProviderMissing };
    explicit TFakeExcelObject(TFailure failure) : failure_(failure) {}
    void OpenFile() override {
        // Counted before any throw, so that failed attempts count as well.
        ++Opens;
        if (failure_ == General) throw Exception("broken workbook");
        if (failure_ == OutOfMemory) throw std::bad_alloc();
        if (failure_ == ProviderMissing) throw EExcelProviderMissing("no provider");
    }
    bool IsSheetSkipped(std::int32_t) override { return false; }
    void LoadSheetNames() override { SheetNames.Add("Only"); }
    std::int32_t GetSheetRowCount(std::int32_t) override { return 1; }
    TStringList GetSheetFirstRow(std::int32_t) override {
        TStringList row;
        row.Add("Name");
        return row;
    }
    void SetCurrentSheet(std::int32_t index) override { CurrentSheetIndex = index; }
    void BeginRead() override {}
    void EndRead() override {}
    TValue GetValue(std::int32_t, std::int32_t) override { return TValue::Null(); }
    std::string GetText(std::int32_t, std::int32_t) override { return "x"; }
    std::string GetFormattedText(std::int32_t, std::int32_t) override { return "x"; }
    int Opens = 0;

private:
    TFailure failure_;
};

TEST_F(ExcelReaderTest, NativeFailureFallsBackInTheLoggedOrder) {
    using F = TFakeExcelObject;
    // A case with 0 fallback opens shows that the second object was not touched: either the first
    // one worked, or memory ran out, where another attempt is not made and nothing more is logged.
    const struct {
        F::TFailure native, fallback;
        int fallbackOpens;
        std::string message;
        std::vector<std::string> log;
    } cases[] = {
        {F::None, F::None, 0, "(no exception)", {"[debug]\tUse NativeExcelObject"}},
        {F::General, F::None, 1, "(no exception)",
         {"[debug]\tUse NativeExcelObject", "[debug]\tbroken workbook",
          "[debug]\tNativeExcelObject failed, try AdoExcelObject."}},
        {F::General, F::General, 1, "broken workbook",
         {"[debug]\tUse NativeExcelObject", "[debug]\tbroken workbook",
          "[debug]\tNativeExcelObject failed, try AdoExcelObject."}},
        // Where the fallback is missing, the caller learns why the native reading failed.
        {F::General, F::ProviderMissing, 1, "broken workbook",
         {"[debug]\tUse NativeExcelObject", "[debug]\tbroken workbook",
          "[debug]\tNativeExcelObject failed, try AdoExcelObject.", "[debug]\tno provider"}},
        {F::OutOfMemory, F::None, 0, "out of memory", {"[debug]\tUse NativeExcelObject"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto native = std::make_unique<F>(c.native);
        auto fallback = std::make_unique<F>(c.fallback);
        // Taken before the move; it stays valid because the reader then owns the object and
        // outlives the checks below.
        F& fallbackRef = *fallback;
        TAdaptiveExcelReader reader(std::move(native), std::move(fallback));
        // Created anew for each case, just before the call under test, so the lines compared
        // belong to that call alone.
        TLogLines log;
        std::string message;
        try {
            // No such file exists; the fakes never look at the path.
            reader.OpenWorkbook("book.xlsx");
            message = "(no exception)";
        } catch (const Exception& e) {
            message = e.Message();
        } catch (const std::bad_alloc&) {
            message = "out of memory";
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(fallbackRef.Opens, c.fallbackOpens);
        EXPECT_EQ(log.Lines, c.log);
    }
}

TEST_F(ExcelReaderTest, UnreadableWorkbooksGiveTheNativeReason) {
    const std::string xlsb = dir.Write("book.xlsb", "not a workbook at all, just some bytes");
    std::string package = TTempDir::Read(test::Workbook(dir, "whole.xlsx", {{"S", {{"a"}}}}));
    // Half a package lacks its end, where a ZIP file keeps its central directory.
    const std::string damaged = dir.Write("damaged.xlsx", package.substr(0, package.size() / 2));
    for (const std::string& file : {xlsb, damaged}) {
        SCOPED_TRACE(file);
        TAdaptiveExcelReader reader;
        TLogLines log;
        const std::string message = MessageOf([&] { Prepared(reader, file, "", false).Open(); });
        // Searching backwards from position 0 tests for a prefix; the reason after the colon
        // differs between the two files and is left open.
        EXPECT_EQ(message.rfind("Can not read file \"" + file + "\" as Excel file: ", 0), 0u) << message;
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(log.Lines.empty());
        // The last line shows that the second object was tried and had no provider, while the
        // caller still received the native reason.
        EXPECT_EQ(log.Lines.back(),
                  "[debug]\tExcel OLE DB provider not available on this system. Excel file: " + file);
    }
}

}  // namespace
}  // namespace qm
