// The load wizards end to end, offscreen, on the product's factories and a
// SQLite target.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "LoadPageKit.h"
#include "LoadWizardFixture.h"
#include "app/UQuillmoorSessionObjectFactory.h"
#include "app/ui/UQuillmoorSessionUIFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "services/dac/UUniQuery.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/UConvertApp.h"
#include "session/UConvertSession.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UPageReads.h"
#include "session/ui/USessionUIClassInit.h"
#include "tests/formats/RunQuillmoor.h"
#include "tests/session/ui/WaitForRun.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {
namespace {

class LoadWizardTest : public TLoadWizardFixture {};

TEST_F(LoadWizardTest, FileToTableLoadsEveryRow) {
    const std::string csv = Target.Dir.Write("people.csv", Csv(25));
    TConvertWizard& wizard = Build("CsvToTable");
    Later([&] {
        TWizardDlg* source = wizard.Pages[0].get();
        Snapshot(source, "csv");
        Control<TFileNameEdit>(source, "edtDataFile")->setFileName(ToQ(csv));
        Click(source, "btnNext");
        ASSERT_TRUE(wizard.DestPage->isVisible());
        Snapshot(wizard.DestPage, "people");
        Choose(wizard.DestPage, "cbbDestTable", "PEOPLE");
        Click(wizard.DestPage, "btnNext");
        ASSERT_TRUE(wizard.SummaryPage->isVisible());
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(WaitForRun(wizard));
        EXPECT_NE(Memo().find("Total Convert Records: 25"), std::string::npos) << Memo();
        Dialogs->Answer(TModalResult::No);  // not saved
        Click(wizard.ConvertPage, "btnClose");
    });
    wizard.Execute();
    EXPECT_EQ(Count("PEOPLE"), "25");
}

TEST_F(LoadWizardTest, FilesToTableLoadsEveryFileOfTheFolder) {
    const std::string folder = Target.Dir.Path("in");
    std::filesystem::create_directory(folder);
    for (int i = 0; i < 3; ++i) Target.Dir.Write("in/part" + std::to_string(i) + ".csv", Csv(4, i * 10));
    TConvertWizard& wizard = Build("CsvSetToTable");
    auto& set = static_cast<TNTo1Wizard&>(wizard);
    Later([&] {
        Snapshot(set.SourceSetPage, "csv");
        Control<TDirectoryEdit>(set.SourceSetPage, "edtDataFolder")->setText(ToQ(folder));
        Click(set.SourceSetPage, "btnPreview");
        Click(set.SourceSetPage, "btnNext");
        ASSERT_TRUE(set.FirstPage->isVisible());
        Click(set.FirstPage, "btnNext");
        ASSERT_TRUE(wizard.DestPage->isVisible());
        Choose(wizard.DestPage, "cbbDestTable", "PEOPLE");
        Click(wizard.DestPage, "btnNext");
        ASSERT_TRUE(wizard.SummaryPage->isVisible());
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(WaitForRun(wizard));
        Dialogs->Answer(TModalResult::No);
        Click(wizard.ConvertPage, "btnClose");
    });
    wizard.Execute();
    EXPECT_EQ(Count("PEOPLE"), "12");
}

TEST_F(LoadWizardTest, ASavedSessionReopensUnchanged) {
    const std::string csv = Target.Dir.Write("people.csv", Csv(3));
    const std::string file = Target.Dir.Path("people.ldr");
    {
        TConvertWizard& wizard = Build("CsvToTable");
        Later([&] {
            Control<TFileNameEdit>(wizard.Pages[0].get(), "edtDataFile")->setFileName(ToQ(csv));
            Click(wizard.Pages[0].get(), "btnNext");
            Choose(wizard.DestPage, "cbbDestTable", "PEOPLE");
            Choose(wizard.DestPage, "cbbLoadType", "Replace");
            Click(wizard.DestPage, "btnNext");
            wizard.ViewConfiguration->SaveAll();
            wizard.Session->SaveToFile(file);
            wizard.SummaryPage->close();
        });
        wizard.Execute();
    }
    TConvertWizard& wizard = Build("CsvToTable");
    Later([&] {
        ASSERT_TRUE(WaitUntil([&] { return !wizard.SessionLoading(); }));
        EXPECT_EQ(Control<QComboBox>(wizard.DestPage, "cbbDestTable")->currentText(), "PEOPLE");
        EXPECT_EQ(Control<QComboBox>(wizard.DestPage, "cbbLoadType")->currentText(), "Replace");
        wizard.ViewConfiguration->SaveAll();
        EXPECT_FALSE(wizard.Session->IsModified());

        wizard.SummaryPage->close();
    });
    wizard.LoadSessionFile(file);
    EXPECT_TRUE(Dialogs->Texts().empty());
}

// Load sessions that keep no column map (written by hand or by an older save): the wizard maps
// the columns by name, leaves out the one the table has no field for, and loads the rows the
// command line loads from the same file.
TEST_F(LoadWizardTest, ASessionWithoutAColumnMapLoadsWhatTheCommandLineLoads) {
    std::filesystem::create_directory(Target.Dir.Path("in"));
    const std::string csv = "ID,NAME,NOTE\r\n1,ann,x\r\n2,bob,y\r\n";
    Target.Dir.Write("in/people.csv", csv);
    struct TCase {
        const char* file;
        const char* convertType;
        std::string source;
    };
    const TCase cases[] = {
        {"people.ldr", "CsvToTable", "SourceType=Csv\r\nSourceFile=" + Target.Dir.Path("in/people.csv")},
        {"people.ldm", "CsvSetToTable",
         "SourceType=CsvSet\r\nDataFolder=" + Target.Dir.Path("in") + "\r\nFilter=*.csv"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string session = Target.Dir.Write(
            c.file, std::string("[Load]\r\nConvertType=") + c.convertType + "\r\nDestType=Table\r\n" + c.source +
                        "\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\nDestTable=PEOPLE\r\nLoadType=1\r\n"
                        "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=" + Target.Dir.Path("target.db") + "\r\n");
        const std::string rows = "select ID, NAME from PEOPLE order by ID";
        ASSERT_EQ(RunQuillmoor({"session=" + session}, Target.Dir.Path("")), 0);
        const std::string byCommandLine = SqliteRows(Target.Dir.Path("target.db"), rows);
        ASSERT_EQ(byCommandLine, "1|ann\n2|bob\n");
        Target.Execute("delete from PEOPLE");

        Dialogs->Clear();
        TConvertWizard& wizard = Build(c.convertType);
        Later([&] {
            ASSERT_TRUE(wizard.SummaryPage->isVisible());
            ASSERT_TRUE(WaitUntil([&] { return !wizard.SessionLoading(); }));
            Click(wizard.SummaryPage, "btnNext");
            ASSERT_TRUE(WaitForRun(wizard));
            EXPECT_NE(Memo().find("Total Convert Records: 2"), std::string::npos) << Memo();
            EXPECT_EQ(Memo().find("Item not found"), std::string::npos) << Memo();
            Dialogs->Answer(TModalResult::No);
            Click(wizard.ConvertPage, "btnClose");
        });
        wizard.LoadSessionFile(session);
        EXPECT_EQ(SqliteRows(Target.Dir.Path("target.db"), rows), byCommandLine);
        // The map the wizard made: by name, without the column the table has no field for.
        wizard_->ViewConfiguration->SaveAll();
        const TDestOptions& dest = *wizard_->Session->DestSetOptions->ItemDestOptions;
        EXPECT_EQ(dest.ItemNames.CommaText(), "ID,NAME");
    }
}

// The number after "Total Convert Records: " in the memo; -1 when it is not there.
long long TotalRecords(const std::string& memo) {
    const std::string key = "Total Convert Records: ";
    const std::size_t at = memo.rfind(key);
    return at == std::string::npos ? -1 : std::atoll(memo.c_str() + at + key.size());
}

// How late the window's 10 ms timer comes while it runs.
class TTimerLateness {
public:
    TTimerLateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            Most = std::max(Most, now - last_ - 10);
            last_ = now;
            ++Ticks;
        });
        clock_.start();
        timer_.start(10);
    }
    qint64 Most = 0;
    int Ticks = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

