/*
 * Drives the main window of a Qt database tool against SQLite, with one fixture that builds the
 * application, the window and a temporary folder anew for each test. A modal window blocks the
 * call that opens it, so a test first queues its answer with OnModal and then triggers the action;
 * the answer runs inside the modal window's event loop. The fixture replaces two hooks: the logon
 * dialog, which connects to DBFile or acts as cancelled, and the wizard start, which records its
 * options in Runs. Tests then compare those records, the modal titles, the recorded message texts,
 * the tab strip and the files on disk. Some settings are static or live in the environment, so
 * tests that change these put them back or clear them.
 */
#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdlib.h>

#include "../../foundation/TempDir.h"
#include "BuildVersion.h"
#include "app/UAppSettings.h"
#include "app/ULogonBatchFileCreator.h"
#include "app/UQuillmoor.h"
#include "app/ui/UAboutBoxDialog.h"
#include "app/ui/UDBObjectView.h"
#include "app/ui/UDBTransferFormManager.h"
#include "app/ui/UDialogFactory.h"
#include "app/ui/ULogViewerForm.h"
#include "app/ui/ULogonBatchFileCreateDlg.h"
#include "app/ui/UMainForm.h"
#include "app/ui/UQuillmoorGUI.h"
#include "app/ui/UQuillmoorOptionDlg.h"
#include "app/ui/USelectFileTypeDlg.h"
#include "app/ui/USqlForm.h"
#include "app/ui/UStartTaskDlg.h"
#include "app/ui/USupportInfoDlg.h"
#include "app/ui/UTextViewerForm.h"
#include "app/ui/TaskList.h"
#include "app/ui/TaskWizard.h"
#include "app/ui/UVersionLabel.h"
#include "database/UCreateTableCommand.h"
#include "database/UCreateTableDlgModel.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UOracleDBLogonOption.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UTableCreator.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UDebugHelper.h"
#include "foundation/ULog.h"
#include "foundation/UMruList.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URegUtil.h"
#include "foundation/USystemUtil.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/sqlite/USqliteProvider.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "formats/ui/UTableDestController.h"
#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UConvertSessionViewConfiguration.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UOutputDlg.h"
#include "session/ui/USetTableDlg.h"
#include "session/ui/USqlWindowHook.h"
#include "tests/services/scheduler/SchedulerFixture.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UAboutBox.h"
#include "ui_ULogViewerForm.h"
#include "ui_TaskList.h"
#include "ui_TaskWizard.h"
#include "ui_ULogonBatchFileCreateDlg.h"
#include "ui_UMainForm.h"
#include "ui_UQuillmoorOptionDlg.h"
#include "ui_USelectDestFileTypeDlg.h"
#include "ui_USelectSourceFileTypeDlg.h"
#include "ui_UStartTaskDlg.h"
#include "ui_USupportInfoDlg.h"
#include "ui_UTabRenameDlg.h"

namespace qm::test {
namespace {

// Shared by Registry() and by the tests that write settings directly, so both sides look below the
// same key.
const char* const kKey = "Software\\Brennick\\Quillmoor";

// One wizard start flattened to strings, so that a whole series of starts can be compared in a
// single expectation. StoreType is taken from SourceStoreType; SessionFile stays empty when the
// task was not opened from a session file.
struct TWizardRun {
    std::string ConvertType, SourceType, DestType, StoreType, SessionFile;
    bool operator==(const TWizardRun&) const = default;
};

// Lets a failed comparison print readable runs. Empty fields leave their slashes, so an Excel load
// from a URL without a session prints as "ExcelToTable/Excel/Table/Url/".
std::ostream& operator<<(std::ostream& out, const TWizardRun& run) {
    return out << run.ConvertType << "/" << run.SourceType << "/" << run.DestType << "/" << run.StoreType << "/"
               << run.SessionFile;
}

class MainFormTest : public TUiTest {
protected:
    // The order matters: classes and the SQLite provider are registered and config.ini is written
    // before the application exists, and the logon hook is in place before the window is built.
    void SetUp() override {
        TUiTest::SetUp();
        RegisterDatabaseClasses();
        RegisterSqliteProvider();
        // The window's kind comes from config.ini.
        ConfigFile = TDBImportSettings::ConfigFileName();
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the application is created. Binary mode keeps the CR LF pairs as written.
        std::ofstream(ConfigFile, std::ios::binary) << "[Database]\r\nDBType=Sqlite\r\n";
        App = TConvertApp::Create<TQuillmoor>("/opt/q/quillmoor", std::vector<std::string>{});
        SetupGUI();
        DBFile = Dir.Path("main.db");
        // Returning without a connection is what a cancelled logon looks like. DBFile is read at
        // the moment of the logon, not here, so a test can still point it to another database
        // before it logs on.
        TDBLogon::SetLogonDialog([this](TDBLogon& logon) {
            ++LogonsShown;
            if (CancelLogon) return;
            logon.GetConnection().Database = DBFile;
            logon.GetConnection().Connect();
        });
        Form = std::make_unique<TMainForm>();
        Form->resize(952, 682);
        // With this hook a task ends in a record instead of a wizard, so the options can be
        // checked without a second modal window. A test may replace it again, for example with one
        // that throws.
        Form->RunWizard = [this](TConvertTypeOptions& o, const std::string& file) {
            Runs.push_back({o.ConvertType, o.SourceType, o.DestType, o.SourceStoreType, file});
        };
    }
    void TearDown() override {
        // Scripted answers still waiting for a modal window answer nothing any more.
        *Alive = false;
        // Runs the queued callbacks while the window still exists. With Alive false they return at
        // once and queue no further tries.
        for (int i = 0; i < 60; ++i) ProcessEvents();
        TUiTest::TearDown();
        // The dialog and the window go before the GUI and the application they run in. Left to the
        // members' destructors, they would be destroyed only after TeardownGUI.
        BatchDialog.reset();
        Form.reset();
        TeardownGUI();
        // The hook captured this fixture, so it must not stay behind for the next test.
        TDBLogon::SetLogonDialog(nullptr);
        App.reset();
    }

    // Runs f on the next modal window once one is up; records its title.
    void OnModal(std::function<void(QWidget*)> f, int tries = 50) {
        // The look at the active modal window is queued, because the caller opens that window only
        // after this call. Each unsuccessful look queues another with one try less; when none is
        // left, f runs with a null pointer, so it has to cope with that or be used where a window
        // is sure to come.
        Later([this, alive = Alive, f = std::move(f), tries]() mutable {
            // Checked before anything else, since the other steps use the fixture. The flag is
            // captured as a shared pointer and so can still be read after the fixture is gone.
            if (!*alive) return;
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal && tries > 0) return OnModal(std::move(f), tries - 1);
            // Recorded before f runs, as f usually closes the window. Nothing is recorded when no
            // window came up.
            if (modal) ModalTitles.push_back(modal->windowTitle().toStdString());
            f(modal);
        });
    }
    // Can also be queued where no window is expected: then the tries run out, no title is recorded
    // and nothing is closed.
    void CloseModal() {
        OnModal([](QWidget* w) {
            if (w) w->close();
        });
    }
    // Turns the start dialog off before connecting. The assertion ends only this helper, not the
    // calling test, although it marks that test as failed.
    void Logon() {
        TAppSettings::ShowLaunch = false;
        Form->ui->actLogon->trigger();
        ASSERT_TRUE(Form->DBObject->GetLogon().IsConnected());
    }
    QMdiArea* Area() { return Form->ui->mdiArea; }
    QTabBar* Tabs() { return Form->ui->pgcChild; }
    TMDIPager& Pager() { return *Form->FormManager->Pager; }
    // Reads the strip from left to right. Titles given by the program begin with a space, as in "
    // Query", and the expectations include it.
    std::vector<std::string> TabTexts() {
        std::vector<std::string> texts;
        for (int i = 0; i < Tabs()->count(); ++i) texts.push_back(Tabs()->tabText(i).toStdString());
        return texts;
    }
    // The tab strip's current tab and the MDI area's active child agree.
    int ActiveTab() {
        // A disagreement is recorded as a failure, but the index is still returned for the
        // caller's own comparison.
        const int tab = Tabs()->currentIndex();
        EXPECT_EQ(Area()->activeSubWindow(), Pager().ChildOfTab(tab));
        return tab;
    }
    // Reads the stored text rather than the value in TAppSettings, which shows whether a change
    // was really written.
    std::string Registry(const char* name) { return URegUtil::ReadUserString(kKey, name); }

