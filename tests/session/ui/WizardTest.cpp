/*
 * Runs whole conversion wizards the way a user would: pages are filled and clicked through in a
 * callback queued with Later, while Execute or LoadSessionFile blocks the test. Build makes the
 * wizard, and the helpers reach its controls by object name. The target hands out recording
 * writers, and a Setup hook installed before the run lets a test throw or press buttons in the
 * middle of it. Writes happen on a worker thread, so the hooks touch widgets through OnGui, and
 * results are read after the run has ended.
 */
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "WaitForRun.h"
#include "WizardTestFixture.h"
#include "platform/ui/UStepImage.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UOutputAllDlg.h"
#include "session/ui/UOutputDlg.h"
#include "session/ui/UPreviewSummaryDlg.h"

namespace qm::test {
namespace {

class WizardTest : public TWizardTest {
protected:
    // Each call destroys the wizard of the call before, so a reference returned earlier must not
    // be used again.
    TConvertWizard& Build(const std::string& convertType) {
        options_ = Types(convertType);
        wizard_ = TConvertSessionUIFactory::NewWizard(*options_);
        return *wizard_;
    }
    template <class T = QWidget>
    T* Control(TWizardDlg* page, const char* name) {
        return UUIUtil::FindControlOrRaise<T>(page, name);
    }
    void Click(TWizardDlg* page, const char* button) { Control<QAbstractButton>(page, button)->click(); }
    // Comparing the result with a one-element list checks two things: that this page is shown and
    // that all others are hidden.
    std::vector<TWizardDlg*> Visible() const {
        std::vector<TWizardDlg*> pages;
        for (const auto& page : wizard_->Pages)
            if (page->isVisible()) pages.push_back(page.get());
        return pages;
    }
    // The pages' captions and, from the first page, the step picture's comments.
    static std::vector<std::string> Captions(const TConvertWizard& wizard) {
        std::vector<std::string> captions;
        for (const auto& page : wizard.Pages) captions.push_back(FromQ(page->windowTitle()));
        return captions;
    }
    static std::vector<std::string> Comments(const TConvertWizard& wizard) {
        std::vector<std::string> comments;
        for (const auto& step : wizard.Pages[0]->StepImage->steps()) comments.push_back(FromQ(step.Comment));
        return comments;
    }
    // Fills the pages of a 1-to-1 wizard and moves to the summary page.
    void FillOneToOne(TConvertWizard& wizard, const std::string& csv) {
        // Expects the file page to come first, as it does for TxtToTbl; in a set wizard the folder
        // page stands there.
        Control<TFileNameEdit>(wizard.Pages[0].get(), "edtDataFile")->setFileName(ToQ(csv));
        Click(wizard.Pages[0].get(), "btnNext");
        Control<QLineEdit>(wizard.DestPage, "edtTable")->setText("EMP");
        Click(wizard.DestPage, "btnNext");
    }
    // The cast is to a reference, so a target of another type throws std::bad_cast instead of
    // giving null.
    TTestTableDestOptions& Dest() {
        return dynamic_cast<TTestTableDestOptions&>(*wizard_->Session->DestSetOptions->ItemDestOptions);
    }
    QString Memo() { return Control<QPlainTextEdit>(wizard_->ConvertPage, "memOutput")->toPlainText(); }
    // A line without its time and without the elapsed time, which the page and the log each take.
    static std::string LineText(std::string line) {
        // "[10:20:30] End Convert" has "] " at 9, so 11 characters go and "End Convert" stays. In
        // a line with a bracket but no "] ", npos + 2 wraps to 1 and only the bracket is dropped.
        if (line.starts_with("[")) line.erase(0, line.find("] ") + 2);
        // Without "Elapsed:" find gives npos, and substr then keeps the whole line.
        return line.substr(0, line.find("Elapsed:"));
    }
    std::vector<std::string> ShownLines() {
        std::vector<std::string> shown;
        for (const QString& line : Memo().split('\n')) shown.push_back(LineText(FromQ(line)));
        return shown;
    }
    static std::vector<std::string> LoggedLines(const std::string& log) {
        std::vector<std::string> logged;
        std::istringstream file(TTempDir::Read(log));
        // getline takes a closing line break as the end of the last line and yields no empty line
        // after it. The carriage return is cut off so that a log with CRLF compares equal to the
        // page, which has bare line feeds.
        for (std::string line; std::getline(file, line);) {
            if (line.ends_with('\r')) line.pop_back();
            logged.push_back(LineText(line));
        }
        return logged;
    }

