/*
 * Drives whole conversion runs from a memory source into a recording writer, a text file or a
 * SQLite table, and checks the rows, counts, messages, bad file and log. TRun wires one item with
 * its options; during Execute the destination calls back for its writer, so a test arranges setup,
 * txtFile or makeWriter first and looks at Writer() afterwards. The TEST_P cases run once with
 * direct reading and once with reading ahead on a worker thread, and expect the same results.
 * Reading mode, export setting, log appenders and checkpoint threshold are program-wide and are
 * put back after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "SessionTestUtil.h"
#include "database/UBatchOperateExecutor.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTableStruct.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UTxtWriter.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/UStringList.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/sqlite/USqliteProvider.h"
#include "session/UConvertItem.h"
#include "session/UDBExportSettings.h"
#include "session/UGridDataConverter.h"
#include "session/ULogConvertOutputer.h"
#include "tests/database/TestUtil.h"
#include "tests/foundation/TempDir.h"

using namespace qm;
using namespace qm::test;
namespace fs = std::filesystem;

namespace {

// One item wired as the session wires it: memory source, a destination of the test's choice.
struct TRun {
    // The destination gets a function and not a writer: it is called during the run, when the test
    // has filled in the members it reads. The item and the converter keep addresses of this
    // object's members, so a TRun must stay where it was built.
    explicit TRun(std::vector<std::string> names, std::int64_t rows) : dest([this] { return MakeWriter(); }) {
        source.Names = names;
        source.Rows = NumberedRows(names.size(), rows);
        source.BadFile = dir.Path("data_bad.csv");
        writerNames = TStringList();
        for (const auto& n : names) writerNames.Add(n);
        item.ConvertTypeOptions = &types;
        item.SourceOptions = &source;
        item.DestOptions = &dest;
        item.RowsSelectOptions = &rowsSelect;
        item.MiscOptions = &misc;
        converter.ConvertItem = &item;
    }

    // makeWriter wins over txtFile, and without either a recording writer is made. setup is
    // applied to that recording writer alone, so it has no effect on a text file or a table.
    std::unique_ptr<TDataWriter> MakeWriter() {
        if (makeWriter) return makeWriter();
        if (txtFile.empty()) {
            auto writer = std::make_unique<TRecordingWriter>();
            writer->Names = writerNames;
            if (setup) setup(*writer);
            return writer;
        }
        auto writer = std::make_unique<TTxtWriter>();
        writer->SetFileName(txtFile);
        writer->SetEncoding("UTF-8");
        writer->SetDelimiter(",");
        return writer;
    }

    // The cast is unchecked. Use it only after a run whose destination made a TRecordingWriter or
    // a class derived from it.
    TRecordingWriter& Writer() { return static_cast<TRecordingWriter&>(*dest.DataWriter); }
    TMemoryReader& Reader() { return source.Memory(); }
    // Asks the item's reader and not the source's. With reading ahead the source may be rows
    // further on, while this gives the row being converted, counted from 1.
    std::int64_t Row() { return item.DataReader->GetRowIndex(); }
    // Counts the status events.
    void CountEvents() {
        converter.Status.OnStart = [this](TConvertStatus*) { ++starts; };
        converter.Status.OnEnd = [this](TConvertStatus*) { ++ends; };
        converter.Status.OnProgress = [this](TConvertStatus*) { ++progresses; };
    }

    // Declared first and so destroyed last: the folder is still there while the members that may
    // hold files open in it are torn down.
    TTempDir dir;
    TConvertTypeOptions types;
    TMemorySourceOptions source;
    TMemoryDestOptions dest;
    TConvertRowsSelectOptions rowsSelect;
    TConvertMiscOptions misc;
    TConvertItem item;
    TGridDataConverter converter;
    TStringList writerNames;
    std::function<void(TRecordingWriter&)> setup;
    std::string txtFile;  // set: the destination is a TTxtWriter on this file
    std::function<std::unique_ptr<TDataWriter>()> makeWriter;  // set: the destination's writer
    int starts = 0, ends = 0, progresses = 0;
};

// The run's destination: a table of the connection, written in the given mode.
struct TTableDest {
    // The table name and the key are set before FillStruct, and the tests create the table before
    // they build this object. The writer function handed to the run uses both members, so this
    // object must live until the run is over.
    TTableDest(TRun& run, TDBObjectFactory& db, const std::string& table, const std::string& mode,
               const std::string& key = "") {
        model.SetDBObject(&db);
        model.TableName = table;
        model.WriteMode = mode;
        if (!key.empty()) model.UpdateKey = key;
        model.FillStruct();
        transfer.SetConnection(&db.GetConnection());
        run.makeWriter = [this] {
            std::unique_ptr<TUniDBWriter> writer = transfer.CreateWriter();
            writer->SetTableStruct(&model);
            return writer;
        };
    }
    // run.makeWriter holds this object's address, which a copy would not take over.
    TTableDest(const TTableDest&) = delete;
    TTableDest& operator=(const TTableDest&) = delete;

    TDBTableStruct model;
    TDBTransferObjectFactory transfer;
};

// The run's own SQLite database t.db, with a query for the test's statements.
struct TSqliteDB {
    // The tests declare it after the TRun, so it is destroyed first, while the folder with its
    // database file still exists.
    explicit TSqliteDB(TRun& run) : Factory("Sqlite") {
        Factory.GetConnection().Database = run.dir.Path("t.db");
        Query.SetConnection(&Factory.GetConnection());
    }
    void Exec(const std::string& sql) {
        Query.SetSQL(sql);
        Query.Execute();
    }

    TDBObjectFactory Factory;
    TUniQuery Query;
};

// What the program's log keeps of a run at a level and above: its warnings and errors by
// default; at the error level only what offers an exception report.
struct TErrorLog {
    // The log is given the address of a member, so the appender has to be taken out again before
    // this object goes; the destructor sees to that even when a failed ASSERT leaves the test
    // early.
    explicit TErrorLog(std::uint8_t level = 2) {
        log.Level = level;
        TLog::Global().AddAppender(&log);
    }
    ~TErrorLog() { TLog::Global().RemoveAppender(&log); }
    TMemoryLogAppender log;
};

std::vector<std::string> Lines(const std::string& text) {
    TStringList list;
    list.SetText(text);
    return list.Items();
}

struct TExportSetting {
    // The old value is read in the initialiser, before the body changes the setting, so the
    // destructor can put it back on every way out of the test.
    explicit TExportSetting(bool value) : saved(TDBExportSettings::NotCreateEmptyExportFile()) {
        TDBExportSettings::SetNotCreateEmptyExportFile(value);
    }
    ~TExportSetting() { TDBExportSettings::SetNotCreateEmptyExportFile(saved); }
    bool saved;
};

// Every case runs with the rows read directly and read ahead on a worker thread.
class GridDataConverter : public ::testing::TestWithParam<TConvertItem::TReadAhead> {
protected:
    void SetUp() override { TConvertItem::ReadAheadMode = GetParam(); }
    // The mode is a static member, so without this the plain tests would run in the mode of the
    // last parameter.
    void TearDown() override { TConvertItem::ReadAheadMode = TConvertItem::TReadAhead::Auto; }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Reading, GridDataConverter,
                         ::testing::Values(TConvertItem::TReadAhead::Never, TConvertItem::TReadAhead::Always),
                         [](const auto& info) {
                             // These become part of the test's name, as in
                             // Reading/GridDataConverter.RowWindows/Ahead, so they must be unique
                             // and made of letters, digits or underscores.
                             return info.param == TConvertItem::TReadAhead::Never ? "Directly" : "Ahead";
                         });

TEST(ConvertItemReadAhead, OnlyWhereOneSideIsAFile) {
    struct Case {
        const char* name;
        bool textFile;
        TConvertItem::TReadAhead mode;
        bool ahead;
    } cases[] = {
        {"memory to memory", false, TConvertItem::TReadAhead::Auto, false},
        {"memory to a text file", true, TConvertItem::TReadAhead::Auto, true},
        {"switched off", true, TConvertItem::TReadAhead::Never, false},
        {"forced", false, TConvertItem::TReadAhead::Always, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConvertItem::ReadAheadMode = c.mode;
        TRun run({"ID", "NAME"}, 3);
        if (c.textFile) run.txtFile = run.dir.Path("out.csv");
        EXPECT_TRUE(run.converter.Execute());
        EXPECT_EQ(run.item.ReadAhead != nullptr, c.ahead);
        // When rows are read ahead, the item's reader is the ReadAhead object itself. Otherwise
        // ReadAhead is null, and the comparison being false also shows that the item does have a
        // reader.
        EXPECT_EQ(run.item.DataReader == run.item.ReadAhead.get(), c.ahead);
        EXPECT_EQ(run.converter.Status.Converted, 3);
    }
    // This test is outside the fixture, whose TearDown would have set the mode back.
    TConvertItem::ReadAheadMode = TConvertItem::TReadAhead::Auto;
}

TEST_P(GridDataConverter, TenRowsToATextFileWithTheLogOutputer) {
    TRun run({"ID", "NAME"}, 10);
    run.txtFile = run.dir.Path("out.csv");
    TLogConvertOutputer outputer;
    outputer.SetLogFile(run.dir.Path("run.log"));
    outputer.SetStatus(&run.converter.Status);
    outputer.Attach(&run.converter.Status);

    EXPECT_TRUE(run.converter.Execute());

    const auto written = Lines(TTempDir::Read(run.txtFile));
    ASSERT_EQ(written.size(), 10u);
    // A cell of NumberedRows is the row counted from 1, a dot and the column counted from 0:
    // "10.1" is the second column of the tenth row. No header line comes before the data.
    EXPECT_EQ(written.front(), "1.0,1.1");
    EXPECT_EQ(written.back(), "10.0,10.1");
    EXPECT_EQ(run.converter.Status.Converted, 10);
    EXPECT_EQ(run.converter.Status.Total, 10);
    EXPECT_EQ(run.converter.Status.Errors, 0);
    EXPECT_FALSE(fs::exists(run.source.BadFile));

    const auto log = Lines(TTempDir::Read(run.dir.Path("run.log")));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].ends_with("] From Memory: 10 rows")) << log[0];
    EXPECT_TRUE(log[1].ends_with("] To File: " + run.txtFile)) << log[1];
    // The milliseconds differ from run to run and are left open, but the pattern does hold the run
    // to less than a second.
    EXPECT_TRUE(std::regex_search(log[2], std::regex(R"(\] 10 records    Elapsed: 00:00:00\.\d{3}$)")))
        << log[2];
}

TEST_P(GridDataConverter, ErrorLimitStopsBeforeTheNextRow) {
    TRun run({"ID", "NAME"}, 10);
    // Three errors are allowed, so it is the fourth that ends the run. Row 4 is still tried,
    // counted and sent to the bad file; rows 5 to 10 are not touched. Each row fails at its first
    // column, so there is one error per row.
    run.misc.ErrorsToAllow = 3;
    std::vector<std::int64_t> tried;
    run.setup = [&](TRecordingWriter& w) {
        w.OnSetValue = [&](int, std::string_view) {
            tried.push_back(run.Row());
            throw Exception("value rejected");
        };
    };
    TLogConvertOutputer outputer;
    outputer.SetLogFile(run.dir.Path("run.log"));
    outputer.Attach(&run.converter.Status);

    run.converter.Execute();

    EXPECT_EQ(tried, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(run.converter.Status.Errors, 4);
    EXPECT_EQ(run.converter.Status.Message, "Maxinum error count (3) exceeded. ");
    EXPECT_TRUE(run.Writer().Written.empty());
    EXPECT_EQ(Lines(TTempDir::Read(run.source.BadFile)).size(), 4u);
    // The notice and the bad-file pointer reach the log after the four errors.
    const std::string log = TTempDir::Read(run.dir.Path("run.log"));
    EXPECT_NE(log.find("Maxinum error count (3) exceeded. "), std::string::npos);
    EXPECT_NE(log.find("] Please see the Bad File: " + run.source.BadFile + "."), std::string::npos);
    EXPECT_NE(log.find(".  4 rows can not convert."), std::string::npos);
}

TEST_P(GridDataConverter, RowFailuresAreCountedReportedAndSentToTheBadFile) {
    TRun run({"ID", "NAME", "CITY"}, 9);
    // Index 6 is row 7. Three rows fail, each at another stage: row 5 while it is read, row 7 when
    // the writer takes a value, row 8 when the finished row is written. That leaves 9 - 3 = 6 rows
    // written.
    run.source.Rows[6][2] = "v";
    run.Reader().FailsAt = {5, 1};
    std::vector<int> readAtRow7;
    run.setup = [&](TRecordingWriter& w) {
        w.OnSetValue = [&](int column, std::string_view) {
            if (run.Row() == 7) readAtRow7.push_back(column);
            if (run.Row() == 7 && column == 2) throw Exception("too long");
        };
        w.OnWrite = [&] {
            if (run.Row() == 8) throw Exception("constraint violated");
        };
    };
    TErrorLog errors;
    TErrorLog faults(3);
    std::vector<std::string> reported;
    run.converter.Status.OnError = [&](TConvertStatus* s) { reported.push_back(s->ErrorMessage); };

    run.converter.Execute();

    // Each column is offered to the writer once. Building the error text must not set the values a
    // second time.
    EXPECT_EQ(readAtRow7, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[0], "Read Data Error, at:  Row 5\r\nunreadable");
    reported.erase(reported.begin());
    // The place as the user finds it, the column by name, and the refusal.
    EXPECT_EQ(reported[0], "Row 7, column CITY, value \"v\": too long");
    EXPECT_EQ(reported[1],
              "Write Data Error, at:  Row 8\r\n"
              "Col: 0  Value: 8.0  Length: 3\r\n"
              "Col: 1  Value: 8.1  Length: 3\r\n"
              "Col: 2  Value: 8.2  Length: 3\r\n"
              "\r\nconstraint violated");
    // The pointer to the bad file comes through OnError like the failures do, yet it is not
    // counted: four reports, three errors.
    EXPECT_EQ(reported[2], "Please see the Bad File: " + run.source.BadFile + ".");
    EXPECT_EQ(run.Writer().Written.size(), 6u);
    EXPECT_EQ(run.converter.Status.Errors, 3);
    EXPECT_EQ(run.converter.Status.Converted, 6);
    EXPECT_EQ(run.converter.Status.Total, 9);  // not corrected: rows failed
    // Row 5 is absent, since it could not be read and there are no values to keep. The file starts
    // with the UTF-8 byte order mark, which is why the first line carries three extra bytes.
    EXPECT_EQ(Lines(TTempDir::Read(run.source.BadFile)),
              (std::vector<std::string>{"\xEF\xBB\xBF\"7.0\",\"7.1\",\"v\"", "\"8.0\",\"8.1\",\"8.2\""}));
    // Rejected rows are warnings of the program's log, no faults of the program to report.
    const std::vector<std::string> logged = {"unreadable", "too long", "constraint violated"};
    ASSERT_EQ(errors.log.Lines.size(), logged.size());
    for (std::size_t i = 0; i < logged.size(); ++i) {
        EXPECT_TRUE(errors.log.Lines[i].ends_with(logged[i])) << errors.log.Lines[i];
        EXPECT_NE(errors.log.Lines[i].find("[warn]"), std::string::npos) << errors.log.Lines[i];
    }
    EXPECT_TRUE(faults.log.Lines.empty()) << faults.log.GetText();
}

TEST_P(GridDataConverter, NamesTheColumnInTheSetValueError) {
    TRun run({"ID", "CODE", "NAME"}, 9);
    run.source.Rows[6][2] = "v";
    run.setup = [&](TRecordingWriter& w) {
        w.OnSetValue = [&](int column, std::string_view) {
            if (run.Row() == 7 && column == 2) throw Exception("bad name");
        };
    };
    std::string first;
    run.converter.Status.OnError = [&](TConvertStatus* s) {
        // Only the first text is kept, because the pointer to the bad file arrives through the
        // same event later.
        if (first.empty()) first = s->ErrorMessage;
    };
    run.converter.Execute();
    EXPECT_EQ(first, "Row 7, column NAME, value \"v\": bad name");
}

TEST_P(GridDataConverter, ACharacterTheCodePageLacksRejectsItsRowNotReplacedByAQuestionMark) {
    TRun run({"ID", "MARK"}, 4);
    // The three bytes are U+2713 in UTF-8, a check mark that Windows-1252 has no place for.
    run.source.Rows[2][1] = "ok \xE2\x9C\x93";
    const std::string file = run.dir.Path("out.csv");
    // The writer TRun makes for txtFile is fixed to UTF-8, so this test supplies its own.
    run.makeWriter = [&] {
        auto writer = std::make_unique<TTxtWriter>();
        writer->SetFileName(file);
        writer->SetEncoding("ANSI");
        writer->SetDelimiter(",");
        return writer;
    };
    std::string error;
    run.converter.Status.OnError = [&](TConvertStatus* s) {
        if (error.empty()) error = s->ErrorMessage;
    };
    run.converter.Execute();
    EXPECT_EQ(run.converter.Status.Errors, 1);
    EXPECT_EQ(run.converter.Status.Converted, 3);
    // Row 3 is missing as a whole: its first value, which could be encoded, leaves no partial line
    // behind.
    EXPECT_EQ(Lines(TTempDir::Read(file)), (std::vector<std::string>{"1.0,1.1", "2.0,2.1", "4.0,4.1"}));
    EXPECT_EQ(
        error,
        "Row 3, column MARK, value \"ok \xE2\x9C\x93\": Column \"MARK\": the character \"\xE2\x9C\x93\" "
        "(U+2713) cannot be written in the encoding WINDOWS-1252");
    // The bad file can hold the character the destination refused, so the rejected row is kept
    // unchanged.
    EXPECT_NE(TTempDir::Read(run.source.BadFile).find("ok \xE2\x9C\x93"), std::string::npos);
}

TEST_P(GridDataConverter, OnlyTheFirstFiveRecordErrorsAreLogged) {
    TRun run({"ID"}, 8);
    run.setup = [&](TRecordingWriter& w) {
        w.OnSetValue = [](int, std::string_view) { throw Exception("no"); };
    };
    TErrorLog errors;
    run.converter.Execute();
    // The limit is on logging, not on counting: all eight rows count as errors.
    EXPECT_EQ(run.converter.Status.Errors, 8);
    // Five record errors; the bad-file pointer is no warning.
    EXPECT_EQ(errors.log.Lines.size(), 5u);
}

TEST_P(GridDataConverter, BatchWriterReportsItsFailedRowsAtOnce) {
    TRun run({"ID"}, 5);
    run.setup = [&](TRecordingWriter& w) {
        w.OnWrite = [&] {
            if (run.Row() == 4) throw Exception("batch failed");
        };
    };
    // A batch writer that lost three of its rows.
    struct TBatchWriter : TRecordingWriter {
        bool IsBatchMode() override { return true; }
        std::int64_t GetFailedCount() override { return 3; }
        std::string GetErrorText() override { return "3 rows failed"; }
        std::string GetFailedRowsText() override { return "\"2.0\"\r\n\"3.0\"\r\n\"4.0\""; }
    };
    // Sets the destination's function directly, so the steps of TRun::MakeWriter, the column names
    // and setup, have to be repeated here.
    run.dest.MakeWriter = [&] {
        auto w = std::make_unique<TBatchWriter>();
        w->Names = run.writerNames;
        run.setup(*w);
        return w;
    };
    std::vector<std::string> reported;
    run.converter.Status.OnError = [&](TConvertStatus* s) { reported.push_back(s->ErrorMessage); };

    run.converter.Execute();

    // One exception, raised at row 4, stands for the three rows the writer says it lost. The
    // count, the text before the exception's own and the lines of the bad file all come from the
    // writer, so rows 2 and 3 appear although their own writes raised nothing.
    EXPECT_EQ(run.converter.Status.Errors, 3);
    EXPECT_EQ(reported.front(), "3 rows failed\r\nbatch failed");
    EXPECT_EQ(Lines(TTempDir::Read(run.source.BadFile)),
              (std::vector<std::string>{"\xEF\xBB\xBF\"2.0\"", "\"3.0\"", "\"4.0\""}));
}

TEST_P(GridDataConverter, RowWindows) {
    // A window begins at row skip + 1 and is cut at the end of the source: skipping 99 of 100 rows
    // and asking for 10 leaves row 100 alone. The type is compared without regard to case, and
    // "All" or an empty type ignores both numbers.
    struct Case {
        const char* type;
        std::int32_t skip, load;
        bool knownCount;
        std::size_t count;  // rows written
        const char* first;  // the first of them
        const char* error;
    } cases[] = {
        {"PART", 99, 10, true, 1, "100.0", nullptr},
        {"part", 100, 10, true, 0, nullptr, "Error: Skip rows (100) >= Total rows (100)"},
        {"Part", 10, 3, true, 3, "11.0", nullptr},
        // A count that is not known never raises; the window still holds.
        {"Part", 10, 3, false, 3, "11.0", nullptr},
        {"Part", 100, 3, false, 0, nullptr, nullptr},
        {"All", 98, 1, true, 100, "1.0", nullptr},
        {"", 98, 1, true, 100, "1.0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.skip) + (c.knownCount ? "" : " unknown"));
        TRun run({"ID"}, 100);
        run.source.KnownCount = c.knownCount;
        run.rowsSelect.LoadRowsType = c.type;
        run.rowsSelect.SkipRows = c.skip;
        run.rowsSelect.LoadRows = c.load;
        if (c.error) {
            EXPECT_EQ(MessageOf([&] { run.converter.Execute(); }), c.error);
            continue;
        }
        run.converter.Execute();
        const auto& written = run.Writer().Written;
        ASSERT_EQ(written.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(written.front()[0], c.first);
            // stoi stops at the dot, so "13.0" is read as 13, which is 11 + 3 - 1 for a window of
            // three rows from row 11.
            EXPECT_EQ(std::stoi(written.back()[0]), std::stoi(c.first) + int(c.count) - 1);
        }
        EXPECT_EQ(run.converter.Status.Converted, static_cast<std::int64_t>(c.count));
        // Total is the size of the window after the cut, not of the source. With an unknown count
        // it ends up as the number of rows that came.
        EXPECT_EQ(run.converter.Status.Total, static_cast<std::int64_t>(c.count));
    }
}

TEST_P(GridDataConverter, UnknownCountRunsToTheEndOfTheRows) {
    TRun run({"ID"}, 12);
    run.source.KnownCount = false;
    run.converter.Execute();
    EXPECT_EQ(run.Writer().Written.size(), 12u);
    EXPECT_EQ(run.Reader().Gotos, 0);
    // The total is filled in when the end is reached. A run that breaks off with an unknown count
    // leaves it at -1, as a later test checks.
    EXPECT_EQ(run.converter.Status.Total, 12);
}

TEST_P(GridDataConverter, ReadColumnsBeyondTheWriteColumnsAreLeftOutAndSaidSo) {
    // Columns go by position: the source's columns past the destination's are not written.
    struct Case {
        std::vector<std::string> names;
        const char* notice;
    };
    // Columns are numbered from 1 in the notice, and the names are listed in brackets. A column
    // without a name is given by its number alone.
    const Case cases[] = {
        {{"A", "B", "C", "D", "E"}, "Columns 4 to 5 are not loaded (\"D\", \"E\"): the destination takes 3 columns. "},
        {{"A", "B", "C", ""}, "Column 4 is not loaded: the destination takes 3 columns. "},
    };
    for (const Case& c : cases) {
        TRun run(c.names, 3);
        run.writerNames = {"A", "B", "C"};
        TLogConvertOutputer outputer;
        outputer.SetLogFile(run.dir.Path("run.log"));
        outputer.Attach(&run.converter.Status);
        EXPECT_TRUE(run.converter.Execute());
        ASSERT_EQ(run.Writer().Written.size(), 3u);
        EXPECT_EQ(run.Writer().Written[0].size(), 3u);
        EXPECT_EQ(run.converter.Status.Converted, 3);
        EXPECT_NE(TTempDir::Read(run.dir.Path("run.log")).find(c.notice + run.item.DataReader->GetSourceDescription()),
                  std::string::npos)
            << TTempDir::Read(run.dir.Path("run.log"));
    }

    // More write columns than read columns are accepted.
    TRun wide({"A", "B"}, 3);
    wide.writerNames = {"A", "B", "C"};
    EXPECT_TRUE(wide.converter.Execute());
}

TEST_P(GridDataConverter, EmptySourceAndTheNoEmptyExportFileSetting) {
    for (const bool notCreate : {true, false}) {
        SCOPED_TRACE(notCreate);
        TExportSetting setting(notCreate);
        TRun run({"ID", "NAME"}, 0);
        run.txtFile = run.dir.Path("out.csv");
        run.CountEvents();
        EXPECT_TRUE(run.converter.Execute());
        EXPECT_EQ(fs::exists(run.txtFile), !notCreate);
        // With the setting on, an empty source ends the run before it starts: no file and no start
        // or end event, yet Execute still returns true.
        EXPECT_EQ(run.starts, notCreate ? 0 : 1);
        EXPECT_EQ(run.ends, notCreate ? 0 : 1);
        EXPECT_EQ(run.converter.Status.Converted, 0);
        // The number of closes is the same with and without the file, so leaving early does not
        // skip closing the reader.
        EXPECT_EQ(run.Reader().Closes, 2);
    }
}

TEST_P(GridDataConverter, StopFinishesTheCurrentRecordAndTheWriter) {
    TRun run({"ID", "NAME"}, 10);
    run.setup = [&](TRecordingWriter& w) {
        w.OnSetValue = [&](int column, std::string_view) {
            // Stop comes while the first column of row 3 is being set. The second column is still
            // set and the row written, so no half record is left, and AfterWork then finishes the
            // writer as usual.
            if (run.Row() == 3 && column == 0) run.converter.Stop();
        };
    };
    run.converter.Execute();
    EXPECT_EQ(run.Writer().Written.size(), 3u);
    EXPECT_EQ(run.Writer().Written.back(), (std::vector<std::string>{"3.0", "3.1"}));
    EXPECT_EQ(run.Writer().AfterWorks, 1);
    EXPECT_TRUE(run.converter.IsStopped());
    EXPECT_EQ(run.converter.Status.Converted, 3);
    EXPECT_EQ(run.converter.Status.Total, 10);  // not corrected after a stop

    // The next run starts afresh.
    run.setup = nullptr;
    // With setup cleared, the new recording writer has no hook that would stop this run at row 3
    // again. It starts empty, hence 10 rows and not 13.
    run.converter.Execute();
    EXPECT_FALSE(run.converter.IsStopped());
    EXPECT_EQ(run.Writer().Written.size(), 10u);
}

TEST_P(GridDataConverter, AnEscapingExceptionStillFinishesTheWriter) {
    struct Case {
        const char* name;
        std::function<void(TRun&)> arrange;
        std::string_view step;
    } cases[] = {
        {"HasNext", [](TRun& run) { run.Reader().HasNextFailsAt = 4; }, TIterativeConverter::StepNext},
        {"BeginRow",
         [](TRun& run) {
             // Capturing the parameter by reference is good beyond the end of arrange, since it
             // refers to the test's own TRun, which outlives the run.
             run.setup = [&run](TRecordingWriter& w) {
                 w.OnBeginRow = [&run] {
                     if (run.Row() == 4) throw Exception("The source broke off.");
                 };
             };
         },
         TIterativeConverter::StepConvertOneRecord},
        {"unknown count",
         [](TRun& run) {
             run.source.KnownCount = false;
             run.Reader().HasNextFailsAt = 4;
         },
         TIterativeConverter::StepNext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRun run({"ID"}, 10);
        c.arrange(run);
        run.CountEvents();
        EXPECT_EQ(MessageOf([&] { run.converter.Execute(); }), "The source broke off.");
        // The writer is told of the failure through AbortWork and still gets its AfterWork, once
        // each. The end event also comes, although the exception goes on to the caller.
        EXPECT_EQ(run.Writer().AbortWorks, 1);
        EXPECT_EQ(run.Writer().AfterWorks, 1);
        EXPECT_EQ(run.Writer().Written.size(), 3u);
        EXPECT_EQ(run.converter.Status.Converted, 3);
        EXPECT_EQ(run.converter.Status.Total, run.source.KnownCount ? 10 : -1);
        EXPECT_EQ(run.ends, 1);
        // StepName and LoopCount keep the place of the break: the step that raised, after three
        // completed records.
        EXPECT_EQ(run.converter.StepName, c.step);
        EXPECT_EQ(run.converter.LoopCount, 3);
        EXPECT_EQ(run.Reader().Closes, 2);
    }
}

TEST_P(GridDataConverter, FailingAfterWorkIsReportedAndFailsTheItem) {
    TRun run({"ID"}, 4);
    run.setup = [](TRecordingWriter& w) { w.AfterWorkFails = true; };
    run.CountEvents();
    std::string reported;
    run.converter.Status.OnError = [&](TConvertStatus* s) { reported = s->ErrorMessage; };
    EXPECT_EQ(MessageOf([&] { run.converter.Execute(); }), "The destination cannot be closed.");
    // The index is 5 after four rows because the reader has already moved past the last one.
    // Unlike a break within the rows, a failure to close the destination brings no end event.
    EXPECT_EQ(reported, "On record index 5, The destination cannot be closed.");
    EXPECT_EQ(run.ends, 0);
    EXPECT_EQ(run.converter.Status.Converted, 4);
}

TEST_P(GridDataConverter, NTo1ItemsShareOneWriter) {
    TRun run({"ID", "NAME"}, 2);
    run.dest.IsNTo1 = true;
    run.item.IsMultiItem = true;
    TDataWriter* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        // The flags decide the writer's life: the first item opens it, those between only add
        // rows, and the last one closes it. BeforeWork therefore stays at 1 throughout, and
        // AfterWork comes with the third item.
        run.dest.IsFirstItem = i == 0;
        run.dest.IsLastItem = i == 2;
        run.source.Names = {"K" + std::to_string(i), "V"};
        // The names of the source have just changed, so the reader of the item before is dropped.
        run.source.FreeDataReader();
        run.converter.Execute();
        if (i == 0) first = run.dest.DataWriter;
        EXPECT_EQ(run.item.DataWriter, first);
        EXPECT_EQ(run.Writer().BeforeWorks, 1);
        EXPECT_EQ(run.Writer().AfterWorks, i == 2 ? 1 : 0);
    }
    EXPECT_EQ(run.Writer().Written.size(), 6u);
    EXPECT_TRUE(run.dest.LaterItemNames.Empty());

    // A destination that names every column takes a later item's names.
    run.dest.AllSourceColumns = true;
    run.dest.IsFirstItem = false;
    run.converter.Execute();
    EXPECT_EQ(run.dest.LaterItemNames, (TStringList{"K2", "V"}));
}

TEST_P(GridDataConverter, ProgressAndTheWindowsEventsComeByTime) {
    // A fast run: far fewer progress events than rows, and nothing to pump without a window.
    TRun fast({"ID"}, 20000);
    fast.CountEvents();
    const auto start = std::chrono::steady_clock::now();
    fast.converter.Execute();
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // One event plus one per interval that really passed. Since the bound grows with the measured
    // time, a slow machine does not break the test.
    EXPECT_LE(fast.progresses, 1 + ms / TIterativeConverter::ProgressIntervalMs);

    // A slow source: the window gets its events, and its Stop button acts between records.
    TRun slow({"ID"}, 50);
    // Fifty rows at 30 ms take at least 1.5 seconds, time enough for the window's turn to come
    // before the rows run out.
    slow.Reader().OnHasNext = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    int pumps = 0;
    slow.converter.SetProcessMessages([&] {
        ++pumps;
        slow.converter.Stop();
    });
    slow.converter.Execute();
    // The first call stops the run, so no second one may follow.
    EXPECT_EQ(pumps, 1);
    EXPECT_TRUE(slow.converter.IsStopped());
    EXPECT_LT(slow.Writer().Written.size(), 50u);
}

TEST_P(GridDataConverter, AnAbortedRunCountsOnlyTheRowsTheDatabaseKept) {
    struct Case {
        const char* name;
        int badRow;            // its new NAME has no parent row
        std::int64_t failsAt;  // the source breaks off before this row; 0: never
        const char* thrown;    // what Execute raises
        const char* reported;  // the status error text
    };
    // In both cases the commit after row 1000 stands and the rest is undone. The source breaking
    // off before row 1201 loses the 200 rows written since. In the other case row 1200 gets a name
    // without a parent, which is noticed at the last commit and takes rows 1001 to 1500 with it.
    const Case cases[] = {
        {"the source breaks off", 0, 1201, "The source broke off.", ""},
        // The parent is checked when the last commit runs, which the database then refuses:
        // the item has failed.
        {"the last commit is refused", 1200, 0, "FOREIGN KEY constraint failed",
         "On record index 1501, FOREIGN KEY constraint failed"},
    };
    RegisterDatabaseClasses();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRun run({"ID", "NAME"}, 0);
        TSqliteDB sqlite(run);
        TDBObjectFactory& db = sqlite.Factory;
        TUniQuery& exec = sqlite.Query;
        for (const char* sql :
             {"PRAGMA foreign_keys = ON", "CREATE TABLE p (NAME VARCHAR(20) PRIMARY KEY)",
              "INSERT INTO p VALUES ('old'), ('new')",
              "CREATE TABLE t (ID INTEGER PRIMARY KEY, NAME VARCHAR(20) REFERENCES p DEFERRABLE INITIALLY "
              "DEFERRED)",
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
              "INSERT INTO t SELECT i, 'old' FROM n"})
            sqlite.Exec(sql);
        for (int r = 1; r <= 1500; ++r)
            run.source.Rows.push_back({std::to_string(r), r == c.badRow ? "gone" : "new"});
        // Updates are written row by row and committed every 1000 rows.
        TTableDest table(run, db, "t", "Update", "ID");
        if (c.failsAt) run.Reader().HasNextFailsAt = c.failsAt;
        EXPECT_EQ(MessageOf([&] { run.converter.Execute(); }), c.thrown);
        EXPECT_EQ(run.converter.Status.ErrorMessage, c.reported);
        EXPECT_EQ(run.converter.Status.Converted, 1000);
        // The count below goes over the same connection, which would also see its own uncommitted
        // changes. With no transaction open, it can only be counting rows that were kept.
        EXPECT_FALSE(db.GetConnection().InTransaction());
        exec.SetSQL("SELECT count(*) FROM t WHERE NAME = 'new'");
        exec.Open();
        EXPECT_EQ(exec.Fields(0).AsInteger(), 1000);
    }
}

TEST_P(GridDataConverter, AReplaceThatDoesNotReachItsEndKeepsTheOldRows) {
    // 1500 new rows over 1500 old ones; row 1200 cannot be converted. The window's Stop (the
    // record loop's flag) and the error limit end the run part way, after the first batch of
    // 1000 rows went to the table: a Replace then takes every new row back, an Append keeps
    // what it wrote.
    struct Case {
        const char* name;
        const char* mode;
        bool stopOnError;
        std::int32_t errorsToAllow;
        const char* kept;  // count and the lowest NAME of the table after the run
        std::int64_t converted;
        bool rolledBack;
    };
    // "new" sorts before "old", so the lowest name is "old" only while no new row is in the table.
    // A complete Replace leaves 1500 - 1 = 1499 rows, and the stopped Append has 1500 old rows and
    // the 1199 before the bad one, 2699. A Replace that was taken back counts no row as converted.
    const Case cases[] = {
        {"Replace stopped", "Replace", true, 0, "1500|old", 0, true},
        {"Replace past the error limit", "Replace", false, 1, "1500|old", 0, true},
        {"Replace that reached its end", "Replace", false, 0, "1499|new", 1499, false},
        {"Append stopped", "Append", true, 0, "2699|new", 1199, false},
    };
    RegisterDatabaseClasses();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRun run({"ID", "NAME"}, 0);
        TSqliteDB sqlite(run);
        sqlite.Exec("CREATE TABLE t (ID INTEGER, NAME VARCHAR(20))");
        sqlite.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                    "INSERT INTO t SELECT -i, 'old' FROM n");
        // A limit of one error is passed only by a second one, so in that case the rows from 1200
        // on are all bad and row 1201 ends the run. The other cases have row 1200 as their one bad
        // row.
        for (int r = 1; r <= 1500; ++r)
            run.source.Rows.push_back({r == 1200 || (r > 1200 && c.errorsToAllow > 0) ? "x" : std::to_string(r), "new"});
        run.misc.ErrorsToAllow = c.errorsToAllow;
        TTableDest table(run, sqlite.Factory, "t", c.mode);
        if (c.stopOnError) run.converter.Status.OnError = [&](TConvertStatus*) { run.converter.Stop(); };
        TErrorLog errors;

        // Stopping or reaching the error limit is no exception: Execute returns true, and what
        // became of the table shows in the counts and the log.
        EXPECT_TRUE(run.converter.Execute());

        EXPECT_FALSE(sqlite.Factory.GetConnection().InTransaction());
        sqlite.Query.SetSQL("SELECT count(*) || '|' || min(NAME) FROM t");
        sqlite.Query.Open();
        EXPECT_EQ(sqlite.Query.Fields(0).AsString(), c.kept);
        sqlite.Query.Close();
        EXPECT_EQ(run.converter.Status.Converted, c.converted);
        const std::string said = "Replace rolled back: the table keeps its 1500 old rows";
        // Compares two truth values, so the message must appear in the cases that roll back and
        // must be missing from the others.
        EXPECT_EQ(errors.log.GetText().find(said) != std::string::npos, c.rolledBack) << errors.log.GetText();
    }
}

TEST_P(GridDataConverter, BatchesRunAsideKeepCountAndReportWhatBatchesRunInTurnDo) {
    // Batches of a thousand rows run on a thread of their own while the next one fills, so the
    // table's refusals come after later rows were read. Whether they come with a later row's
    // own error, when the next batch is full or at the end, and whether they reach the error
    // limit there, the table, the counts, the bad file and the log are those of a run that
    // writes each batch when it is full.
    struct Case {
        const char* name;
        const char* mode;
        int rows;
        std::vector<int> taken;  // their ID is row 1's: the table refuses them
        std::vector<int> noNumber;
        std::int32_t errorsToAllow;
    };
    const Case cases[] = {
        {"no limit", "Append", 5000, {1500, 2700}, {2100, 2950, 3500}, 0},
        {"the limit at a refusal told before a later row's error", "Append", 5000, {1500, 2700}, {2100, 3500}, 2},
        {"the limit at a refusal told when the next batch is full", "Append", 5000, {1500, 2700}, {}, 1},
        {"refusals told at the end", "Append", 2600, {1500, 1600}, {}, 0},
        {"the limit at a refusal told at the end", "Append", 2600, {1500, 1600}, {}, 1},
        {"a Replace past the limit", "Replace", 5000, {1500, 2700}, {2100}, 2},
        {"a Replace through", "Replace", 5000, {1500, 2700}, {2100}, 0},
    };
    RegisterDatabaseClasses();
    // Runs one case with batches aside or in turn and puts the outcome into one text: table
    // figures, counts, status message, bad file and log. Comparing two such texts checks all of it
    // together, with no expected values worked out by hand.
    const auto load = [](const Case& c, bool aside) {
        TBatchOperateExecutor::RunBatchesAside(aside);
        TRun run({"ID", "NAME"}, 0);
        TSqliteDB sqlite(run);
        sqlite.Exec("CREATE TABLE t (ID INTEGER UNIQUE, NAME VARCHAR(20))");
        // The old row tells the Replace cases apart: its -1 stays in the sum if the Replace is
        // taken back and goes if it gets through.
        sqlite.Exec("INSERT INTO t VALUES (-1, 'old')");
        const auto in = [](const std::vector<int>& rows, int r) { return std::count(rows.begin(), rows.end(), r) > 0; };
        // The two kinds of bad row fail at different times. An ID of "1" is a good number and is
        // refused by the table's UNIQUE rule once its batch runs; "x" is no number and fails as
        // soon as the row is converted.
        for (int r = 1; r <= c.rows; ++r)
            run.source.Rows.push_back({in(c.taken, r) ? "1" : in(c.noNumber, r) ? "x" : std::to_string(r), "n"});
        run.misc.ErrorsToAllow = c.errorsToAllow;
        TTableDest table(run, sqlite.Factory, "t", c.mode);
        TErrorLog errors;
        run.converter.Execute();
        TBatchOperateExecutor::RunBatchesAside(true);
        // Count, sum and sum of squares give away a row too many, too few or exchanged for
        // another, with no need to list up to 5000 rows.
        sqlite.Query.SetSQL("SELECT count(*) || ' rows, sum ' || total(ID) || ', squares ' || total(ID * ID) FROM t");
        sqlite.Query.Open();
        std::string seen = sqlite.Query.Fields(0).AsString() + "\nconverted " +
                           std::to_string(run.converter.Status.Converted) + ", errors " +
                           std::to_string(run.converter.Status.Errors) + ", " + run.converter.Status.Message +
                           "\nbad file:\n" + TTempDir::Read(run.source.BadFile) + "log:\n";
        sqlite.Query.Close();
        // The date and time at the start of a log line differ between the two runs, so they are
        // cut off up to the tab before comparing.
        for (const std::string& line : Lines(errors.log.GetText()))
            seen += std::regex_replace(line, std::regex("^[0-9: -]+\\t"), "") + "\n";
        return seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = TBatchOperateExecutor::BatchesRunAside();
        const std::string aside = load(c, true);
        // Without batches that really ran aside, the comparison below would set two runs of the
        // same kind against each other and pass for nothing.
        EXPECT_GT(TBatchOperateExecutor::BatchesRunAside(), before);
        EXPECT_EQ(aside, load(c, false));
    }
}

TEST_P(GridDataConverter, ALoadPastTheCheckpointThresholdKeepsEveryRowAndABoundedLog) {
    struct Case {
        const char* name;
        int badRow;            // its NOTE is too long for the table's check
        std::int64_t failsAt;  // the source breaks off before this row; 0: never
        std::int64_t converted;
    };
    constexpr int kRows = 12000;
    // Rows are committed by the thousand. A break before row 9500 leaves nine full batches, 9000
    // rows, and the 499 rows after them are lost. Row 7777 is one character over the table's limit
    // of 120 and costs only itself.
    const Case cases[] = {
        {"every row", 0, 0, kRows},
        {"a bad row retried on the writer's connection", 7777, 0, kRows - 1},
        // Committed batches stay; the one being filled does not.
        {"the source breaks off", 0, 9500, 9000},
    };
    RegisterDatabaseClasses();
    // A threshold of 32 pages is small against the load, so the log has to be copied back many
    // times during one run. The setting is program-wide and goes back to its default at the end.
    SetSqliteWalCheckpointPages(32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRun run({"ID", "NOTE"}, 0);
        TDBObjectFactory db("Sqlite");
        const std::string file = run.dir.Path("t.db");
        db.GetConnection().Database = file;
        TUniQuery exec(&db.GetConnection());
        exec.SetSQL("CREATE TABLE t (ID INTEGER, NOTE VARCHAR(200) CHECK (length(NOTE) <= 120))");
        exec.Execute();
        // Some 1.6 MB: near 400 pages, over ten times the threshold.
        for (int r = 1; r <= kRows; ++r)
            run.source.Rows.push_back({std::to_string(r), std::string(r == c.badRow ? 121 : 120, 'a' + r % 26)});
        TTableDest table(run, db, "t", "Append");
        if (c.failsAt) run.Reader().HasNextFailsAt = c.failsAt;
        // MessageOf catches the exception of the case that breaks off; its text is checked by
        // other tests, so the result is not used.
        MessageOf([&] { run.converter.Execute(); });
        EXPECT_EQ(run.converter.Status.Converted, c.converted);
        EXPECT_FALSE(db.GetConnection().InTransaction());
        // The log is reused once copied back: never near the size of the load.
        EXPECT_LT(fs::file_size(file + "-wal"), 2 * 32 * 4120 + 200 * 1024);
        // A short log alone would not show where the rows went. More than 200 pages of 4096 bytes
        // in the main file, with the connection still open, show that they were copied over. The
        // 4120 in the bound above is such a page with its 24-byte frame header.
        EXPECT_GT(fs::file_size(file), 200 * 4096u);
        exec.SetSQL("SELECT count(*), sum(ID) FROM t");
        exec.Open();
        EXPECT_EQ(exec.Fields(0).AsInteger(), c.converted);
        // The sum shows which rows are there, not just how many. All 12000 give 72006000, less
        // 7777 for the bad row; the first 9000 give 40504500. In the case without a bad row,
        // badRow is 0 and nothing is taken off.
        const std::int64_t all = std::int64_t{kRows} * (kRows + 1) / 2;
        EXPECT_EQ(exec.Fields(1).AsInteger(),
                  c.failsAt ? c.converted * (c.converted + 1) / 2 : all - c.badRow);
        exec.Close();
        // SQLite removes the -wal file when the last connection to the database closes. If the
        // checkpointer's connection were still open at this point, the file would stay and the
        // check below would fail.
        db.GetConnection().Disconnect();
        EXPECT_FALSE(fs::exists(file + "-wal")) << "the checkpointer's connection closed first";
    }
    SetSqliteWalCheckpointPages(SqliteWalCheckpointPagesDefault);
}