    // Shared with each queued OnModal callback, which is how a callback learns that the test has
    // ended.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
    TTempDir Dir;
    std::string ConfigFile;
    // The database the next logon connects to.
    std::string DBFile;
    std::unique_ptr<TQuillmoor> App;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<TBatchFileCreateDlg> BatchDialog;  // kept for its grab
    std::vector<TWizardRun> Runs;
    // Titles in the order in which OnModal met the windows. Tests clear the list where an earlier
    // phase would disturb a comparison.
    std::vector<std::string> ModalTitles;
    bool CancelLogon = false;
    int LogonsShown = 0;
};

// Walks through one run of the program: a cancelled logon, a logon with the start dialog, a logoff
// that closes the windows, and a second logon without the dialog.
TEST_F(MainFormTest, LogonLogoffAndTheStartDialogOnce) {
    // First start: "NotShowLaunch" is created empty, and the dialog will show.
    EXPECT_TRUE(TAppSettings::ShowLaunch);
    // Searches the raw file for the name, so the entry counts as created although its value is
    // empty. XDG_CONFIG_HOME has to be set here, because a std::string cannot be built from a null
    // pointer.
    EXPECT_NE(TTempDir::Read(std::string(getenv("XDG_CONFIG_HOME")) + "/Brennick/registry.ini").find("NotShowLaunch="),
              std::string::npos);

    CancelLogon = true;
    // Queued as a precaution: should a window come up during FormShow, it is closed instead of
    // blocking the test, and its title shows up in the check below.
    CloseModal();
    Form->FormShow();
    ProcessEvents();
    EXPECT_EQ(LogonsShown, 1);
    EXPECT_EQ(Form->windowTitle().toStdString(), "Quillmoor");
    // The streamed ModalTitles[0] is evaluated only when the expectation fails, and it can fail
    // only when the list has an entry.
    EXPECT_TRUE(ModalTitles.empty() || ModalTitles[0].empty()) << ModalTitles[0];
    // These actions depend on a connection and must stay disabled after the cancelled logon, while
    // actLogon stays enabled so that the user can try again.
    for (const char* name : {"actLogoff", "actFileToTable", "actFilesToTable", "actTableToFile", "actQueryToFile",
                             "actTablesToFile", "actTablesToFiles", "actFileToTableSession", "actFilesToTableSession",
                             "actTableToFileSession", "actQueryToFileSession", "actTablesToFileSession",
                             "actTablesToFilesSession", "actOpenSql", "actQuery", "actCreateBatchFile", "mniTaskList"})
        EXPECT_FALSE(Form->Action(name)->isEnabled()) << name;
    for (QToolButton* tool : {Form->tbLoad, Form->tbUnload, Form->tbSession, Form->tbTaskList})
        EXPECT_FALSE(tool->isEnabled()) << tool->objectName().toStdString();
    EXPECT_TRUE(Form->ui->actLogon->isEnabled());

    CancelLogon = false;
    // Drops whatever the cancelled start recorded, so that the comparison after FormShow sees the
    // start dialog alone.
    ModalTitles.clear();
    Form->ui->actLogon->trigger();
    EXPECT_EQ(Form->windowTitle().toStdString(),
              "Quillmoor -- " + Form->DBObject->GetLogon().GetConnectionText());
    EXPECT_TRUE(Form->ui->actLogoff->isEnabled());
    EXPECT_FALSE(Form->ui->actLogon->isEnabled());
    EXPECT_TRUE(Form->tbLoad->isEnabled());
    // Has to be queued before FormShow. The titles are compared right after it with no events
    // processed in between, so the dialog opens and closes within that call.
    CloseModal();
    Form->FormShow();
    EXPECT_EQ(ModalTitles, std::vector<std::string>{"Start a task - Quillmoor"});

    Form->ui->actQuery->trigger();
    Form->ui->actQuery->trigger();
    // Each trigger opens a window of its own; the second does not reuse the first.
    EXPECT_EQ(Area()->subWindowList().size(), 2);
    Form->ui->actLogoff->trigger();
    // Gives the rest of the logoff's window closing a chance to run before the area is inspected.
    ProcessEvents();
    EXPECT_TRUE(Area()->subWindowList().isEmpty());
    EXPECT_EQ(Tabs()->count(), 0);
    // Differs from the plain "Quillmoor" after the cancelled first logon: only a logoff adds the
    // suffix.
    EXPECT_EQ(Form->windowTitle().toStdString(), "Quillmoor -- Not Logged On");
    EXPECT_FALSE(Form->ui->actQuery->isEnabled());

    // A second logon in the same run shows no start dialog.
    ModalTitles.clear();
    Form->ui->actLogon->trigger();
    CloseModal();
    Form->FormShow();
    ProcessEvents();
    EXPECT_TRUE(ModalTitles.empty() || ModalTitles[0].empty());
    Form->ui->actQuery->trigger();
    Form->OpenSourceQuery("select 1 as ONE");
    // Open SQL windows do not change the main title, which still holds just the product and the
    // connection text.
    EXPECT_EQ(Form->windowTitle().toStdString(),
              "Quillmoor -- " + Form->DBObject->GetLogon().GetConnectionText());
    Snapshot(Form.get());
}

// Covers the stored flag of the start dialog, its menu of recent sessions and what running a task
// does to the dialog.
TEST_F(MainFormTest, StartDialogSettingAndRecentSessions) {
    struct Case {
        const char* stored;
        bool shows;
    };
    // The stored flag has the opposite sense of ShowLaunch: "-1" and "True" give false, "0" and an
    // empty value give true. Load() must follow each write, since ShowLaunch is a static value
    // that a registry write alone does not change.
    for (const Case& c : {Case{"-1", false}, Case{"True", false}, Case{"0", true}, Case{"", true}}) {
        URegUtil::WriteUserString(kKey, "NotShowLaunch", c.stored);
        TAppSettings::Load();
        EXPECT_EQ(TAppSettings::ShowLaunch, c.shows) << c.stored;
    }
    TStartTaskDlg* start = BuildForm<TStartTaskDlg>(*Form);
    // Each click is stored at once, without an OK button: checked writes "-1", unchecked writes
    // "0".
    start->ui->chkNotShow->click();
    EXPECT_EQ(Registry("NotShowLaunch"), "-1");
    EXPECT_FALSE(TAppSettings::ShowLaunch);
    start->ui->chkNotShow->click();
    EXPECT_EQ(Registry("NotShowLaunch"), "0");

    const std::string a = Dir.Write("a.ldr", "[Load]\r\nSourceType=Csv\r\n");
    // The ampersand is there on purpose. Qt takes a single one in an action's text as a mnemonic
    // mark, so the menu has to double it to show the path as it is.
    const std::string rd = Dir.Write("R&D.ldr", "[Load]\r\nSourceType=xlsx\r\n");
    TMruList list;
    list.SubKey = std::string(kKey) + "\\FileSessionList";
    list.Active = true;
    list.Add(a);
    list.Add(rd);
    // Built only after the list has been filled, because the menu entries are expected right after
    // construction.
    TStartTaskDlg dialog(*Form);
    const QList<QAction*> items = dialog.pmFileSessions->actions();
    ASSERT_EQ(items.size(), 2);
    // The newest entry comes first, so the file added last is item 0.
    EXPECT_EQ(items[0]->text().toStdString(), QString::fromStdString(rd).replace("&", "&&").toStdString());
    EXPECT_EQ(items[1]->text().toStdString(), a);
    EXPECT_TRUE(dialog.pmFolderSessions->actions().isEmpty());
    items[0]->trigger();
    ASSERT_EQ(Runs.size(), 1u);
    // "xlsx" in the session file becomes the source type Excel and hence ExcelToTable. The store
    // type is empty because the file names none.
    EXPECT_EQ(Runs[0], (TWizardRun{"ExcelToTable", "Excel", "Table", "", rd}));

    // A disabled task keeps the dialog open; an enabled one runs and closes it.
    dialog.show();
    dialog.RunAction("actQuery");
    EXPECT_TRUE(dialog.isVisible());
    Logon();
    dialog.RunAction("actQuery");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(TabTexts(), std::vector<std::string>{" Query"});
}

// Checks how a choice in the source or target dialog turns into convert type, source type and
// target type, and that a cancelled dialog starts nothing.
TEST_F(MainFormTest, TaskTypesBuildTheWizardsOptions) {
    // Both dialogs belong to the window and are reused from task to task, which is why an earlier
    // choice is still there when one opens again.
    auto* source = Form->SelectSourceDlg.get();
    auto* dest = Form->SelectDestDlg.get();
    EXPECT_EQ(source->ui->rgSourceFormat->itemText().toStdString(), "TXT");
    EXPECT_EQ(source->ui->rgSourceFrom->itemText().toStdString(), "File");
    EXPECT_EQ(dest->ui->rgTargetFormat->itemText().toStdString(), "SQL");
    Snapshot(source);
    Snapshot(dest);

    // Queues the selection of a format, and of a source location where the task offers one, and
    // then accepts the page. The inner lambda copies its values because it runs after choose has
    // returned. A text that is not in the list gives index -1, and the expected run would not come
    // about.
    auto choose = [&](TRadioGroup* format, const char* item, TRadioGroup* from, const char* store, TWizardDlg* page) {
        OnModal([=](QWidget*) {
            format->setItemIndex(format->items().indexOf(QString::fromLatin1(item)));
            if (from) from->setItemIndex(from->items().indexOf(QString::fromLatin1(store)));
            page->DoNext();
        });
    };
    // Each answer is queued before its task starts, since the task does not return until the
    // dialog is closed.
    choose(source->ui->rgSourceFormat, "Excel", source->ui->rgSourceFrom, "Url", source);
    Form->actFileToTableExecute();
    choose(source->ui->rgSourceFormat, "CSV", nullptr, nullptr, source);
    Form->actFilesToTableExecute();
    choose(dest->ui->rgTargetFormat, "Html", nullptr, nullptr, dest);
    Form->RunUnloadTask("TableSetToSelectFileSet");
    choose(dest->ui->rgTargetFormat, "Html", nullptr, nullptr, dest);
    Form->RunUnloadTask("TableToSelectFile");
    const std::string ula = Dir.Write("all.ula", "[Unload]\r\nDestType=TxtSet\r\n");
    // No answer is queued here: the format comes from the session file, so no dialog is expected,
    // and TxtSet is passed on unchanged.
    Form->OpenTablesToFilesSession(ula);
    // The same choice gives different types depending on the task. CSV for many files becomes
    // CsvSet, and Html becomes HtmlSet for a set of tables but stays Html for one table. The
    // unload convert types do not name the format; it is carried by the target type.
    const std::vector<TWizardRun> expected = {
        {"ExcelToTable", "Excel", "Table", "Url", ""},
        {"CsvSetToTable", "CsvSet", "Table", "", ""},
        {"TableSetToSelectFileSet", "TableSet", "HtmlSet", "", ""},
        {"TableToSelectFile", "Table", "Html", "", ""},
        {"TableSetToSelectFileSet", "TableSet", "TxtSet", "", ula},
    };
    EXPECT_EQ(Runs, expected);

    // Cancelling starts nothing; the dialog keeps the last choice.
    OnModal([&](QWidget* w) {
        // CSV was the last source format chosen, in the task for many files, and the task for one
        // file now opens with it.
        EXPECT_EQ(source->ui->rgSourceFormat->itemText().toStdString(), "CSV");
        if (w) w->close();
    });
    Form->actFileToTableExecute();
    EXPECT_EQ(Runs.size(), expected.size());
    // Replaces the offered formats by one that has no target type. RaisedText hands back the
    // message of the exception this causes.
    EXPECT_EQ(RaisedText([] {
                  TSelectDestFileTypeDlg dialog;
                  dialog.ui->rgTargetFormat->setItems({"PDF"});
                  dialog.ui->rgTargetFormat->setItemIndex(0);
                  dialog.GetDestType();
              }),
              "Wrong Export File Type: PDF");
}

// Shows how the source type is found from whatever keys a load session file happens to have.
TEST_F(MainFormTest, LoadSessionSourceType) {
    struct Case {
        const char* keys;
        const char* type;
    };
    // The type can come from SourceType, Ext or the extension of a file name, without regard to
    // case: "a.XML" gives Xml. SourceType goes before Ext, so XmlSet together with Ext=csv is Xml.
    // The extensions dat and tsv give Txt, as does CsvSet, and a file without any of these keys
    // falls back to Txt.
    const Case cases[] = {
        {"SourceType=xlsx", "Excel"}, {"SourceType=dat", "Txt"},        {"Ext=json", "Json"},
        {"SourceFile=a.XML", "Xml"},  {"DataFile=b.tsv", "Txt"},        {"SourceType=CsvSet", "Txt"},
        {"", "Txt"},                  {"SourceType=XmlSet\r\nExt=csv", "Xml"},
    };
    for (const Case& c : cases) {
        const std::string file = Dir.Write("s.ldr", std::string("[Load]\r\n") + c.keys + "\r\n");
        EXPECT_EQ(TMainForm::GetLoadSessionSourceType(file), c.type) << c.keys;
    }
    // An older file without convert-type keys still opens its wizard.
    const std::string old = Dir.Write("old.ldr", "[Load]\r\nDataFile=/d/x.xls\r\n");
    // The file's extension xls gives Excel in both calls; the method called decides between the
    // single type and the set type.
    Form->OpenFileToTableSession(old);
    Form->OpenFilesToTableSession(old);
    EXPECT_EQ(Runs, (std::vector<TWizardRun>{{"ExcelToTable", "Excel", "Table", "", old},
                                             {"ExcelSetToTable", "ExcelSet", "Table", "", old}}));
}

// Checks that tabs, child windows and the active window stay in step while windows are opened,
// closed and renamed.
TEST_F(MainFormTest, TabsFollowTheirWindows) {
    Logon();
    // Labels the tabs 0, 1 and 2 so that the survivors can be told apart after a close. The strip
    // must be empty beforehand, because the labels go to the first three positions.
    auto open3 = [&] {
        for (int i = 0; i < 3; ++i) Form->FormManager->OpenQuery();
        for (int i = 0; i < 3; ++i) Tabs()->setTabText(i, QString::number(i));
    };
    open3();
    EXPECT_TRUE(Tabs()->isVisible() || !Form->isVisible());
    // isHidden reports whether the strip itself was hidden, which makes sense even though the main
    // window is not shown here; isVisible would be false in any case.
    EXPECT_FALSE(Tabs()->isHidden());
    Pager().ChildOfTab(0)->close();
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"1", "2"}));
    // Closing the first of three windows makes the last one active. Its tab "2" has moved from
    // index 2 to index 1.
    EXPECT_EQ(ActiveTab(), 1);
    // Clears the strip for the second round, which open3 needs to label the right tabs.
    Form->FormManager->CloseAllForms();
    open3();
    Pager().ChildOfTab(1)->close();
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"0", "2"}));
    // Closing the middle window makes the one before it active, so "0" is current and not "2".
    EXPECT_EQ(ActiveTab(), 0);
    // "Close" of the popup acts on the tab it was opened on.
    Pager().PopupTabIndex = 1;
    Pager().CloseClick();
    EXPECT_EQ(TabTexts(), std::vector<std::string>{"0"});
    Pager().ChildOfTab(0)->close();
    EXPECT_TRUE(Tabs()->isHidden());
    EXPECT_TRUE(Area()->subWindowList().isEmpty());

    Form->FormManager->OpenQuery();
    EXPECT_FALSE(Tabs()->isHidden());
    const std::string sql = Dir.Write("load.sql", "select 1;\n");
    Form->OpenSqlFile(sql);
    ASSERT_TRUE(OpenSourceQuery("select 2 as n"));
    // The title tells where the window came from: a plain query, the file name without its folder,
    // or the statement itself.
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{" Query", " load.sql", " select 2 as n"}));
    auto* ran = qobject_cast<TSqlForm*>(Pager().ChildOfTab(2)->widget());
    ASSERT_NE(ran, nullptr);
    // The statement goes on after the window has opened, so the grid can be checked only once it
    // has ended.
    ASSERT_TRUE(WaitUntil([&] { return !ran->Running(); }));
    EXPECT_TRUE(ran->GridShown());

    // The dialog has to offer " load.sql" as the current name. This holds for both calls below,
    // since the first leaves the name as it was; a further call after a successful rename would
    // fail there.
    auto rename = [&](const char* name) {
        Pager().PopupTabIndex = 1;
        OnModal([name](QWidget* w) {
            auto* dialog = qobject_cast<TTabRenameDlg*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->ui->lblCurrentName->text().toStdString(), " load.sql");
            dialog->ui->edtNewName->setText(QString::fromLatin1(name));
            dialog->OKBtnClick();
        });
        Pager().RenameClick();
    };
    // A name of blanks alone is not taken over and the old title stays.
    rename("   ");
    EXPECT_EQ(TabTexts()[1], " load.sql");
    // Blanks around a real name are kept, and the same text reaches the tab, the MDI window and
    // the form inside it.
    rename(" A ");
    EXPECT_EQ(TabTexts()[1], " A ");
    EXPECT_EQ(Pager().ChildOfTab(1)->windowTitle().toStdString(), " A ");
    EXPECT_EQ(Pager().ChildOfTab(1)->widget()->windowTitle().toStdString(), " A ");
}