TEST_F(LoadWizardTest, ALoadRunsOnItsWorkerAndStopKeepsWhatItWrote) {
    constexpr int rows = 200000;
    const std::string csv = Target.Dir.Write("people.csv", Csv(rows));
    TConvertWizard& wizard = Build("CsvToTable");
    Later([&] {
        Control<TFileNameEdit>(wizard.Pages[0].get(), "edtDataFile")->setFileName(ToQ(csv));
        Click(wizard.Pages[0].get(), "btnNext");
        Choose(wizard.DestPage, "cbbDestTable", "PEOPLE");
        Click(wizard.DestPage, "btnNext");
        ASSERT_TRUE(wizard.SummaryPage->isVisible());
        auto* bar = Control<QProgressBar>(wizard.ConvertPage, "pbConvert");
        std::optional<TTimerLateness> lateness(std::in_place);
        Click(wizard.SummaryPage, "btnNext");
        // The page follows the run while it goes on.
        ASSERT_TRUE(WaitUntil([&] { return bar->value() > 0 || RunEnded(wizard); }));
        ASSERT_FALSE(RunEnded(wizard)) << "the load ended before it could be stopped";
        Click(wizard.ConvertPage, "btnStop");
        // Generous: the timing is the benchmark's (bench/ui/responsiveness.sh); this catches a hang.
        ASSERT_TRUE(WaitUntil([&] { return RunEnded(wizard); }, 30000)) << "Stop did not end the load";
        // A window that freezes for a second fails; a live one stays far below.
        EXPECT_GT(lateness->Ticks, 0);
        EXPECT_LT(lateness->Most, 1000) << "the window's timer came late";
        lateness.reset();
        // The stopped run committed what it wrote and says so.
        const long long total = TotalRecords(Memo());
        EXPECT_GT(total, 0) << Memo();
        EXPECT_LT(total, rows) << Memo();
        EXPECT_EQ(Count("PEOPLE"), std::to_string(total));
        EXPECT_NE(Memo().find("Stopped"), std::string::npos) << Memo();
        // Nothing of it failed: no statement was broken off.
        EXPECT_EQ(Memo().find("Convert Failed"), std::string::npos) << Memo();
        EXPECT_EQ(Memo().find("can not convert"), std::string::npos) << Memo();
        Dialogs->Answer(TModalResult::No);
        Click(wizard.ConvertPage, "btnClose");
    });
    wizard.Execute();
}