    // Declared before wizard_ and therefore destroyed after it; the wizard is built from a
    // reference to these options.
    std::unique_ptr<TConvertTypeOptions> options_;
    std::unique_ptr<TConvertWizard> wizard_;
};

TEST_F(WizardTest, ShapesGiveTheirPagesTheStepNamesAsCaptions) {
    struct TCase {
        const char* ConvertType;
        std::vector<std::string> Captions;
        std::vector<std::string> Comments;
    };
    const TCase cases[] = {
        {"TxtToTbl", {"Source", "Target", "Summary", "Convert"}, {"Open Source", "Set Target", "Summary", "Convert Data"}},
        {"TxtSetToTbl",
         {"Open Source", "Source Config", "Target", "Summary", "Convert"},
         {"Open Source Set", "Config Source", "Set Target", "Summary", "Convert Data"}},
        {"TableSetToTbl", {"Open Source", "Target", "Summary", "Convert"},
         {"Open Source Set", "Set Target", "Summary", "Convert Data"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ConvertType);
        TConvertWizard& wizard = Build(c.ConvertType);
        EXPECT_EQ(Captions(wizard), c.Captions);
        EXPECT_EQ(Comments(wizard), c.Comments);
        // Each page has its own step picture with its own step marked: page 0 marks step 0, and so
        // on to the last page.
        for (std::size_t i = 0; i < wizard.Pages.size(); ++i)
            EXPECT_EQ(wizard.Pages[i]->StepImage->selectedIndex(), static_cast<int>(i));
        EXPECT_TRUE(Control(wizard.Pages[0].get(), "btnBack")->isHidden());
        EXPECT_FALSE(Control(wizard.DestPage, "btnBack")->isHidden());
        // Compares addresses: the current options are the very object given to the wizard, not a
        // copy.
        EXPECT_EQ(CurrentConvertTypeOptions, options_.get());
    }
    // The kind of convert page depends on the source: a single item gets TOutputDlg, a set gets
    // TOutputAllDlg.
    EXPECT_NE(dynamic_cast<TOutputDlg*>(Build("TxtToTbl").ConvertPage), nullptr);
    EXPECT_NE(dynamic_cast<TOutputAllDlg*>(Build("TxtSetToTbl").ConvertPage), nullptr);
    EXPECT_TRUE(Build("TxtSetToTbl").Session->DestSetOptions->ItemDestOptions->IsNTo1);
    // A set of tables has no first-item page and no item source part.
    EXPECT_EQ(Build("TableSetToTbl").ViewConfiguration->SourceSetController->SourceController, nullptr);
    // The current options are global state. They must go back to null with the wizard, or the
    // pointer would outlive the options it points to.
    wizard_.reset();
    EXPECT_EQ(CurrentConvertTypeOptions, nullptr);
}

TEST_F(WizardTest, TheBaseFactoryMakesOnlyTheSummaryAndConvertPages) {
    // The qualified name calls the base class version directly, past any override in the factory
    // that the tests use.
    EXPECT_EQ(RaisedText([&] { UiFactory->TConvertSessionUIFactory::NewDlg("Txt", "Source"); }),
              "Error ItemType/DlgType: Txt/Source");
    // The returned page is a temporary that lives to the end of the statement, which is long
    // enough for the cast to be checked.
    EXPECT_NE(dynamic_cast<TPreviewSummaryDlg*>(UiFactory->NewDlg("Table", "Summary").get()), nullptr);
    EXPECT_EQ(UiFactory->NewDlg("Txt", "Summary")->objectName(), "SimpleSummaryDlg");
    const auto shape = Types("TxtToTblSet");  // one source into a set: no shape
    EXPECT_EQ(RaisedText([&] { UiFactory->NewSourceAreaUIPackage(*shape); }),
              "TConvertSessionObjectFactory.NewSourceAreaUIPackage Error ConvertTypeOptions: " + shape->GetText());
    EXPECT_EQ(RaisedText([&] { UiFactory->NewExcuteController(*shape); }),
              "TConvertSessionObjectFactory.NewExcuteController Error ConvertTypeOptions: " + shape->GetText());
}

TEST_F(WizardTest, ClosingAnyPageClosesTheWizard) {
    TConvertWizard& wizard = Build("TxtToTbl");
    // Everything that needs an open page is checked in here, because Execute does not return
    // before the wizard is closed.
    Later([&] {
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{wizard.Pages[0].get()});
        EXPECT_EQ(wizard.Pages[0]->windowModality(), Qt::ApplicationModal);
        Control<TFileNameEdit>(wizard.Pages[0].get(), "edtDataFile")->setFileName("");
        Click(wizard.Pages[0].get(), "btnNext");  // refused: no file
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please fill in edtDataFile."});
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{wizard.Pages[0].get()});
        // Shown directly, without passing the first page, which is still open; closing this one
        // has to take the other with it.
        wizard.DestPage->show();
        wizard.DestPage->close();  // the window's close button
    });
    wizard.Execute();
    EXPECT_TRUE(Visible().empty());
}

TEST_F(WizardTest, ARunFromTheSummaryPage) {
    TConvertWizard& wizard = Build("TxtToTbl");
    const std::string csv = WriteCsv(Dir.Path("emp.csv"), 3);
    Later([&] {
        FillOneToOne(wizard, csv);
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{wizard.SummaryPage});
        // The text edit gives its lines back with bare line feeds, while the question about
        // saving, checked at the end, has CRLF.
        EXPECT_EQ(Control<QPlainTextEdit>(wizard.SummaryPage, "memSummary")->toPlainText(),
                  ToQ("From : " + csv + "\nTo : Table: EMP"));
        // Installed before Next starts the run, since the writer is set up only when the run
        // creates it.
        Dest().Setup = [&](TRecordingWriter& writer) {
            writer.OnWrite = [&] {
                // The run is on its worker; the window is live meanwhile, with only Stop.
                OnGui([&] {
                    for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"})
                        EXPECT_FALSE(Control(wizard.ConvertPage, name)->isEnabled()) << name;
                    EXPECT_TRUE(Control(wizard.ConvertPage, "btnStop")->isEnabled());
                });
            };
        };
        Click(wizard.SummaryPage, "btnNext");
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{wizard.ConvertPage});
        // Until the run has ended the worker may still be adding to the writer, so the records are
        // read only after this.
        ASSERT_TRUE(WaitForRun(wizard));
        ASSERT_EQ(Dest().Writers.size(), 1u);
        EXPECT_EQ(Dest().Writers[0]->Written.size(), 3u);
        EXPECT_TRUE(Memo().startsWith("Converting...\nStart Convert\n")) << FromQ(Memo());
        EXPECT_TRUE(Memo().contains("Total Convert Records: 3\nEnd Convert")) << FromQ(Memo());
        EXPECT_FALSE(Control(wizard.ConvertPage, "btnStop")->isEnabled());
        EXPECT_TRUE(Control(wizard.ConvertPage, "btnView")->isEnabled());
        // Clean-up belongs to the run: the item map's closing step has to be the last event
        // recorded.
        EXPECT_EQ(Events().back(), "item map after run");
        // Close: the changed session is offered for saving; No closes.
        Dialogs->Answer(TModalResult::No);
        Click(wizard.ConvertPage, "btnClose");
    });
    wizard.Execute();
    EXPECT_TRUE(Visible().empty());
    // Exactly one box for the whole wizard, the question raised by Close; the run itself showed
    // none.
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    EXPECT_EQ(Dialogs->Texts()[0], "Save changed session now?\r\nFrom : " + csv + "\r\nTo : Table: EMP");
}

