/*
 * Runs a convert session through its executor and compares what comes out: the lines given to the
 * outputer, the calls to the batch outputer, the rows that reached a recording writer, and the
 * totals left on the executor. TSessionRun holds one complete setup. Folder or File writes CSV
 * sources, makes the session and ends with Start, which hands session and outputer to the executor
 * as plain pointers. A test then changes options or swaps the outputer before it calls Execute.
 * Execute can return true although items failed, so the tests check AllSucceeded separately.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SessionTestFactory.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UFileDestOptions.h"
#include "session/UFolderContainOptions.h"
#include "session/ULogConvertOutputer.h"
#include "session/UNItemDestSetOptions.h"
#include "session/UNToNItemMapOptions.h"
#include "tests/database/TestUtil.h"
#include "tests/foundation/TempDir.h"

using namespace qm;
using namespace qm::test;
namespace fs = std::filesystem;

namespace {

// Keeps every line the run outputs.
class TRecordingOutputer : public TConvertOutputer {
    QM_CLASS(TRecordingOutputer)
public:
    void Output(const std::string& text) override { Lines.push_back(text); }
    // Errors and notices go through Output as plain text, so Lines keeps them in the order they
    // came, mixed with the other lines.
    void HandleError(TConvertStatus* status) override { Output(status->ErrorMessage); }
    void HandleNotify(TConvertStatus* status) override { Output(status->Message); }
    void HandleStart(TConvertStatus*) override {}
    void HandleEnd(TConvertStatus* status) override {
        // Gives each item a line of its own, such as "3 records", which the cases below use to
        // tell whether an item was run to its end.
        Output(std::to_string(status->Converted) + " records");
    }
    void HandleProgress(TConvertStatus*) override {}

    std::vector<std::string> Lines;
};

// Writes each call and its argument as one string, so a single vector comparison checks the
// arguments, the order and that no further call was made.
class TRecordingBatchOutputer : public TBatchOutputer {
    QM_CLASS(TRecordingBatchOutputer)
public:
    void SetItemSource(const std::string& name) override { Calls.push_back("source " + name); }
    void SetItemStatus(const std::string& rating) override { Calls.push_back("status " + rating); }
    void SetItemRecords(std::int64_t count) override { Calls.push_back("records " + std::to_string(count)); }
    void SetItemDest(const std::string& name) override { Calls.push_back("dest " + name); }
    void Start() override { Calls.push_back("start"); }
    void SetItemCount(std::int64_t count) override { Calls.push_back("count " + std::to_string(count)); }
    void Finish(std::int64_t total) override { Calls.push_back("finish " + std::to_string(total)); }
    void Notify(const std::string& text) override { Calls.push_back("notify " + text); }

    std::vector<std::string> Calls;
};

// Members are destroyed in reverse order, so the session goes before the factory that made it, and
// the directory with the source files goes last. The executor holds only pointers to the session
// and the outputer; both must stay alive while it runs.
struct TSessionRun {
    TTempDir dir;
    std::unique_ptr<TTestSessionFactory> factory =
        TConvertSessionObjectFactory::Create<TTestSessionFactory>();
    std::unique_ptr<TConvertSession> session;
    TConvertSessionExecutor executor;
    TRecordingOutputer outputer;

    // A folder of CSV files of these row counts, loaded into one table.
    void Folder(const std::vector<int>& rows) {
        fs::create_directories(dir.Path("in"));
        // The index becomes the file name: rows {2, 3, 4} give a.csv with 2 rows, b.csv with 3 and
        // c.csv with 4. An empty vector leaves the folder empty, which is how a set without items
        // is made.
        for (std::size_t i = 0; i < rows.size(); ++i)
            WriteCsv(dir.Path("in/" + std::string(1, static_cast<char>('a' + i)) + ".csv"), rows[i]);
        session = factory->NewSession(Types("TxtSetToTable"));
        auto& choice = dynamic_cast<TTestFolderChoiceOptions&>(*Set().SetChoice);
        choice.Folder = dir.Path("in");
        // Must come after the files are written and the folder is set, because it is what makes
        // the choice look into the folder.
        choice.Refresh();
        Dest().Table = "EMP";
        Start();
    }
    // One CSV file into a table.
    void File(int rows) {
        session = factory->NewSession(Types("TxtToTable"));
        dynamic_cast<TTestTxtSourceOptions&>(*session->SourceSetOptions->ItemSourceOptions)
            .SetSourceFile(WriteCsv(dir.Path("a.csv"), rows));
        Dest().Table = "EMP";
        Start();
    }
    // The executor gets the address of the present session. A test that puts another session into
    // the member has to call this afterwards, and one that wants another outputer sets it after
    // this call.
    void Start() {
        executor.SetSession(session.get());
        executor.SetOutputer(&outputer);
        executor.SetRunMode(1);
    }
    // A cast to a reference throws std::bad_cast when the type does not fit, so this is for
    // sessions whose source is a set: after Folder, not after File.
    TNItemSourceSetOptions& Set() {
        return dynamic_cast<TNItemSourceSetOptions&>(*session->SourceSetOptions);
    }
    TTestTableDestOptions& Dest() {
        return dynamic_cast<TTestTableDestOptions&>(*session->DestSetOptions->ItemDestOptions);
    }
    // Whether the lines hold these, in this order (others may come between).
    bool Has(const std::vector<std::string>& expected) const {
        // Each search starts behind the line found before, so the order counts and a text listed
        // twice needs two lines. With the lines "Start Convert", "3 records", "End Convert", the
        // list {"Start Convert", "End Convert"} is found and the reverse is not.
        auto at = outputer.Lines.begin();
        for (const std::string& line : expected) {
            at = std::find(at, outputer.Lines.end(), line);
            if (at == outputer.Lines.end()) return false;
            ++at;
        }
        return true;
    }
    bool HasLine(const std::string& line) const { return Has({line}); }
};

// The texts of a log file, without their time stamps.
std::vector<std::string> LogTexts(const std::string& file) {
    TStringList lines;
    lines.SetText(TTempDir::Read(file));
    std::vector<std::string> texts;
    // Cuts behind the first "] " of the line, so a message that itself contains "] " further on
    // stays whole.
    for (const std::string& line : lines) texts.push_back(line.substr(line.find("] ") + 2));
    return texts;
}

}  // namespace

// One failing item must not end the run: files a.csv and c.csv are still loaded after and around
// the failure of b.csv.
TEST(SessionExecutor, ItemThatCannotBeConfiguredFailsAloneAndTheTotalsSaySo) {
    TSessionRun run;
    run.Folder({2, 3, 4});
    // The second file is the run's own log file: that item cannot run.
    run.session->MiscOptions->LogFile = run.dir.Path("in/b.csv");
    TLogConvertOutputer log;
    log.SetLogFile(run.dir.Path("run.log"));
    // Replaces the recording outputer that Folder had set through Start, so this run writes to the
    // log file and run.outputer stays empty.
    run.executor.SetOutputer(&log);
    TRecordingBatchOutputer batch;
    run.executor.SetBatchOutputer(&batch);

    // True means that the run itself went through. The failed item shows only in FailedItems and
    // AllSucceeded below.
    EXPECT_TRUE(run.executor.Execute());

    const std::vector<std::string> texts = LogTexts(run.dir.Path("run.log"));
    // "Converted" counts the items tried, so it is 3 here, the sum of 2 succeeded and 1 failed.
    // The index in the last line counts from 0, so 1 is b.csv.
    const std::vector<std::string> expected = {
        "Start Convert",
        "Convert Failed",
        "Log File can not set to Source Data File.",
        "Total Convert Records: 6",
        "End Convert",
        "Total 3 files",
        "Converted 3 files",
        "Succeeded 2 files",
        "Failed (partly) 1 files",
        "Failed (partly) files:",
        "Item on index: 1"};
    // The position is not moved past a match, unlike in TSessionRun::Has. That is enough here
    // because the expected lines all differ; two equal neighbours would both match one line.
    auto at = texts.begin();
    for (const std::string& line : expected) {
        at = std::find(at, texts.end(), line);
        ASSERT_NE(at, texts.end()) << "missing or out of order: " << line;
    }
    // Nothing may follow the list of failed items, so this also shows that no second index was
    // added to it.
    EXPECT_EQ(texts.back(), "Item on index: 1");
    // Where in the program it failed is for the debug log, not the run's.
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("ConvertSessionExecutor"), std::string::npos) << text;
    // 2 rows of a.csv and 4 of c.csv; the 3 rows of b.csv are not counted.
    EXPECT_EQ(run.executor.TotalRecords, 6);
    EXPECT_EQ(run.executor.FailedItems, 1);
    EXPECT_FALSE(run.executor.AllSucceeded());
    // The one table got the rows of the first and the third file.
    EXPECT_EQ(run.Dest().Writers.size(), 1u);
    EXPECT_EQ(run.Dest().Writers[0]->Written.size(), 6u);
    // The failed item gets a source, a status and a destination but no "records" call, and the run
    // goes straight on to c.csv. The final "finish 6" carries the same total as TotalRecords.
    EXPECT_EQ(batch.Calls, (std::vector<std::string>{"start", "count 3", "source a.csv", "status Success",
                                                     "records 2", "dest EMP", "source b.csv", "status Failed",
                                                     "dest EMP", "source c.csv", "status Success",
                                                     "records 4", "dest EMP", "finish 6"}));
}

// Each case builds a fresh run, changes it through setup, and names the lines that must appear in
// order and those that must not appear at all.
TEST(SessionExecutor, RatingsAndTheOutcomeForTheExitCode) {
    struct TCase {
        const char* name;
        std::vector<int> rows;  // one file, or a folder of several
        std::function<void(TSessionRun&)> setup;
        bool allSucceeded;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const std::vector<TCase> cases = {
        {"one item, no summary",
         {3},
         {},
         true,
         {"Start Convert", "3 records", "Total Convert Records: 3", "End Convert"},
         {"Total 1 files"}},
        {"a row error rates the item partly",
         {2, 3},
         [](TSessionRun& r) {
             // Setup is put on the destination before the run and is given the writer; the hook it
             // installs then sees the writer's row count. Both files go through one writer, so the
             // count carries over from the first file to the second and both end as partly failed.
             r.Dest().Setup = [](TRecordingWriter& w) {
                 w.OnWrite = [&w] {
                     if (w.Written.size() == 1) throw Exception("row refused");
                 };
             };
         },
         false,
         {"Succeeded 0 files", "Failed (partly) 2 files", "Failed (partly) files:"},
         {}},
        {"a set without items says there is nothing to convert",
         {},
         {},
         true,
         {"Start Convert", "Nothing to convert: the session has no files.", "Total Convert Records: 0", "End Convert"},
         {"Total 0 files", "Convert Failed"}},
        {"a destination that takes no rows is not run",
         {3},
         [](TSessionRun& r) { r.Dest().Table = "struct only"; },
         true,
         {"Total Convert Records: 0"},
         {"3 records"}},
        {"a stop during the second item leaves the third",
         {2, 3, 4},
         [](TSessionRun& r) {
             // The first file brings 2 rows, so a count of 3 is reached while the second file is
             // being written. That file is then rated as failed, and the third is in the total of
             // 3 but not among the 2 converted.
             r.Dest().Setup = [&r](TRecordingWriter& w) {
                 w.OnWrite = [&r, &w] {
                     if (w.Written.size() == 3) r.executor.Stop();
                 };
             };
         },
         false,
         {"Stopped", "Total 3 files", "Converted 2 files", "Succeeded 1 files", "Failed (partly) 1 files"},
         {}},
        {"a row window behind the rows fails the item",
         {2, 3},
         [](TSessionRun& r) {
             // Skipping 2 rows leaves nothing of the first file, which has 2, and that is an
             // error: 2 >= 2. The second file has 3 rows, so 3 - 2 = 1 is loaded, although up to 5
             // were allowed.
             r.session->RowsSelectOptions->LoadRowsType = "part";
             r.session->RowsSelectOptions->SkipRows = 2;
             r.session->RowsSelectOptions->LoadRows = 5;
         },
         false,
         {"Convert Failed", "Error: Skip rows (2) >= Total rows (2)", "1 records", "Succeeded 1 files"},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSessionRun run;
        // The number of entries picks the kind of session: exactly one means a single file, while
        // none or several mean a folder. That is why only the first kind prints no "Total 1 files"
        // summary.
        if (c.rows.size() == 1)
            run.File(c.rows[0]);
        else
            run.Folder(c.rows);
        // Runs after the session exists, because the setups reach into its options. Cases without
        // a setup hold an empty function, and calling that would throw.
        if (c.setup) c.setup(run);
        EXPECT_TRUE(run.executor.Execute());
        EXPECT_EQ(run.executor.AllSucceeded(), c.allSucceeded);
        EXPECT_TRUE(run.Has(c.lines)) << ::testing::PrintToString(run.outputer.Lines);
        for (const std::string& line : c.absent) EXPECT_FALSE(run.HasLine(line)) << line;
    }
}

TEST(SessionExecutor, AStopBetweenFilesFinishesTheSharedWriter) {
    // The first file is done and the shared writer open when Stop comes: the run ends there, and
    // the writer is still finished, so what the first file wrote is committed, not lost.
    TSessionRun run;
    run.Folder({2, 3, 4});
    // Calls Stop from the status report of the first item. At that moment a.csv is done and b.csv
    // has not begun, which is the gap between files this test needs.
    class TStoppingOutputer : public TRecordingBatchOutputer {
    public:
        explicit TStoppingOutputer(TConvertSessionExecutor& executor) : executor_(executor) {}
        void SetItemStatus(const std::string& rating) override {
            // Records the call first, so that stopping does not change what the batch outputer has
            // noted.
            TRecordingBatchOutputer::SetItemStatus(rating);
            executor_.Stop();
        }

    private:
        TConvertSessionExecutor& executor_;
    } batch(run.executor);
    run.executor.SetBatchOutputer(&batch);

    EXPECT_TRUE(run.executor.Execute());

    ASSERT_EQ(run.Dest().Writers.size(), 1u);
    const TRecordingWriter& writer = *run.Dest().Writers[0];
    // Only the 2 rows of a.csv. The checks below then want the closing step of the writer to have
    // run once and the abort step not at all.
    EXPECT_EQ(writer.Written.size(), 2u);
    EXPECT_EQ(writer.BeforeWorks, 1);
    EXPECT_EQ(writer.AfterWorks, 1);
    EXPECT_EQ(writer.AbortWorks, 0);
    EXPECT_EQ(run.executor.AttemptedItems, 1);
    EXPECT_EQ(run.executor.TotalRecords, 2);
    EXPECT_TRUE(run.HasLine("Stopped")) << ::testing::PrintToString(run.outputer.Lines);
    EXPECT_TRUE(run.HasLine("Total Convert Records: 2")) << ::testing::PrintToString(run.outputer.Lines);
}

// An outputer of the wrong kind is a failure of the whole run, not of an item, so here Execute
// itself returns false.
TEST(SessionExecutor, WithoutAConvertOutputerTheRunFailsAndSaysWhy) {
    class TPlainOutputer : public TOutputer {
        QM_CLASS(TPlainOutputer)
    public:
        void Attach(TConvertStatus*) override {}
        void Output(const std::string& text) override { Lines.push_back(text); }
        std::vector<std::string> Lines;
    };
    TSessionRun run;
    run.File(2);
    TPlainOutputer plain;
    // Set after File, whose Start had already given the executor the recording outputer.
    run.executor.SetOutputer(&plain);
    TMemoryLogAppender errors;
    errors.SetErrorLevel();
    TLog::Global().AddAppender(&errors);
    EXPECT_FALSE(run.executor.Execute());
    // The global log outlives this test while the appender is a local, so it has to be taken off
    // again before the function ends. Doing it ahead of the checks matters because a failed ASSERT
    // returns at once.
    TLog::Global().RemoveAppender(&errors);
    EXPECT_FALSE(run.executor.AllSucceeded());
    const std::string cast = "Cast Error: TOutputer to TConvertOutputer, Real type: TPlainOutputer";
    EXPECT_EQ(plain.Lines, std::vector<std::string>{cast});
    // The outputer got the bare message; the log entry has the same message with the place in the
    // program in front of it.
    ASSERT_EQ(errors.Lines.size(), 1u);
    EXPECT_NE(errors.Lines[0].find("In TConvertSessionExecutor.Execute, " + cast), std::string::npos);
}

TEST(ConvertSession, LogFileMustNotBeTheSourceFile) {
    struct TCase {
        std::string logFile;
        const char* error;
    };
    TSessionRun run;
    run.File(1);
    const std::string source = run.dir.Path("a.csv");
    std::string upper = source;
    // The path ends in "a.csv", so the fifth character from the end is the "a", and the result
    // ends in "A.csv". The session accepts it, which shows that the two paths are compared with
    // letter case.
    upper.replace(upper.size() - 5, 1, "A");
    for (const TCase& c :
         {TCase{source, "Log File can not set to Source Data File."}, TCase{upper, "(no exception)"},
          TCase{"", "(no exception)"}, TCase{run.dir.Path("run.log"), "(no exception)"}}) {
        SCOPED_TRACE(c.logFile);
        run.session->MiscOptions->LogFile = c.logFile;
        // MessageOf gives the text of the exception, or "(no exception)" if none came. One session
        // serves the four rounds, so a refused log file must not spoil the following ones.
        EXPECT_EQ(MessageOf([&] { run.session->ConfigOne(0); }), c.error);
    }
}

TEST(SessionExecutor, TablesIntoAFolderOfFiles) {
    TSessionRun run;
    run.session = run.factory->NewSession(Types("TableSetToSelectFileSet", "TxtSet"));
    // The list of tables in the source and the items of the map below have to name the same tables
    // in the same order, as the map is addressed by index.
    dynamic_cast<TTestSchemaChoiceOptions&>(*run.Set().SetChoice).Tables = {"EMP", "DEPT", "BONUS"};
    auto& map = dynamic_cast<TNToNItemMapOptions&>(*run.session->ItemMapOptions);
    map.SourceColumn->SetItems({"EMP", "DEPT", "BONUS"});
    // Has to follow SetItems, which fills the items. Index 1 is DEPT, so 2 of 3 tables remain and
    // the total is 2 * 3 = 6 records.
    map.Items[1].Included = false;
    auto& folder = dynamic_cast<TFolderContainOptions&>(
        *dynamic_cast<TNItemDestSetOptions&>(*run.session->DestSetOptions).Container);
    folder.FolderOptions->DestFolder = run.dir.Path("out");
    folder.FolderOptions->Encoding = "UTF-8";
    // Set on the folder's options, not on those of a single file; the ";" in the files read below
    // shows that it reaches each of them.
    dynamic_cast<TTestTxtExportOptions&>(*folder.ExportOptions).Delimiter = ";";
    fs::create_directories(run.dir.Path("out"));
    // Needed here because the session was assigned directly, without Folder or File.
    run.Start();

    EXPECT_TRUE(run.executor.Execute());
    EXPECT_TRUE(run.executor.AllSucceeded());
    EXPECT_TRUE(run.Has({"Total Convert Records: 6", "Total 2 tables", "Succeeded 2 tables"}));
    for (const char* table : {"EMP", "BONUS"})
        EXPECT_EQ(TTempDir::Read(run.dir.Path(std::string("out/") + table + ".txt")),
                  "ID;NAME\r\n1;a\r\n2;b\r\n3;c\r\n");
    EXPECT_FALSE(fs::exists(run.dir.Path("out/DEPT.txt")));
    // The excluded table keeps its place in the map, so BONUS is still at index 2 after the run.
    EXPECT_EQ(map.Items[2].DestName, "BONUS");
    auto& item = dynamic_cast<TFileDestOptions&>(*run.session->DestSetOptions->ItemDestOptions);
    EXPECT_TRUE(item.PerItemDestination);
    // The item options are reused from table to table and keep the state of the last one, hence
    // BONUS.
    EXPECT_EQ(dynamic_cast<TTestTxtExportOptions&>(*item.ExportOptions).ItemName, "BONUS");
}