TEST_F(LoadWizardTest, StopDuringTheDocumentOpenEndsTheRunWithNothingWritten) {
    // The page parsed the document; a newer file is parsed again by the run, and Stop ends that.
    const auto xml = [](int rows) {
        std::string text = "<rows>";
        for (int i = 1; i <= rows; ++i) text += "<row ID=\"" + std::to_string(i) + "\"><NAME>n</NAME></row>";
        return text + "</rows>";
    };
    const std::string file = Target.Dir.Write("people.xml", xml(3));
    const std::string ldr = Target.Dir.Write(
        "people.ldr", "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\nSourceFile=" + file +
                          "\r\nDataItem=<rows>|<row>\r\nSublevel=1\r\nDestTable=PEOPLE\r\nLoadType=0\r\n");
    TConvertWizard& wizard = Build("XmlToTable");
    Later([&] {
        ASSERT_TRUE(wizard.SummaryPage->isVisible());
        // The run waits for the page's own read of the file.
        const auto reading = [&] {
            return std::any_of(wizard.Pages.begin(), wizard.Pages.end(),
                               [](const auto& page) { return UPageReads::Reading(page.get()); });
        };
        if (reading()) {
            Click(wizard.SummaryPage, "btnNext");
            EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"The source file is still being read. Please wait."});
            EXPECT_TRUE(wizard.SummaryPage->isVisible());
            Dialogs->Clear();
            ASSERT_TRUE(WaitUntil([&] { return !reading(); }));
        }
        Target.Dir.Write("people.xml", xml(300000));
        Click(wizard.SummaryPage, "btnNext");
        Click(wizard.ConvertPage, "btnStop");
        ASSERT_TRUE(WaitUntil([&] { return RunEnded(wizard); }, 30000)) << "Stop did not end the run";
        EXPECT_EQ(TotalRecords(Memo()), 0) << Memo();
        EXPECT_EQ(Count("PEOPLE"), "0");
        EXPECT_EQ(Memo().find("Convert Failed"), std::string::npos) << Memo();
        wizard.ConvertPage->close();
    });
    wizard.LoadSessionFile(ldr);
}

// An XML document of rows enough for a read that takes a while, even on a fast machine.
std::string LargeXml(int rows) {
    std::string text = "<rows>";
    for (int i = 1; i <= rows; ++i) text += "<row ID=\"" + std::to_string(i) + "\"><NAME>n</NAME></row>";
    return text + "</rows>";
}

std::string XmlSession(TTempDir& dir, const std::string& source) {
    return dir.Write("people.ldr", "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\n"
                                   "SourceFile=" + source + "\r\nDataItem=<rows>|<row>\r\nSublevel=1\r\n"
                                   "DestTable=PEOPLE\r\nLoadType=0\r\n");
}