TEST_F(WizardTest, TheRunLogHoldsEveryLineThePageShows) {
    // The log is written on the run's worker, the page on the window's thread: the same lines,
    // a refused row's message and the end line among them.
    TConvertWizard& wizard = Build("TxtToTbl");
    const std::string csv = WriteCsv(Dir.Path("emp.csv"), 3);
    const std::string log = Dir.Path("run.log");
    Later([&] {
        FillOneToOne(wizard, csv);
        Control<TFileNameEdit>(wizard.SummaryPage, "edtLogFile")->setFileName(ToQ(log));
        Dest().Setup = [&](TRecordingWriter& writer) {
            // The count lives inside the lambda, hence mutable. Write 1 passes, write 2 throws and
            // write 3 passes, so a refused row does not end the run and the page reports 2 of the
            // 3 records.
            writer.OnWrite = [tries = 0]() mutable {
                if (++tries == 2) throw Exception("row 2 refused");
            };
        };
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(WaitForRun(wizard));
        // Holds line by line and in order, with times and elapsed times removed from both sides.
        EXPECT_EQ(LoggedLines(log), ShownLines());
        EXPECT_NE(Memo().indexOf("row 2 refused"), -1) << FromQ(Memo());
        EXPECT_NE(Memo().indexOf("2 records,"), -1) << FromQ(Memo());
        wizard.ConvertPage->close();
    });
    wizard.Execute();
}