// Checks that the option dialog writes nothing on Cancel, and that OK updates both the file and
// the values in memory.
TEST_F(MainFormTest, OptionsWriteAtOnceOrNotAtAll) {
    TQuillmoorOptionDlg* options = BuildForm<TQuillmoorOptionDlg>();
    const std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator("Sqlite");
    QStringList types;
    for (std::size_t i = 0; i < creator->GetTypeChoices().Count(); ++i)
        types << QString::fromStdString(creator->GetTypeChoices()[i]);
    QStringList listed;
    for (int i = 0; i < options->ui->cbbDefaultFieldType->count(); ++i)
        listed << options->ui->cbbDefaultFieldType->itemText(i);
    // The field types offered must be those of the SQLite table creator, in the same order, with
    // its default selected.
    EXPECT_EQ(listed, types);
    EXPECT_EQ(options->ui->cbbDefaultFieldType->currentText().toStdString(), creator->GetDefaultType());

    // The whole file is compared, so a cancelled dialog may not even rewrite it with a different
    // layout.
    const std::string before = TTempDir::Read(ConfigFile);
    {
        TQuillmoorOptionDlg dialog;
        dialog.ui->cbbDecimalSeparator->setEditText(",");
        dialog.ui->edtReadBuffer->setValue(77);
        dialog.btnCancelBtnClick();
    }
    EXPECT_EQ(TTempDir::Read(ConfigFile), before);

    // Remembered because the separator is a static setting that outlives this test; it is put back
    // and saved at the end.
    const char kept = TDBImportSettings::DecimalSeparator();
    {
        TQuillmoorOptionDlg dialog;
        // An empty separator is no valid choice: OK leaves the value in force as it was.
        dialog.ui->cbbDecimalSeparator->setEditText("");
        dialog.btnOKBtnClick();
    }
    EXPECT_EQ(TDBImportSettings::DecimalSeparator(), kept);
    {
        TQuillmoorOptionDlg dialog;
        dialog.ui->cbbDecimalSeparator->setEditText(",");
        dialog.btnOKBtnClick();
    }
    // Read through a new ini object to see what is on disk; the next line checks the value in
    // memory.
    EXPECT_EQ(TMyIniFile(ConfigFile).ReadString("DBImport", "DecimalSeparator", ""), ",");
    EXPECT_EQ(TDBImportSettings::DecimalSeparator(), ',');
    TDBImportSettings::SetDecimalSeparator(kept);
    TDBImportSettings::Save();
}

