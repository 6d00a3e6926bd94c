// A session saved from the wizard runs where it is scheduled: the task the scheduled-task wizard
// makes runs it through the task's own script, logged on as the window was.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "LoadWizardFixture.h"
#include "app/ULogonBatchFileCreator.h"
#include "app/ui/TaskWizard.h"
#include "database/UDBLogon.h"
#include "foundation/USystemUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "services/scheduler/UTaskStore.h"
#include "session/USessionManager.h"
#include "session/ui/USessionSaveDlg.h"
#include "session/ui/USessionSaver.h"
#include "tests/services/scheduler/SchedulerFixture.h"
#include "tests/session/ui/WaitForRun.h"
#include "ui_TaskWizard.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// The product's application as the window runs it: the logons are the database objects', and
// the batch-file creator is the product's, which keeps them.
class TLogonTestApp : public TProductTestApp {
    QM_CLASS(TLogonTestApp)
public:
    // The pointer leads into the logon that SourceDBObject holds and is no copy, so it is good
    // only while that object keeps its logon. The target's works the same way.
    TDBLogonOption* GetSourceLogonOption() override { return &SourceDBObject->GetLogon().GetLogonOption(); }
    TDBLogonOption* GetTargetLogonOption() override { return &TargetDBObject->GetLogon().GetLogonOption(); }
    std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption* source,
                                                           TDBLogonOption* target) override {
        return std::make_unique<TLogonBatchFileCreator>(source, target);
    }
};

// Joins the wizard's fixture to a scheduler of its own: a test makes a session file, turns it into
// a task with MakeTask, and mostly runs that task with RunTask against the same target database.
class SavedSessionTaskTest : public TLoadWizardFixture {
protected:
    void SetUp() override {
        TLoadWizardFixture::SetUp();
        // Comes after the base set-up. The save dialogs are static state of the process, so
        // TearDown has to empty them again.
        InstallSessionSaveDialogs();
    }
    void TearDown() override {
        // The hook set by a test captures the fixture. Left in place, it would be called by a
        // later test's wizard after this fixture is gone, so it is cleared before the base takes
        // its own parts down.
        TNewTaskWizard::SetWindowLogon(nullptr);
        TSessionManager::SetSaveDialogs({});
        TLoadWizardFixture::TearDown();
    }
    // The wizard under test gets the application with real logons. The first test needs this, as
    // it looks for a [TargetDB] section in the session it saves.
    std::unique_ptr<TConvertApp> MakeApp() override { return TConvertApp::Create<TLogonTestApp>(); }

    // A one-time task made with the wizard: the program itself with these parameters. What the
    // wizard said on the way is in Dialogs.
    void MakeTask(const std::string& name, const std::string& parameters) {
        // The wizard is never run modally: its buttons are clicked straight away and its result is
        // read at the end. A failed ASSERT leaves only this helper, so a calling test goes on to
        // its own checks.
        TNewTaskWizard wizard(*Tasks.Scheduler);
        wizard.SetProgram(QM_QUILLMOOR_EXE);
        wizard.ui->edtParameters->setText(ToQ(parameters));
        wizard.ui->btnNext->click();
        wizard.ui->edtTaskName->setText(ToQ(name));
        wizard.ui->cbTriggerType->setCurrentIndex(0);
        // Each constant is one above the page before it, so before a click the wizard must stand
        // on page - 1. A page that refuses to go on is caught at the next turn, or by the check
        // after the loop for the last one.
        for (int page :
             {TNewTaskWizard::pgTriggerDetails, TNewTaskWizard::pgAccountInfo, TNewTaskWizard::pgFinish}) {
            ASSERT_EQ(wizard.Page(), page - 1);
            wizard.ui->btnNext->click();
        }
        ASSERT_EQ(wizard.Page(), TNewTaskWizard::pgFinish);
        // On the last page the same button finishes the wizard, which is what makes result()
        // Accepted.
        wizard.ui->btnNext->click();
        ASSERT_EQ(wizard.result(), QDialog::Accepted);
    }
    // Runs the task's script as cron would; its recorded exit code.
    int RunTask(const std::string& name) {
        // The script and the run's state lie side by side in the store folder under the id made
        // from the name. The shell's own status only says that the script worked; the program's
        // exit code is taken from the state file, read once std::system has returned. EXPECT is
        // used since ASSERT cannot stand in a function that returns a value.
        const std::string id = UTaskStore::TaskId(name);
        const std::string script = Tasks.StoreFolder() + "/" + id + ".sh";
        EXPECT_EQ(std::system(("/bin/sh " + USystemUtil::ShellQuote(script)).c_str()), 0);
        const UTaskStore::TRunState state =
            UTaskStore::ReadRunState(Tasks.StoreFolder() + "/" + id + ".state");
        // An exit code means something only for a run that has ended, so this is checked before
        // the code is handed back.
        EXPECT_TRUE(state.Finished);
        return state.ExitCode;
    }
    std::string StoredParameters(const std::string& name) {
        // A second scheduler is made and refreshed, so the answer is what was stored and not what
        // the wizard's scheduler still holds in memory. A missing task or one without actions
        // gives an empty string.
        auto fresh = Tasks.Make();
        fresh->Refresh();
        TTaskItem* task = fresh->OpenTask(name);
        return task && !task->Data().Actions.empty() ? task->Data().Actions[0].Parameters : std::string();
    }