TEST_F(WizardTest, StopLeavesTheRunAtTheNextRecordAndASecondRunStartsAfresh) {
    TConvertWizard& wizard = Build("TxtToTbl");
    const std::string csv = WriteCsv(Dir.Path("emp.csv"), 50);
    const std::string log = Dir.Path("run.log");
    // A process-wide value, set to something known so that a change made by the run would show.
    QGuiApplication::setApplicationDisplayName("Quillmoor");
    Later([&] {
        FillOneToOne(wizard, csv);
        Control<TFileNameEdit>(wizard.SummaryPage, "edtLogFile")->setFileName(ToQ(log));
        Dest().Setup = [&](TRecordingWriter& writer) {
            // written refers to the writer's own list, so each call sees the count at that moment
            // and not the one at Setup.
            writer.OnWrite = [&, &written = writer.Written] {
                // The hook runs before the record is added: at size 4 the fifth write is under
                // way, it is still completed, and the run ends with 5 records. That exact count
                // needs the click to be done before the write goes on.
                if (written.size() == 4) OnGui([&] { Click(wizard.ConvertPage, "btnStop"); });
            };
        };
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(WaitForRun(wizard));
        EXPECT_EQ(Dest().Writers[0]->Written.size(), 5u);
        // "Stopped" once, said by the run where the page shows it and in its log; the windows'
        // titles stay as they were.
        EXPECT_EQ(Memo().count("Stopped"), 1) << FromQ(Memo());
        EXPECT_TRUE(Control(wizard.ConvertPage, "btnClose")->isEnabled());
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Quillmoor");
        EXPECT_EQ(LoggedLines(log), ShownLines());

        // Without this the second run's writer would get the same hook and stop at its fifth
        // record too.
        Dest().Setup = nullptr;
        Click(wizard.ConvertPage, "btnBack");
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{wizard.SummaryPage});
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(WaitForRun(wizard));
        EXPECT_FALSE(Memo().contains("Stopped"));
        // All 50 records, not the 45 left over: the second run neither continues the first nor
        // keeps its stop request.
        EXPECT_TRUE(Memo().contains("Total Convert Records: 50"));
        wizard.ConvertPage->close();  // the window's button asks nothing
    });
    wizard.Execute();
    EXPECT_TRUE(Dialogs->Calls().empty());
}

TEST_F(WizardTest, ClosingTheWindowDuringARunStopsItAndClosesWhenItHasReturned) {
    TConvertWizard& wizard = Build("TxtToTbl");
    const std::string csv = WriteCsv(Dir.Path("emp.csv"), 50);
    Later([&] {
        FillOneToOne(wizard, csv);
        Dest().Setup = [&](TRecordingWriter& writer) {
            writer.OnWrite = [&, &written = writer.Written] {
                // Acts during the third write only, when two records are already stored; that
                // write is completed, which gives the 3 records checked below.
                if (written.size() != 2) return;
                OnGui([&] {
                    wizard.ConvertPage->close();
                    EXPECT_TRUE(wizard.ConvertPage->isVisible());  // until the run has ended
                });
            };
        };
        Click(wizard.SummaryPage, "btnNext");
    });
    // The callback does not wait for the run, so Execute itself must not return before the worker
    // has finished; RunEnded below checks this.
    wizard.Execute();
    EXPECT_TRUE(Visible().empty());
    EXPECT_TRUE(RunEnded(wizard));
    EXPECT_EQ(Dest().Writers[0]->Written.size(), 3u);
    // The pages belong to the wizard and not to Execute, so the text can still be read after
    // closing.
    EXPECT_EQ(Memo().count("Stopped"), 1);
}