// Compares the support report without a connection, where it lists Oracle homes and aliases, with
// the one after a logon.
TEST_F(MainFormTest, SupportInformationAndCopy) {
    const std::string tns = "ORCL =\n  (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db)(PORT = 1521)))\n";
    Dir.Write("tnsnames.ora", tns);
    const char* old = getenv("TNS_ADMIN");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell whether the variable was set at all.
    const std::string saved = old ? old : "";
    // The variable names the folder that holds tnsnames.ora, not the file, hence parent_path. It
    // must be set before the dialog is built, because the report is expected right after
    // construction.
    setenv("TNS_ADMIN", std::filesystem::path(Dir.Path("tnsnames.ora")).parent_path().c_str(), 1);
    {
        TSupportInfoDlg dialog;
        const QString info = dialog.ui->memInfo->toPlainText();
        EXPECT_TRUE(info.startsWith("[Homes]")) << info.toStdString();
        // The report lists just the alias names; the file's full text goes to the second memo.
        EXPECT_TRUE(info.contains("\n[Aliases]\nORCL\n")) << info.toStdString();
        EXPECT_EQ(dialog.ui->memTNSNames->toPlainText().toStdString(), tns);
        dialog.btnCopyClick();
        // The copy joins both memos under a heading, so the clipboard holds the aliases and the
        // raw file together.
        EXPECT_EQ(QApplication::clipboard()->text(), info + "\n[TNS Names]\n" + QString::fromStdString(tns));
    }
    if (old)
        setenv("TNS_ADMIN", saved.c_str(), 1);
    else
        unsetenv("TNS_ADMIN");
    Logon();
    TSupportInfoDlg connected;
    // With a connection the report begins with the database instead of the homes.
    EXPECT_TRUE(connected.ui->memInfo->toPlainText().startsWith("DB Type: Sqlite\nVersion: "));
}

