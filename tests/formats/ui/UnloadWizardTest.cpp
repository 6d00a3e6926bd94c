// The unload wizards end to end, offscreen: what they write, and that the
// sessions they save run the same from the command line and reopen unchanged.
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "tests/formats/RunQuillmoor.h"
#include "UnloadPageKit.h"
#include "database/UBlobUnloadOptions.h"
#include "database/ui/UBlobUnloadOptionForm.h"
#include "formats/ui/ULobUnloadDetailController.h"
#include "platform/ui/UCodeEdit.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/USpinEdit.h"
#include "tests/session/ui/WaitForRun.h"
#include "ui_UBlobUnloadOptionForm.h"

namespace qm::test {
namespace {

// Each test drives the pages inside Later, saves the session where it needs one, and lets the run
// finish before it looks at the files. The helpers use the wizard that Build made last.
class UnloadWizardTest : public UnloadPageTest {
protected:
    // The convert page's run, then Close without saving.
    void RunAndClose() {
        // Next on the summary page starts the run, and the wait keeps the test from pressing Close
        // while it is still going. The No is supplied before the click because Close asks its
        // question during that click.
        Click(Wizard->SummaryPage, "btnNext");
        ASSERT_TRUE(WaitForRun(*Wizard));
        Dialogs->Answer(TModalResult::No);
        Click(Wizard->ConvertPage, "btnClose");
    }
    // The session file saved from the wizard's pages.
    void Save(const std::string& file) {
        // The order matters: the pages are stored in the session first, then the session is
        // written. SaveToFile alone would miss values that are still only in the controls.
        Wizard->ViewConfiguration->SaveAll();
        Wizard->Session->SaveToFile(file);
    }
    // Reopened and saved again, the session is what was saved.
    void ExpectReopensUnchanged(const std::string& convertType, const std::string& destType, const std::string& file) {
        // Old messages are dropped first, so the empty list expected at the end proves that
        // reopening itself raised none.
        Dialogs->Clear();
        Build(convertType, destType);
        Later([&] {
            Wizard->ViewConfiguration->SaveAll();
            EXPECT_FALSE(Wizard->Session->IsModified()) << file;
            // On a mismatch the session is written a second time beside the first, and both texts
            // go into the failure message, so the differing key can be read from the test log.
            if (Wizard->Session->IsModified()) {
                Wizard->Session->SaveToFile(file + ".again");
                ADD_FAILURE() << TTempDir::Read(file) << "\n----\n" << TTempDir::Read(file + ".again");
            }
            Wizard->SummaryPage->close();
        });
        Wizard->LoadSessionFile(file);
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{});
    }
    // The saved session is completed with a [SourceDB] section that points at the test database.
    // The result goes to a separate file, cli.uld, so the session the wizard saved stays as it was
    // for the reopening check. The return value is that of the program run, 0 for success.
    int RunCommandLine(const std::string& session) {
        const std::string text = TTempDir::Read(session) + "[SourceDB]\r\nDBType=Sqlite\r\nDatabase=" +
                                 Db.Dir.Path("target.db") + "\r\n";
        return RunQuillmoor({"session=" + Db.Dir.Write("cli.uld", text)}, Db.Dir.Path(""));
    }
};

// One session is run twice, first by the wizard and then from the command line, and the two
// outputs must be equal.
TEST_F(UnloadWizardTest, TableToFileWritesWhatTheCommandLineWrites) {
    const std::string out = Db.Dir.Path("emp.csv");
    const std::string session = Db.Dir.Path("emp.uld");
    Build("TableToSelectFile", "Csv");
    Later([&] {
        Choose(SourcePage(), "cbbSourceTable", "EMP");
        Click(SourcePage(), "btnNext");
        Control<TFileNameEdit>(Wizard->DestPage, "edtDataFile")->setFileName(ToQ(out));
        Click(Wizard->DestPage, "btnNext");
        ASSERT_TRUE(Wizard->SummaryPage->isVisible());
        Save(session);
        RunAndClose();
    });
    Wizard->Execute();
    const std::string written = TTempDir::Read(out);
    // Row 25 is the last of the table, so the run wrote all rows and not just the ten that the
    // source page shows.
    EXPECT_NE(written.find("name 25"), std::string::npos) << written;
    // The wizard's file is moved out of the way so that the command line has to create its own. If
    // it stayed, a run that wrote nothing would still compare equal.
    std::filesystem::rename(out, Db.Dir.Path("wizard.csv"));
    ASSERT_EQ(RunCommandLine(session), 0);
    EXPECT_EQ(TTempDir::Read(out), written);
    ExpectReopensUnchanged("TableToSelectFile", "Csv", session);
}

TEST_F(UnloadWizardTest, QueryToFileWritesTheQueryRows) {
    const std::string out = Db.Dir.Path("q.json");
    const std::string session = Db.Dir.Path("q.ulq");
    Build("QueryToSelectFile", "Json");
    Later([&] {
        // The text has a line break and a closing semicolon, as a user might type it. Both have to
        // survive the run as well as the saving and reopening.
        Control<TCodeEdit>(SourcePage(), "edtSql")->setText("select NAME from EMP\nwhere ID in (2, 3);");
        Click(SourcePage(), "btnGetFields");
        Click(SourcePage(), "btnNext");
        Control<TFileNameEdit>(Wizard->DestPage, "edtDataFile")->setFileName(ToQ(out));
        Click(Wizard->DestPage, "btnNext");
        Save(session);
        RunAndClose();
    });
    Wizard->Execute();
    const std::string written = TTempDir::Read(out);
    EXPECT_NE(written.find("\"NAME\":\"name 2\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"NAME\":\"name 3\""), std::string::npos) << written;
    // Rows 2 and 3 are there and row 4 is not, so the file holds the query's result and not the
    // whole table.
    EXPECT_EQ(written.find("name 4"), std::string::npos) << written;
    ExpectReopensUnchanged("QueryToSelectFile", "Json", session);
}

TEST_F(UnloadWizardTest, StopBreaksOffTheSourceStatementUnderWay) {
    // The source never ends: its count runs until Stop interrupts it.
    const std::string out = Db.Dir.Path("endless.csv");
    Build("QueryToSelectFile", "Csv");
    Later([&] {
        // The recursion has no upper limit, so the statement cannot finish by itself before Stop
        // is pressed.
        Control<TCodeEdit>(SourcePage(), "edtSql")
            ->setText("with recursive C(N) as (select 1 union all select N + 1 from C) select N from C");
        Click(SourcePage(), "btnGetFields");
        Click(SourcePage(), "btnNext");
        Control<TFileNameEdit>(Wizard->DestPage, "edtDataFile")->setFileName(ToQ(out));
        Click(Wizard->DestPage, "btnNext");
        Click(Wizard->SummaryPage, "btnNext");
        // Stop is pressed only once the log shows that the convert has begun. Pressed earlier, it
        // might not meet a statement under way.
        ASSERT_TRUE(WaitUntil([&] { return Memo().find("Start Convert") != std::string::npos; }, 30000)) << Memo();
        // Had the run already ended, pressing Stop would prove nothing, so the test gives up here.
        ASSERT_FALSE(RunEnded(*Wizard));
        Click(Wizard->ConvertPage, "btnStop");
        ASSERT_TRUE(WaitUntil([&] { return RunEnded(*Wizard); }, 30000)) << "Stop did not end the run";
        // A stopped run is neither a failure nor cut short in the log: it says Stopped, must not
        // say Convert Failed, and still closes with End Convert.
        EXPECT_NE(Memo().find("Stopped"), std::string::npos) << Memo();
        EXPECT_EQ(Memo().find("Convert Failed"), std::string::npos) << Memo();
        EXPECT_NE(Memo().find("End Convert"), std::string::npos) << Memo();
        // The connection serves the next statement.
        EXPECT_NO_THROW(Db.Execute("insert into DEPT values (4, 'd')"));
        Dialogs->Answer(TModalResult::No);
        Click(Wizard->ConvertPage, "btnClose");
    });
    Wizard->Execute();
}

TEST_F(UnloadWizardTest, TablesToFilesWritesAFilePerTable) {
    // A third table with a value of its own is added, so that the content of one file can be tied
    // to its table and not just its existence checked.
    Db.Execute("create table LOC (ID integer); insert into LOC values (7);");
    const std::string folder = Db.Dir.Path("out");
    const std::string session = Db.Dir.Path("all.ula");
    Build("TableSetToSelectFileSet", "XmlSet");
    // This route needs the wizard class with a map page between the destination and the summary.
    // The test accepts the mapping as offered by pressing Next.
    auto& set = static_cast<TNToNWizard&>(*Wizard);
    Later([&] {
        Click(set.SourceSetPage, "btnNext");
        Control<TDirectoryEdit>(set.DestPage, "edtDataFolder")->setText(ToQ(folder));
        Click(set.DestPage, "btnNext");
        Click(set.MapPage, "btnNext");
        ASSERT_TRUE(Wizard->SummaryPage->isVisible());
        Save(session);
        RunAndClose();
    });
    Wizard->Execute();
    // Each file takes its table's name, unchanged in case, plus the extension: LOC becomes LOC.xml
    // in the chosen folder.
    for (const char* name : {"DEPT.xml", "EMP.xml", "LOC.xml"})
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name << "\n" << Memo();
    EXPECT_NE(TTempDir::Read(folder + "/LOC.xml").find("<ID>7</ID>"), std::string::npos);
    ExpectReopensUnchanged("TableSetToSelectFileSet", "XmlSet", session);
}

TEST_F(UnloadWizardTest, SimilarTablesToFileWritesEveryTableIntoOne) {
    // EMP2 has an ID and a NAME like EMP, so rows of both can go into one file. Its name value,
    // last, does not occur in EMP's numbered names.
    Db.Execute("create table EMP2 (ID integer, NAME varchar(20)); insert into EMP2 values (99, 'last');");
    const std::string out = Db.Dir.Path("all.html");
    Build("TableSetToSelectFile", "Html");
    auto& set = static_cast<TNTo1Wizard&>(*Wizard);
    Later([&] {
        auto* grid = Control<TColumnGrid>(set.SourceSetPage, "grdTableList");
        // The tables are listed as DEPT, EMP, EMP2, so row 0 is the one to untick. The count is
        // checked first because another list would make that row a different table.
        ASSERT_EQ(grid->rowCount(), 3);
        grid->setChecked(0, 0, false);  // DEPT
        Click(set.SourceSetPage, "btnNext");
        // The page between source and destination may be absent, and its pointer is then null.
        // Going on without this test would click on a null page.
        if (set.FirstPage) Click(set.FirstPage, "btnNext");
        Control<TFileNameEdit>(Wizard->DestPage, "edtDataFile")->setFileName(ToQ(out));
        Click(Wizard->DestPage, "btnNext");
        RunAndClose();
    });
    Wizard->Execute();
    const std::string written = TTempDir::Read(out);
    // The last row of EMP and the only row of EMP2 stand in the same file, so the second table
    // neither replaced the first nor was dropped.
    EXPECT_NE(written.find("<td>name 25</td>"), std::string::npos) << Memo();
    EXPECT_NE(written.find("<td>last</td>"), std::string::npos) << Memo();
}

// Unload sessions whose set of tables lists none (written by hand or by an older save): the
// command line loads and runs them and says there was nothing to unload; the wizard opens
// them where the tables are chosen.
TEST_F(UnloadWizardTest, ASetSessionWithoutTablesLoadsAndSaysThereIsNothingToUnload) {
    struct TCase {
        const char* ext;
        const char* convertType;
        const char* destType;
        const char* destKey;
    };
    // The two cases differ in their destination: one file for all tables needs DestFile, a file
    // for each table needs DestFolder. Neither session has a SelectedItems line, which is what
    // makes the set empty.
    for (const TCase& c : {TCase{".uls", "TableSetToSelectFile", "Csv", "DestFile=out.csv"},
                           TCase{".ula", "TableSetToSelectFileSet", "CsvSet", "DestFolder=out"}}) {
        SCOPED_TRACE(c.ext);
        const std::string session = Db.Dir.Write(
            std::string("none") + c.ext, std::string("[Unload]\r\nConvertType=") + c.convertType +
                                             "\r\nSourceType=TableSet\r\nDestType=" + c.destType + "\r\n" +
                                             c.destKey + "\r\n[SourceDB]\r\nDBType=Sqlite\r\nDatabase=" +
                                             Db.Dir.Path("target.db") + "\r\n");
        const std::string log = Db.Dir.Path("none.log");
        // Both passes use the same log name. Removing it first makes sure that the text read below
        // was written by this pass.
        std::filesystem::remove(log);
        // Having nothing to unload counts as success, so the exit code is 0 and the reason appears
        // only in the log.
        EXPECT_EQ(RunQuillmoor({"session=" + session, "logfile=" + log}, Db.Dir.Path("")), 0);
        const std::string said = TTempDir::Read(log);
        EXPECT_NE(said.find("Nothing to convert: the session has no tables."), std::string::npos) << said;
        EXPECT_EQ(said.find("out of bounds"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(Db.Dir.Path("out.csv")));

        Dialogs->Clear();
        Build(c.convertType, c.destType);
        // Both kinds of wizard are reached through this class, since only its source page is
        // needed.
        auto& set = static_cast<TNTo1Wizard&>(*Wizard);
        Later([&] {
            EXPECT_TRUE(set.SourceSetPage->isVisible());
            EXPECT_FALSE(Wizard->SummaryPage->isVisible());
            // No table is ticked, so the page will not go on until one is.
            Click(set.SourceSetPage, "btnNext");
            EXPECT_TRUE(set.SourceSetPage->isVisible());
            set.SourceSetPage->close();
        });
        Wizard->LoadSessionFile(session);
        // The single message comes from pressing Next with nothing ticked. Loading the session
        // must therefore have been silent.
        EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please select items."});
    }
}

// A page with the LOB settings button; no page of the program has one.
class TLobPage : public QWidget {
public:
    // The object name is what ties the button to the tests, which find it by that name when they
    // click. The page is the parent of the button and the layout, so Qt deletes them with it.
    TLobPage() {
        setObjectName("LobPage");
        auto* button = new QPushButton("LOB", this);
        button->setObjectName("btnBlobFieldSetting");
        (new QVBoxLayout(this))->addWidget(button);
    }
};

// Here the controller is joined by hand to a page, a package of controls and a set of options,
// without any wizard. Tests change Options directly, work the dialog through OnDialog, and then
// read Options again.
class LobSettingsTest : public UnloadPageTest {
protected:
    void SetUp() override {
        UnloadPageTest::SetUp();
        Page = BuildForm<TLobPage>();
        // The package is bound to the page's controls before the controller receives it, so the
        // controller never sees an unbound one.
        Package.BindControls(Page);
        Controller.SetModel(&Options);
        Controller.SetUIPackage(&Package);
    }
    // Clicks the button and runs f on the dialog it shows.
    void OnDialog(const std::function<void(Ui::BlobUnloadOptionForm&)>& f) {
        // The work on the dialog is queued before the click, because it looks for the active modal
        // window, which exists only while the click is being handled. The function passed in has
        // to close the dialog with OK or Cancel.
        Later([&] {
            auto* form = dynamic_cast<TBlobUnloadOptionForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            Snapshot(form);
            f(*form->ui);
        });
        Click(Page, "btnBlobFieldSetting");
    }

    TLobPage* Page = nullptr;
    // Members are destroyed in reverse order, so the controller goes first, while the options and
    // the package it was given still exist.
    TBlobUnloadOptions Options;
    TLobUnloadDetailUIPackage Package;
    TLobUnloadDetailController Controller;
};

TEST_F(LobSettingsTest, NewSessionShowsDefaultsUntilSeparateFiles) {
    OnDialog([&](Ui::BlobUnloadOptionForm& ui) {
        // With no folder set, the dialog proposes the test's own folder and 1000 files. Both
        // fields show these values while still disabled, and become editable once separate files
        // are ticked.
        EXPECT_EQ(ui.edtBlobFolderRoot->text(), ToQ(Db.Dir.Path("")));
        EXPECT_EQ(ui.edtFileCount->value(), 1000);
        EXPECT_FALSE(ui.edtBlobFolderRoot->isEnabled());
        EXPECT_FALSE(ui.edtFileCount->isEnabled());
        ui.chkToSeparateFile->click();
        EXPECT_TRUE(ui.edtBlobFolderRoot->isEnabled());
        EXPECT_TRUE(ui.edtFileCount->isEnabled());
        ui.btnOK->click();
    });
    // OK carries the ticked box and the proposed count into the model.
    EXPECT_TRUE(Options.ToSeparateFile);
    EXPECT_EQ(Options.FolderFileCount, 1000);
}

TEST_F(LobSettingsTest, CancelLeavesTheModel) {
    // Values unlike the defaults are set first, so that a Cancel which reset the model would be
    // noticed too.
    Options.FolderRoot = "/data/lobs";
    Options.FolderFileCount = 50;
    OnDialog([&](Ui::BlobUnloadOptionForm& ui) {
        ui.chkExportBlob->click();
        ui.chkExportClob->click();
        ui.chkToSeparateFile->click();
        ui.edtBlobFolderRoot->setText("/elsewhere");
        ui.edtFileCount->setValue(7);
        ui.Cancel->click();
    });
    // Each box was clicked once. Had the dialog written to the model, these three would read true,
    // false, true instead of the starting false, true, false.
    EXPECT_FALSE(Options.ExportBlob);
    EXPECT_TRUE(Options.ExportClob);
    EXPECT_FALSE(Options.ToSeparateFile);
    EXPECT_EQ(Options.FolderRoot, "/data/lobs");
    EXPECT_EQ(Options.FolderFileCount, 50);
}

TEST_F(LobSettingsTest, CaptionsNameTheSourceDialectsTypes) {
    OnDialog([&](Ui::BlobUnloadOptionForm& ui) {
        // The expected captions are built from the source's own dialect, so the test does not fix
        // any type names itself.
        const TDBHelper& dialect = SourceDBObject->GetDictionary().GetDBHelper();
        EXPECT_EQ(ui.chkExportBlob->text(), ToQ("Export " + dialect.GetBlobTypeNames()));
        EXPECT_EQ(ui.chkExportClob->text(), ToQ("Export " + dialect.GetClobTypeNames()));
        ui.btnOK->click();
    });
    // A form made without the controller shows that the form itself puts Export before the name it
    // is given: BLOB becomes Export BLOB.
    TBlobUnloadOptionForm form;
    form.SetBlobTypeName("BLOB");
    form.SetClobTypeName("CLOB");
    EXPECT_EQ(form.ui->chkExportBlob->text(), "Export BLOB");
    EXPECT_EQ(form.ui->chkExportClob->text(), "Export CLOB");
}

}  // namespace
}  // namespace qm::test