TEST_F(WizardTest, ALoadedSessionOpensAtTheSummaryPage) {
    const std::string csv = WriteCsv(Dir.Path("emp.csv"), 2);
    const std::string file = Dir.Path("emp.ldr");
    {
        // Kept in its own block because the second Build destroys this wizard; only the saved file
        // carries the session over.
        TConvertWizard& first = Build("TxtToTbl");
        auto& source = dynamic_cast<TFileSourceOptions&>(*first.Session->SourceSetOptions->ItemSourceOptions);
        source.SetSourceName(csv);
        Dest().Table = "EMP";
        first.Session->MiscOptions->LogFile = Dir.Path("run.log");
        first.Session->SaveToFile(file);
    }
    TConvertWizard& wizard = Build("TxtToTbl");
    // Queued first, because LoadSessionFile blocks until the wizard is closed, just as Execute
    // does.
    Later([&] {
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{wizard.SummaryPage});
        // The source file is read off the window's thread; then the pages show the session.
        ASSERT_TRUE(WaitUntil([&] { return !wizard.SessionLoading(); }));
        EXPECT_EQ(Control<QLineEdit>(wizard.DestPage, "edtTable")->text(), "EMP");
        EXPECT_EQ(Control<TFileNameEdit>(wizard.Pages[0].get(), "edtDataFile")->fileName(), ToQ(csv));
        EXPECT_EQ(Control<TFileNameEdit>(wizard.SummaryPage, "edtLogFile")->fileName(), ToQ(Dir.Path("run.log")));
        EXPECT_TRUE(Control<QPlainTextEdit>(wizard.SummaryPage, "memSummary")->toPlainText().startsWith("From : "));
        // Back leads to the target page although this wizard has not shown it before: the order of
        // the pages counts, not the path taken.
        Click(wizard.SummaryPage, "btnBack");
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{wizard.DestPage});
        Click(wizard.DestPage, "btnCancel");  // unchanged: nothing is asked
    });
    wizard.LoadSessionFile(file);
    EXPECT_TRUE(Visible().empty());
    EXPECT_TRUE(Dialogs->Calls().empty());
}

TEST_F(WizardTest, ASetOfFilesShowsItsFirstFileOnTheConfigPage) {
    const std::string folder = Dir.Path("in");
    std::filesystem::create_directory(folder);
    // b.csv is written first, so finding a.csv on the config page shows that the order follows the
    // names and not the order of creation.
    WriteCsv(folder + "/b.csv", 1);
    WriteCsv(folder + "/a.csv", 1);
    TConvertWizard& wizard = Build("TxtSetToTbl");
    // An unchecked cast, which relies on TxtSetToTbl being built as a TNTo1Wizard.
    auto& set = static_cast<TNTo1Wizard&>(wizard);
    Later([&] {
        Control<TDirectoryEdit>(set.SourceSetPage, "edtDataFolder")->setText(ToQ(folder));
        // Checked before Next is clicked: entering the folder is enough to pass its first file on
        // to the config page.
        EXPECT_EQ(Control<TFileNameEdit>(set.FirstPage, "edtDataFile")->fileName(), ToQ(folder + "/a.csv"));
        Click(set.SourceSetPage, "btnNext");
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{set.FirstPage});
        // One item for each of the two files in the folder.
        EXPECT_EQ(wizard.Session->GetItemCount(), 2u);
        Click(set.FirstPage, "btnNext");
        EXPECT_EQ(Visible(), std::vector<TWizardDlg*>{wizard.DestPage});
        wizard.DestPage->close();
    });
    wizard.Execute();
    // Looks for the event anywhere in the list, since its position among the others does not
    // matter here.
    EXPECT_NE(std::find(Events().begin(), Events().end(), "source item " + folder + "/a.csv"), Events().end());
}

}  // namespace
}  // namespace qm::test