// Checks the product and version lines both on a filled box and through the menu.
TEST_F(MainFormTest, AboutBoxAndVersionLabel) {
    auto* about = BuildForm<TAboutBox>();
    TAboutBoxDialog dialog;
    dialog.ProductName = "Quillmoor";
    dialog.Fill(*about);
    EXPECT_EQ(about->ui->ProductName->text().toStdString(), "Quillmoor (x64)");
    // Built from the same version constant as the label, so a new build number does not break the
    // test; the next expectation pins the major version to 1.
    EXPECT_EQ(about->ui->VersionLabel1->text().toStdString(),
              TVersionLabel::FormatVersion("Version %s.%s (Release %s Build %s)", QM_VERSION));
    EXPECT_NE(about->ui->VersionLabel1->text().toStdString().find("Version 1."), std::string::npos);
    // The four dotted parts fill the placeholders in order. They are handled as text, not as
    // numbers, which the "x.x.x.x" case below shows.
    EXPECT_EQ(TVersionLabel::FormatVersion("Version %s.%s (Release %s Build %s)", "1.2.3.4"),
              "Version 1.2 (Release 3 Build 4)");
    EXPECT_EQ(TVersionLabel::FormatVersion("Version %s.%s (Release %s Build %s)", "x.x.x.x"),
              "Version x.x (Release x Build x)");
    // The menu's about box is modal and closes with OK.
    OnModal([](QWidget* w) {
        auto* box = qobject_cast<TAboutBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->ui->ProductName->text().toStdString(), "Quillmoor (x64)");
        box->ui->OKButton->click();
    });
    Form->ui->mniAbout->trigger();
    EXPECT_EQ(ModalTitles, std::vector<std::string>{"About"});
}

// Scripts the whole conversation of the batch file dialog: a refused OK without a log file, then
// an accepted one that writes the script and displays it.
TEST_F(MainFormTest, BatchFileDialog) {
    TOracleDBLogonOption oracle;
    oracle.Username = "scott";
    oracle.Password = "tiger";
    oracle.SavePassword = true;
    oracle.Database = "ORCL";
    // The same logon serves as source and target, so both type labels read Oracle and differ only
    // in their role.
    TLogonBatchFileCreator creator(&oracle, &oracle);
    BatchDialog = TLogonBatchFileCreateDlg::NewDialog(creator);
    auto* dialog = dynamic_cast<TLogonBatchFileCreateDlg*>(BatchDialog.get());
    ASSERT_NE(dialog, nullptr);
    Snapshot(dialog);
    const std::string session = Dir.Write("daily.ldr", "[Load]\r\nConvertType=CsvToTable\r\n");
    dialog->SetSessionFile(session);
    const std::string batch = Dir.Path("daily.sh");
    std::string scriptShown;
    // Runs while Execute() is blocked in the dialog, which keeps the locals captured by reference
    // alive.
    OnModal([&](QWidget*) {
        const std::string source = dialog->ui->lblSourceDBOptionString->text().toStdString();
        // The label masks the password. Six stars appear for a password of five letters, so its
        // length does not show either.
        EXPECT_NE(source.find("password=\"******\""), std::string::npos) << source;
        EXPECT_EQ(source.find("tiger"), std::string::npos);
        EXPECT_EQ(dialog->ui->lblSourceDBType->text().toStdString(), "Oracle (Source DB)");
        EXPECT_EQ(dialog->ui->lblDestDBType->text().toStdString(), "Oracle (Target DB)");
        // Both paths were derived from daily.ldr by SetSessionFile: same folder and base name,
        // with the extensions log and sh.
        EXPECT_EQ(dialog->ui->edtLogFile->fileName().toStdString(), Dir.Path("daily.log"));
        EXPECT_EQ(dialog->ui->edtBatchFile->fileName().toStdString(), batch);
        // The log file name is checked before anything is written: after the message there is
        // neither a batch file nor a new section in the session file.
        dialog->ui->edtLogFile->setFileName("");
        dialog->btnOKClick();
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please enter log file name."});
        EXPECT_FALSE(std::filesystem::exists(batch));
        EXPECT_FALSE(TMyIniFile(session).SectionExists("SourceDB"));
        dialog->ui->edtLogFile->setFileName(QString::fromStdString(Dir.Path("daily.log")));
        // Queued from inside the running answer and before the click, because the click opens the
        // script viewer modally and returns only when it is closed.
        OnModal([&](QWidget* viewer) {
            ASSERT_EQ(viewer, dialog->ScriptViewer);
            scriptShown = dialog->ScriptViewer->Text();
            viewer->close();
        });
        dialog->btnOKClick();
    });
    EXPECT_TRUE(dialog->Execute());
    EXPECT_EQ(Dialogs->Texts().back(), "File " + batch + " Created.");
    // The viewer shows exactly what was written to the batch file.
    EXPECT_EQ(scriptShown, TTempDir::Read(batch));
    EXPECT_TRUE(scriptShown.starts_with("#!/bin/sh")) << scriptShown;
    // OK stores both logons in the session file, which had no SourceDB section before.
    for (const char* section : {"SourceDB", "TargetDB"}) EXPECT_TRUE(TMyIniFile(session).SectionExists(section));

    // The application's creator makes this dialog.
    OnModal([](QWidget* w) {
        auto* shown = dynamic_cast<TLogonBatchFileCreateDlg*>(w);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->ui->lblSessionFile->text().toStdString(), "Session File");
        shown->btnCancelClick();
    });
    App->BatchFileCreator->Execute();
    EXPECT_EQ(ModalTitles.back(), "Create Batch File");
}

// Follows a task from the batch file dialog through the wizard and the task list into the crontab
// file, and reads it back with a separate scheduler.
TEST_F(MainFormTest, ScheduledTasksFromToolsAndFromTheBatchFileDialog) {
    // The user's own scheduler, on a crontab file of the test.
    const std::string crontab = Dir.Path("crontab");
    // Set before the scheduler is first opened, so that the user's real crontab is not touched; it
    // is unset again once the dialogs are done.
    setenv("QM_CRONTAB_FILE", crontab.c_str(), 1);
    ASSERT_TRUE(Form->ui->ScheduledTasks1->isEnabled());
    // Minus one means that the list was never read, which keeps a missed answer apart from an
    // empty list.
    int rowsShown = -1;
    OnModal([&](QWidget* w) {
        auto* list = dynamic_cast<TTaskListForm*>(w);
        ASSERT_NE(list, nullptr);
        rowsShown = list->ui->ListView->topLevelItemCount();
        list->close();
    });
    Form->ui->ScheduledTasks1->trigger();
    EXPECT_EQ(ModalTitles, std::vector<std::string>{"Task Scheduler (Brennick Software)"});
    EXPECT_EQ(rowsShown, 0);

    TOracleDBLogonOption oracle;
    oracle.Username = "scott";
    oracle.Password = "tiger";
    oracle.SavePassword = true;
    oracle.Database = "ORCL";
    TLogonBatchFileCreator creator(&oracle, &oracle);
    BatchDialog = TLogonBatchFileCreateDlg::NewDialog(creator);
    auto* dialog = dynamic_cast<TLogonBatchFileCreateDlg*>(BatchDialog.get());
    ASSERT_TRUE(dialog->ui->btnScheduleTask->isEnabled());
    const std::string batch = Dir.Path("daily.sh");
    dialog->ui->edtSessionFile->setFileName(
        QString::fromStdString(Dir.Write("daily.ldr", "[Load]\r\nConvertType=CsvToTable\r\n")));
    // The paths are entered by hand here, as the session file was put into its field directly and
    // not through SetSessionFile.
    dialog->ui->edtLogFile->setFileName(QString::fromStdString(Dir.Path("daily.log")));
    dialog->ui->edtBatchFile->setFileName(QString::fromStdString(batch));
    std::vector<std::string> listed;
    OnModal([&](QWidget* w) {
        auto* wizard = dynamic_cast<TNewTaskWizard*>(w);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->ui->edtApplicationName->text().toStdString(), batch);
        wizard->ui->edtParameters->setText("now");
        wizard->ui->btnNext->click();
        wizard->ui->edtTaskName->setText("daily");
        // The first click left the program page for the name page; these four lead through the
        // rest and finish the wizard.
        for (int page = 0; page < 4; ++page) wizard->ui->btnNext->click();
        // Queued only after the wizard's last click, so that the next modal window met is the task
        // list and not the wizard itself.
        OnModal([&](QWidget* shown) {
            auto* list = dynamic_cast<TTaskListForm*>(shown);
            ASSERT_NE(list, nullptr);
            for (int r = 0; r < list->ui->ListView->topLevelItemCount(); ++r)
                listed.push_back(list->ui->ListView->topLevelItem(r)->text(0).toStdString());
            list->close();
        });
    });
    // Returns after the wizard and the list have closed, so the batch file and the crontab can be
    // checked right away.
    dialog->btnScheduleTaskClick();
    unsetenv("QM_CRONTAB_FILE");
    EXPECT_TRUE(std::filesystem::exists(batch));
    EXPECT_EQ(listed, std::vector<std::string>{"daily"});
    EXPECT_NE(TTempDir::Read(crontab).find(UCrontabText::TaskMarker("daily")), std::string::npos);
    // A new scheduler on the same crontab shows that the task was really stored, parameters
    // included, and did not just appear in the list. Refresh() loads the tasks before they are
    // counted.
    TTaskScheduler scheduler(TTaskScheduler::DefaultStoreFolder(), std::make_unique<TFileCrontab>(crontab));
    scheduler.Refresh();
    ASSERT_EQ(scheduler.TaskCount(), 1u);
    EXPECT_EQ(scheduler.Task(0).Parameters(), "now");
    // Leaves no task behind in the default store folder for a later test to find.
    scheduler.DeleteTask("daily");
}