    TSchedulerFixture Tasks;
};

// The same four rows are loaded twice, first by the wizard and then by the task from the saved
// session, which is why the table ends with 4 + 4 = 8.
TEST_F(SavedSessionTaskTest, ASessionSavedWithSaveSessionOkRunsThroughTheTasksScript) {
    const std::string csv = Target.Dir.Write("people.csv", Csv(4));
    const std::string session = Target.Dir.Path("people.ldr");
    const std::string log = Target.Dir.Path("people.log");
    TConvertWizard& wizard = Build("CsvToTable");
    // Queued before Execute, which returns only when the wizard closes; steps written after it
    // would come too late to drive the pages.
    Later([&] {
        ToSummary(wizard, csv);
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(WaitForRun(wizard));
        // The save button opens a modal dialog and waits for it, so the steps that fill it in must
        // be queued before that click.
        Later([&] {
            auto* dialog = qobject_cast<TSessionSaveDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->SessionFileEdit()->setFileName(ToQ(session));
            dialog->findChild<QAbstractButton*>("btnSave")->click();
        });
        Click(wizard.ConvertPage, "btnSaveConfig");
        // Closing asks again, the reloaded file comparing unequal to the run's session.
        Dialogs->Answer(TModalResult::No);
        Click(wizard.ConvertPage, "btnClose");
    });
    wizard.Execute();
    ASSERT_TRUE(fs::exists(session));
    // The window's logon went into the file, which only its owner may read.
    const std::string text = TTempDir::Read(session);
    EXPECT_NE(text.find("[TargetDB]"), std::string::npos) << text;
    EXPECT_NE(text.find("Database=" + Target.Dir.Path("target.db")), std::string::npos) << text;
    // Masks out the owner's bits and wants nothing left: 0600 passes, while 0640 would leave 0040
    // and fail.
    EXPECT_EQ(fs::status(session).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);

    // Drops what the convert wizard said, so that the empty list expected below speaks for the
    // task wizard alone.
    Dialogs->Clear();
    MakeTask("load people", "session=" + session + " logfile=" + log);
    EXPECT_TRUE(Dialogs->Texts().empty());
    // The session file has its own logon, so the parameters are stored just as typed; compare the
    // next test, where a logon is added.
    EXPECT_EQ(StoredParameters("load people"), "session=" + session + " logfile=" + log);
    EXPECT_EQ(RunTask("load people"), 0) << TTempDir::Read(log);
    EXPECT_EQ(Count("PEOPLE"), "8");
    EXPECT_NE(TTempDir::Read(log).find("Total Convert Records: 4"), std::string::npos) << TTempDir::Read(log);
}

// The session is written by hand with a [Load] section only and is not run in the wizard first, so
// the three rows come from the task's run alone.
TEST_F(SavedSessionTaskTest, ASessionWithoutALogonTakesTheWindowsDatabaseFile) {
    const std::string csv = Target.Dir.Write("people.csv", Csv(3));
    const std::string session = Target.Dir.Write(
        "people.ldr",
        "[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=" + csv +
            "\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\nDestTable=PEOPLE\r\nLoadType=0\r\n");
    // Must be set before MakeTask, whose wizard takes the logon from it to complete the
    // parameters. TearDown removes it.
    TNewTaskWizard::SetWindowLogon([this] { return &Target.Object.GetLogon().GetLogonOption(); });
    MakeTask("load people", "session=" + session);
    EXPECT_TRUE(Dialogs->Texts().empty());
    // The database type and file are appended after the typed text, each value in quotes.
    EXPECT_EQ(StoredParameters("load people"),
              "session=" + session + " dbtype=\"Sqlite\" database=\"" + Target.Dir.Path("target.db") + "\"");
    EXPECT_EQ(RunTask("load people"), 0);
    EXPECT_EQ(Count("PEOPLE"), "3");
}

// The logon names a user and a database but has SavePassword=0. The task is made and its stored
// parameters read, but it is not run, as that would need the Oracle server.
TEST_F(SavedSessionTaskTest, AServerLogonWithoutItsPasswordIsSaidBeforeFinish) {
    const std::string session =
        Target.Dir.Write("people.ldr",
                         "[Load]\r\nConvertType=CsvToTable\r\nDestTable=PEOPLE\r\n"
                         "[TargetDB]\r\nDBType=Oracle\r\nUsername=scott\r\nDatabase=orcl\r\n"
                         "SavePassword=0\r\n");
    MakeTask("load people", "session=" + session);
    // The whole list is compared, so the warning must come exactly once. Its scott@orcl is put
    // together from the Username and Database keys of the file.
    EXPECT_EQ(
        Dialogs->Texts(),
        std::vector<std::string>{"The task cannot log on: the session file " + session +
                                 " keeps the logon of scott@orcl without its password. Log on in the window "
                                 "with \"Save Password\" checked, then save the session again (Save Session, "
                                 "OK)."});
    // Said, not refused: the task is there for when the session keeps its password.
    EXPECT_EQ(StoredParameters("load people"), "session=" + session);
}

}  // namespace
}  // namespace qm::test