// Opening a saved session reads its source file off the window's thread: the window stays live,
// the pages wait for the read (no move, no run), then show the session's choices. The source
// page's own steps after its read (the summary, the tree, the restored path, the previews) run
// in events of their own, the page still reading meanwhile, so that the window turns between them.
TEST_F(LoadWizardTest, ALargeXmlSessionOpensWhileTheWindowStaysLive) {
    const std::string ldr = XmlSession(Target.Dir, Target.Dir.Write("people.xml", LargeXml(300000)));
    TConvertWizard& wizard = Build("XmlToTable");
    const auto reading = [&] {
        return wizard.SessionLoading() || std::any_of(wizard.Pages.begin(), wizard.Pages.end(), [](const auto& page) {
                   return UPageReads::Reading(page.get());
               });
    };
    // A timer of the window's thread, from before the session is opened until every page has
    // read its file and shown it: a window held by the read or by the page's steps would see no
    // tick meanwhile.
    int ticks = 0, stepTicks = 0;
    qint64 longest = 0;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QTreeWidget* tree = Control<QTreeWidget>(wizard.Pages[0].get(), "tvNodes");
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 gap = clock.restart();
        if (!reading()) return;
        ++ticks;
        longest = std::max(longest, gap);
        // The tree is built, the page still shows the rest.
        if (!wizard.SessionLoading() && tree->topLevelItemCount() > 0) ++stepTicks;
    });
    clock.start();
    timer.start();
    Later([&] {
        ASSERT_TRUE(wizard.SummaryPage->isVisible());
        ASSERT_TRUE(wizard.SessionLoading()) << "the document was read before the window's loop turned";
        EXPECT_TRUE(UPageReads::Reading(wizard.SummaryPage));
        EXPECT_FALSE(wizard.SummaryPage->WorkArea()->isEnabled());
        for (const char* button : {"btnNext", "btnBack"}) {
            Click(wizard.SummaryPage, button);
            EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"The source file is still being read. Please wait."});
            EXPECT_TRUE(wizard.SummaryPage->isVisible());
            Dialogs->Clear();
        }
        ASSERT_TRUE(WaitUntil([&] { return !reading(); }));
        timer.stop();
        // Generous for a loaded machine under sanitizers; the timing is the benchmark's.
        EXPECT_GE(ticks, 3);
        EXPECT_GE(stepTicks, 1) << "the page's steps after its read held the window in one go";
        EXPECT_LT(longest, 1000) << "the window's timer came late";
        // The pages show the session's choices.
        EXPECT_TRUE(wizard.SummaryPage->WorkArea()->isEnabled());
        TWizardDlg* source = wizard.Pages[0].get();
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0), "<row>");
        EXPECT_TRUE(tree->isEnabled());
        EXPECT_EQ(Control<QComboBox>(source, "cbbSublevel")->currentText(), "1");
        EXPECT_EQ(Control<QLabel>(source, "lblRows")->text(), "300000 Rows");
        EXPECT_EQ(Control<QLabel>(source, "lblValueNode")->text(), "<row>");
        EXPECT_EQ(Control<QComboBox>(wizard.DestPage, "cbbDestTable")->currentText(), "PEOPLE");
        EXPECT_TRUE(Dialogs->Texts().empty());
        wizard.SummaryPage->close();
    });
    wizard.LoadSessionFile(ldr);
}

// A source that cannot be read is reported as it was when the read held the window: raised by
// LoadSessionFile, once, with no page left open.
TEST_F(LoadWizardTest, ASessionWhoseSourceFailsReportsItsMessageOnce) {
    std::string nested = "<rows>";
    for (int i = 0; i < 1001; ++i) nested += "<row>";
    const std::string ldr = XmlSession(Target.Dir, Target.Dir.Write("bad.xml", nested));
    TConvertWizard& wizard = Build("XmlToTable");
    const std::string raised = RaisedText([&] { wizard.LoadSessionFile(ldr); });
    EXPECT_EQ(raised.rfind("element nesting deeper than 1000 levels", 0), 0u) << raised;
    EXPECT_TRUE(Dialogs->Texts().empty());
    EXPECT_FALSE(wizard.SessionLoading());
    for (const auto& page : wizard.Pages) EXPECT_FALSE(page->isVisible());
}

// Closing the wizard while its session's source is read stops the read and waits for it.
TEST_F(LoadWizardTest, ClosingTheWizardDuringTheSessionReadStopsIt) {
    const std::string xml = Target.Dir.Write("people.xml", LargeXml(300000));
    const std::string ldr = XmlSession(Target.Dir, xml);
    for (const bool mainWindow : {false, true}) {
        SCOPED_TRACE(mainWindow ? "main window closes" : "Cancel");
        TConvertWizard& wizard = Build("XmlToTable");
        QElapsedTimer clock;
        Later([&] {
            ASSERT_TRUE(wizard.SessionLoading());
            clock.start();
            if (mainWindow)
                wizard.StopAndClose();
            else
                Click(wizard.SummaryPage, "btnCancel");
            EXPECT_FALSE(wizard.SessionLoading());
        });
        wizard.LoadSessionFile(ldr);
        EXPECT_LT(clock.elapsed(), 5000);
        // Stopped, not read to its end; nothing was asked.
        EXPECT_TRUE(Dialogs->Texts().empty());
        for (const auto& page : wizard.Pages) {
            EXPECT_FALSE(page->isVisible());
            EXPECT_FALSE(UPageReads::Reading(page.get()));
        }
    }
}

}  // namespace
}  // namespace qm::test