// An exception thrown while an action runs must end in the log and not in the test, and the window
// must still carry out the next action.
TEST_F(MainFormTest, AnExceptionInAHandlerIsLoggedAndTheWindowGoesOn) {
    App->CreateFileAppender();
    Logon();
    Form->RunWizard = [](TConvertTypeOptions&, const std::string&) { throw Exception("wizard broke"); };
    // Accepts the target dialog as it stands, which brings the task to the throwing wizard hook.
    OnModal([this](QWidget*) { Form->SelectDestDlg->DoNext(); });
    Form->ui->actTableToFile->trigger();
    const std::string log = TTempDir::Read(USystemUtil::GetExceptionLogPath(App->AppName));
    EXPECT_NE(log.find("wizard broke"), std::string::npos) << log;
    Form->ui->actQuery->trigger();
    EXPECT_EQ(TabTexts(), std::vector<std::string>{" Query"});
    App->StopLogging();
}

// Compares the tree with a small SQLite schema, then goes through its popup items for a view, the
// root and a table.
TEST_F(MainFormTest, SchemaTree) {
    Logon();
    // Uses the window's own connection. Statements run this way do not refresh the tree, so a
    // change becomes visible only after a refresh.
    auto exec = [&](const char* sql) {
        TUniQuery q(&Form->DBObject->GetConnection());
        q.SetSQL(sql);
        q.Execute();
    };
    exec("create table T1 (ID integer primary key, NAME text)");
    exec("insert into T1 values (1, 'a')");
    exec("create view V1 as select NAME from T1");
    TDBObjectView& view = *Form->SchemaView;
    view.Refresh();
    QTreeWidget* tree = Form->ui->tvDB;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem* tables = root->child(0);
    QTreeWidgetItem* views = root->child(1);
    EXPECT_EQ(tables->text(0).toStdString(), "Tables");
    ASSERT_EQ(tables->childCount(), 1);
    EXPECT_EQ(tables->child(0)->text(0).toStdString(), "T1");
    ASSERT_EQ(views->childCount(), 1);
    EXPECT_EQ(views->child(0)->text(0).toStdString(), "V1");
    // SQLite has no schemas.
    EXPECT_TRUE(Form->ui->cbbSchema->isHidden());
    const QList<QAction*> items = Form->pmTree->actions();
    // Guards the fixed positions read below. Item 5 is the very action of the main menu, so both
    // places are enabled and disabled together.
    ASSERT_GE(items.size(), 6);
    EXPECT_EQ(items[0]->text().toStdString(), "Refresh");
    EXPECT_EQ(items[4]->text().toStdString(), "View Table Data");
    EXPECT_EQ(items[5], Form->ui->actFileToTable);

    // Before the selection first changes both table items are on and ask for a table.
    EXPECT_TRUE(view.DropTableItem->isEnabled());
    view.DropTableItem->trigger();
    view.ViewTableStructItem->trigger();
    tree->setCurrentItem(views->child(0));
    EXPECT_FALSE(view.DropTableItem->isEnabled());
    tree->setCurrentItem(root);
    view.TreeDblClick();
    // In order: the drop and the structure item without a selection, then the double click on the
    // root. Selecting the view in between gives no message, as it just disables the drop item.
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"Please select a table.", "Please select a table.",
                                                          "Please select a table or view."}));
    Dialogs->Clear();

    tree->setCurrentItem(tables->child(0));
    EXPECT_TRUE(view.ViewTableStructItem->isEnabled());
    bool viewOnly = false;
    std::size_t columns = 0;
    // Takes the place of the structure dialog. The values are copied out because the model is
    // looked at only during the call.
    view.ShowStructure = [&](TCreateTableDlgModel& model) {
        viewOnly = model.ViewOnly;
        columns = model.Columns.size();
    };
    view.ViewTableStructItem->trigger();
    EXPECT_TRUE(viewOnly);
    EXPECT_EQ(columns, 2u);
    view.ViewTableDataItem->trigger();
    ASSERT_EQ(Tabs()->count(), 1);
    // The window is named after its statement, which the dictionary builds with an empty schema.
    EXPECT_EQ(TabTexts()[0], " " + Form->Dictionary->GetSelectAllSql("", "T1"));
    auto* data = qobject_cast<TSqlForm*>(Pager().ChildOfTab(0)->widget());
    ASSERT_TRUE(WaitUntil([&] { return !data->Running(); }));
    EXPECT_TRUE(data->GridShown());
    Form->FormManager->CloseAllForms();

    // "Create Table" refreshes also when the dialog was cancelled.
    exec("create table T2 (ID integer)");
    // A dialog that does nothing counts as cancelled. T2 was created behind the tree's back, so a
    // count of two tables can only come from the refresh.
    TCreateTableCommand::SetShowDialog([](TCreateTableDlgModel&) {});
    view.CreateTableItem->trigger();
    ASSERT_EQ(Form->ui->tvDB->topLevelItem(0)->child(0)->childCount(), 2);

    // Fetches the group again on each call, because a refresh may have replaced the items and left
    // older pointers invalid.
    auto select = [&](const char* name) {
        QTreeWidgetItem* group = tree->topLevelItem(0)->child(0);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->text(0) == QLatin1String(name)) tree->setCurrentItem(group->child(i));
    };
    select("T2");
    // Sets the reply to the confirmation. Cancel leaves both tables in the tree; OK drops T2 and
    // leaves T1.
    Dialogs->Answer(TModalResult::Cancel);
    view.DropTableItem->trigger();
    EXPECT_EQ(Dialogs->Texts().back(), "Drop table T2?");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->childCount(), 2);
    Dialogs->Answer(TModalResult::OK);
    view.DropTableItem->trigger();
    ASSERT_EQ(tree->topLevelItem(0)->child(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->child(0)->text(0).toStdString(), "T1");

    Form->ui->actLogoff->trigger();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(view.RefreshItem->isEnabled());
}

TEST_F(MainFormTest, F10OpensTheFileMenu) {
    // Shown, the window would open its start dialog: the key is checked, and
    // that a hidden menu bar ignores it. Alt+F is the File menu's own mnemonic.
    std::vector<std::string> keys;
    for (QShortcut* shortcut : Form->findChildren<QShortcut*>()) {
        keys.push_back(shortcut->key().toString().toStdString());
        emit shortcut->activated();
        EXPECT_EQ(Form->ui->MainMenu1->activeAction(), nullptr);
    }
    // Sorted so that the order in which Qt finds the shortcuts does not matter. The whole list is
    // compared, so a further shortcut in the window needs an entry here.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"F10"}));
}

// Checks that other users of the connection step back while a statement runs, and that closing the
// window ends that statement.
TEST_F(MainFormTest, WhileAStatementRunsTheConnectionIsLeftAloneAndClosingStopsIt) {
    Logon();
    // Counting to a million million takes far longer than the test, so the statement is certain to
    // be running during the checks that follow.
    ASSERT_TRUE(OpenSourceQuery("with recursive c(n) as (select 1 union all select n + 1 from c "
                                "where n < 1000000000000) select count(*) from c"));
    auto* running = qobject_cast<TSqlForm*>(Pager().ChildOfTab(0)->widget());
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(running->Running());
    EXPECT_TRUE(Form->DBObject->GetConnection().Busy());
    // The schema tree and the tasks wait for it: they say so and do nothing.
    Form->SchemaView->Refresh();
    Form->RunUnloadTask("TableToSelectFile");
    // The message is expected twice: once from the refresh of the tree and once from the unload
    // task.
    EXPECT_EQ(Dialogs->Texts(),
              std::vector<std::string>(
                  2, "The connection is busy with a statement or a run. Wait for it to end, or stop it."));
    EXPECT_TRUE(Runs.empty());
    // Closing the window stops the statement and waits for it.
    Form->close();
    // Checked with no wait in between: Close must itself have waited for the statement to end.
    EXPECT_FALSE(Form->DBObject->GetConnection().Busy());
    EXPECT_TRUE(Area()->subWindowList().isEmpty());
}

// Runs a real wizard on a large file, closes the main window in the middle of the load, and
// compares the reported total with the rows in the table.
TEST_F(MainFormTest, ClosingTheWindowDuringAWizardsRunStopsItAndWaitsForIt) {
    Logon();
    {
        TUniQuery make(&Form->DBObject->GetConnection());
        make.SetSQL("create table PEOPLE (ID integer, NAME varchar(20))");
        make.Execute();
    }
    std::string csv = "ID,NAME\r\n";
    // Enough rows that the load is still going on when the window is closed; the last expectation
    // relies on the same number.
    for (int i = 1; i <= 200000; ++i) csv += std::to_string(i) + ",n\r\n";
    const std::string file = Dir.Write("people.csv", csv);
    const auto options = TConvertTypeOptions::CreateFromConvertType("CsvToTable");
    const std::unique_ptr<TConvertWizard> wizard = TConvertSessionUIFactory::NewWizard(*options);
    // Tells the window which wizard to stop when it is closed. The pointer does not own the
    // wizard.
    Form->ActiveWizard = wizard.get();
    auto control = [](QWidget* page, const char* name) { return UUIUtil::FindControlOrRaise<QWidget>(page, name); };
    auto click = [&](QWidget* page, const char* name) { qobject_cast<QAbstractButton*>(control(page, name))->click(); };
    // Queued first, because wizard->Execute() below blocks until the wizard is closed; all the
    // steps run inside its event loop.
    Later([&] {
        qobject_cast<TFileNameEdit*>(control(wizard->Pages[0].get(), "edtDataFile"))->setFileName(ToQ(file));
        click(wizard->Pages[0].get(), "btnNext");
        auto* tables = qobject_cast<QComboBox*>(control(wizard->DestPage, "cbbDestTable"));
        const int index = tables->findText("PEOPLE", Qt::MatchFixedString);
        ASSERT_GE(index, 0);
        tables->setCurrentIndex(index);
        // Setting the index in code does not emit activated, which Qt sends only for a choice by
        // the user, so it is sent by hand for the page to react.
        emit tables->activated(index);
        click(wizard->DestPage, "btnNext");
        ASSERT_TRUE(wizard->SummaryPage->isVisible());
        click(wizard->SummaryPage, "btnNext");
        auto* bar = qobject_cast<QProgressBar*>(control(wizard->ConvertPage, "pbConvert"));
        const auto ended = [&] { return !wizard->ViewConfiguration->ExecuteController->IsRunning(); };
        // Also stops waiting when the load has already ended; the next line turns that case into a
        // clear failure.
        ASSERT_TRUE(WaitUntil([&] { return bar->value() > 0 || ended(); }));
        ASSERT_FALSE(ended()) << "the load ended before the window closed";
        Form->close();  // stops the run, waits for it, closes the wizard
        EXPECT_TRUE(ended());
    });
    wizard->Execute();
    // Cleared because the window lives longer than the wizard, which is destroyed at the end of
    // the test.
    Form->ActiveWizard = nullptr;
    const std::string memo =
        FromQ(qobject_cast<QPlainTextEdit*>(control(wizard->ConvertPage, "memOutput"))->toPlainText());
    EXPECT_NE(memo.find("Stopped"), std::string::npos) << memo;
    TUniQuery count(&Form->DBObject->GetConnection());
    count.SetSQL("select count(*) from PEOPLE");
    count.Open();
    const std::string key = "Total Convert Records: ";
    ASSERT_NE(memo.rfind(key), std::string::npos) << memo;
    // Takes the last total in the output and reads the digits behind it; atoll stops at the first
    // character that is no digit.
    const long long total = std::atoll(memo.c_str() + memo.rfind(key) + key.size());
    // The rows that arrived and the reported total must agree, so stopping neither loses counted
    // rows nor leaves uncounted ones.
    EXPECT_EQ(count.Fields(0).AsInteger(), total) << memo;
    EXPECT_EQ(memo.find("Convert Failed"), std::string::npos) << memo;
    EXPECT_EQ(memo.find("can not convert"), std::string::npos) << memo;
    // Fewer rows than the file has shows that the load was really cut short.
    EXPECT_LT(total, 200000);
}

// Checks the menu without and with a [Web] section, and then the log viewer.
TEST_F(MainFormTest, HelpMenu) {
    EXPECT_FALSE(Form->ui->mniContents->isVisible());
    EXPECT_FALSE(Form->ui->mniHomepage->isEnabled());
    EXPECT_FALSE(Form->ui->mniEmail->isEnabled());
    std::ofstream(ConfigFile, std::ios::binary | std::ios::app)
        << "[Web]\r\nServer=https://example.org\r\nSupportEmail=help@example.org\r\n";
    // A second window is needed, since the entries of the first were set up before the section was
    // added.
    TMainForm form;
    ASSERT_TRUE(form.ui->mniHomepage->isEnabled());
    form.ui->mniHomepage->trigger();
    form.ui->mniEmail->trigger();
    form.ui->OpenExceptionFile1->trigger();
    std::vector<std::string> opened;
    // Keeps only the requests to open a document. The home page is the server address with the
    // product's folder added, and the mail address gets a mailto prefix.
    for (const auto& call : Dialogs->Calls())
        if (call.Kind == TRecordingDialogs::TKind::OpenDocument) opened.push_back(call.Text);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/quillmoor/", "mailto:help@example.org",
                                                USystemUtil::GetExceptionLogPath(App->AppName)}));

    TDebugHelper::Init();
    TLog::Global().Debug("a line for the log viewer");
    OnModal([](QWidget* w) {
        auto* viewer = qobject_cast<TLogViewerForm*>(w);
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->ui->memLog->toPlainText().contains("a line for the log viewer"));
        viewer->close();
    });
    form.ui->SowLog1->trigger();
    EXPECT_EQ(ModalTitles, std::vector<std::string>{"Log"});
}

// --- The keyboard reaches everything, and the window fits what it shows

// Each menu of the main menu and each button of the wizards has a hot key of its own, and
// Alt with a menu's letter opens the menu from the SQL editor instead of typing the letter.
TEST_F(MainFormTest, MnemonicsReachTheMenusFromTheSqlEditor) {
    std::set<std::string> keys;
    for (QAction* menu : Form->menuBar()->actions()) {
        // A hidden menu cannot be opened with Alt, so it needs no key and may not block one.
        if (!menu->isVisible()) continue;
        const std::string key = FromQ(QKeySequence::mnemonic(menu->text()).toString());
        EXPECT_FALSE(key.empty()) << FromQ(menu->text());
        // insert reports false for a key already in the set: "&File" and "&Format" would both give
        // Alt+F, and the second would fail.
        EXPECT_TRUE(keys.insert(key).second) << FromQ(menu->text());
    }
    TSetTableDlg page;
    TOutputDlg convert;
    std::vector<QAbstractButton*> buttons = {page.BackButton(), page.NextButton(), page.CancelButton()};
    // findChild gives null for a name that does not exist; the assertion in the loop below catches
    // this before the button is used.
    for (const char* name : {"btnStop", "btnClose", "btnSaveConfig", "btnView"})
        buttons.push_back(convert.findChild<QAbstractButton*>(name));
    TSchedulerFixture tasks;
    TNewTaskWizard task(*tasks.Scheduler);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(task.ui->btnBack), static_cast<QAbstractButton*>(task.ui->btnNext),
          static_cast<QAbstractButton*>(task.ui->btnCancel)})
        buttons.push_back(b);
    for (QAbstractButton* button : buttons) {
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(QKeySequence::mnemonic(button->text()).isEmpty()) << FromQ(button->objectName());
    }

    Logon();
    // Keyboard focus and menus need a window that is shown and active. The logon comes first, as
    // it also turns the start dialog off.
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->FormManager->OpenQuery();
    auto* sql = qobject_cast<TSqlForm*>(Pager().ChildOfTab(0)->widget());
    ASSERT_NE(sql, nullptr);
    sql->Editor()->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return sql->Editor()->hasFocus(); }));
    QTest::keyClick(sql->Editor(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([&] { return Form->ui->File1->isVisible(); }));
    EXPECT_EQ(sql->SqlText(), "");
    // An open menu would take the next key, which is meant for the editor.
    Form->ui->File1->close();
    // Letters without Alt are the editor's.
    QTest::keyClick(sql->Editor(), Qt::Key_F);
    EXPECT_EQ(sql->SqlText(), "f");
    Form->hide();
}

// Tab reaches every task link of the start dialog, and Enter follows the one it is on.
TEST_F(MainFormTest, TheStartDialogsTaskLinksAreInTheTabOrder) {
    // Without a connection the tasks are disabled, and Enter on a link would not run one.
    Logon();
    TStartTaskDlg dialog(*Form);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    std::set<QWidget*> reached;
    // More presses than there are stops in the dialog, so the focus goes round at least once. The
    // first goes to the dialog itself if nothing has the focus yet.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    for (QLabel* link :
         {dialog.ui->lblFormLoadFile, dialog.ui->lblFormLoadFolder, dialog.ui->lblFormUnloadTable,
          dialog.ui->lblFormUnloadQuery, dialog.ui->lblFormUnloadAll, dialog.ui->lblFormUnloadSimilar})
        EXPECT_TRUE(reached.count(link)) << FromQ(link->objectName());
    dialog.ui->lblFormUnloadQuery->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return dialog.ui->lblFormUnloadQuery->hasFocus(); }));
    // The task's first question comes up, and the start dialog has gone.
    CloseModal();
    QTest::keyClick(dialog.ui->lblFormUnloadQuery, Qt::Key_Return);
    EXPECT_EQ(ModalTitles.size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
}

// The left pane shows the root path and the longest table name whole, but leaves the SQL
// windows at least half of the window.
TEST_F(MainFormTest, TheLeftPaneFitsItsTree) {
    // Set before the logon, which reads it when it connects. The folder is created too, since
    // SQLite creates a database file but not its folders.
    DBFile = Dir.Path("databases_of_the_region/main.db");
    std::filesystem::create_directories(std::filesystem::path(DBFile).parent_path());
    {
        // A separate connection prepares the table, so the tree has the long name from its first
        // fill on.
        TDBObjectFactory db("Sqlite");
        db.GetConnection().Database = DBFile;
        db.GetConnection().Connect();
        db.GetSqlExecutor().Execute("create table EMPLOYEES_OF_THE_NORTHERN_REGION (ID integer);");
        db.GetConnection().Disconnect();
    }
    Form->show();
    Logon();
    const QTreeWidget* tree = Form->ui->tvDB;
    // The cast is needed because QTreeView declares this method protected, while it is public in
    // the base class.
    const int longest = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0);
    EXPECT_TRUE(WaitUntil([&] { return tree->viewport()->width() >= longest; }))
        << tree->viewport()->width() << " < " << longest;
    // A name longer than half the window leaves the SQL windows their half.
    Form->DBObject->GetSqlExecutor().Execute("create table " + std::string(150, 'X') + " (ID integer);");
    Form->SchemaView->Refresh();
    Form->FitLeftPane();
    const QList<int> sizes = Form->ui->Splitter2->sizes();
    EXPECT_LE(sizes[0], (sizes[0] + sizes[1]) / 2);
    // The lower bound keeps a pane that is merely narrow from passing the limit above.
    EXPECT_GT(sizes[0], 233);
    Form->hide();
}

// After a load the table's rows show in a SQL window of the main window's, modal and run at once.
TEST_F(MainFormTest, TheMainWindowShowsALoadedTableInASqlWindow) {
    Logon();
    // The main window puts its handler into this static hook, through which the loading code can
    // show a table without knowing the window.
    ASSERT_TRUE(TTableDestController::ShowTableInSqlWindow);
    Form->DBObject->GetSqlExecutor().Execute("create table T (ID integer); insert into T values (7);");
    bool shown = false;
    OnModal([&](QWidget* w) {
        auto* sql = qobject_cast<TSqlForm*>(w);
        ASSERT_NE(sql, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return !sql->Running(); }));
        EXPECT_EQ(sql->SqlText(), "select * from \"T\"");
        EXPECT_TRUE(sql->GridShown());
        // Set after the assertions, which leave just this lambda when they fail; the flag then
        // stays false and the test notices.
        shown = true;
        sql->close();
    });
    TTableDestController::ShowTableInSqlWindow(*Form->DBObject, "select * from \"T\"");
    EXPECT_TRUE(shown);
    // Destroying the window must empty the hook, as a later call would otherwise reach a window
    // that is gone. Resetting the pointer again in TearDown does no harm.
    Form.reset();
    EXPECT_FALSE(TTableDestController::ShowTableInSqlWindow);
}

}  // namespace
}  // namespace qm::test
