/*
 * Tests how a conversion session is offered for saving, named and written through the save dialog.
 * The fixture makes a TxtToTbl session and a small CSV file, and Fill gives the session a source
 * and a table so that it counts as changed. SaveSession opens the modal dialog and plays the user
 * from a callback queued beforehand. Message boxes get their answers from Dialogs, whose recorded
 * texts the tests compare, and BatchFiles shows which session files were passed on for a batch.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>

#include "WizardTestFixture.h"
#include "foundation/USystemUtil.h"
#include "session/USessionManager.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/USessionSaveDlg.h"
#include "session/ui/USessionSaver.h"

namespace qm::test {
namespace {

class SaveTest : public TWizardTest {
protected:
    void SetUp() override {
        TWizardTest::SetUp();
        options_ = Types("TxtToTbl");
        // The session is given a clone, so options_ itself stays owned by the fixture.
        Session = App->SessionObjectFactory->NewSession(options_->Clone());
        csv_ = WriteCsv(Dir.Path("emp.csv"), 1);
    }
    // A session with a source and a table, not saved yet.
    void Fill() {
        dynamic_cast<TFileSourceOptions&>(*Session->SourceSetOptions->ItemSourceOptions).SetSourceName(csv_);
        dynamic_cast<TTestTableDestOptions&>(*Session->DestSetOptions->ItemDestOptions).Table = "EMP";
    }
    // Runs the save dialog; answer fills it in and presses its buttons.
    bool SaveSession(const std::function<void(TSessionSaveDlg&)>& answer) {
        // Queued before the call below, because that call returns only after the dialog has
        // closed. The captured references hold because this frame waits in it meanwhile.
        Later([&] {
            auto* dialog = qobject_cast<TSessionSaveDlg*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda; the test body goes on.
            ASSERT_NE(dialog, nullptr);
            answer(*dialog);
            // A dialog that the answer left open, as after a refused name, is cancelled here, or
            // the modal loop would never end.
            if (dialog->isVisible()) dialog->btnCancelClick();
        });
        return App->SessionManager->SaveSession(*Session);
    }
    static void Enter(TSessionSaveDlg& dialog, const std::string& name, const char* button) {
        dialog.SessionFileEdit()->setFileName(ToQ(name));
        dialog.findChild<QAbstractButton*>(button)->click();
    }
    std::string Documents() const { return USystemUtil::GetMyDocumentsFolder() + "/Quillmoor"; }

    std::unique_ptr<TConvertSession> Session;

private:
    std::unique_ptr<TConvertTypeOptions> options_;
    std::string csv_;
};

TEST_F(SaveTest, OnlyAChangedSessionIsOfferedForSaving) {
    EXPECT_FALSE(TSessionManager::ShouldSave(*Session));  // blank: nothing asked
    Fill();
    // The session is changed in both calls, so the prepared answer alone decides: No gives false,
    // Yes gives true.
    Dialogs->Answer(TModalResult::No);
    EXPECT_FALSE(TSessionManager::ShouldSave(*Session));
    Dialogs->Answer(TModalResult::Yes);
    EXPECT_TRUE(TSessionManager::ShouldSave(*Session));
    const std::string question = "Save changed session now?\r\nFrom : " + Dir.Path("emp.csv") + "\r\nTo : Table: EMP";
    // Two texts for three calls: the blank session raised no question. Without a file the session
    // is described by its source and target, later by its file name.
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{question, question}));

    // Saving makes the present state the one to compare with, so nothing is asked until the table
    // goes from EMP to DEPT.
    Session->SaveToFile(Dir.Path("emp.ldr"));
    Dialogs->Clear();
    EXPECT_FALSE(TSessionManager::ShouldSave(*Session));  // unchanged: nothing asked
    dynamic_cast<TTestTableDestOptions&>(*Session->DestSetOptions->ItemDestOptions).Table = "DEPT";
    Dialogs->Answer(TModalResult::Yes);
    EXPECT_TRUE(TSessionManager::ShouldSave(*Session));
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Save changed session now?\r\n" + Dir.Path("emp.ldr")});
}

TEST_F(SaveTest, ABareNameGoesToTheDocumentsFolderWithTheKindsExtension) {
    Fill();
    std::string description;
    EXPECT_TRUE(SaveSession([&](TSessionSaveDlg& dialog) {
        description = FromQ(dialog.findChild<QLabel*>("lblSessionDesc")->text());
        EXPECT_EQ(dialog.SessionFileEdit()->filter(), "Load File(*.ldr)|*.ldr");
        // The empty name brings a message and leaves the dialog open, so the next name goes into
        // the same dialog.
        Enter(dialog, "", "btnSave");
        EXPECT_TRUE(dialog.isVisible());
        Enter(dialog, "my session", "btnSave");
    }));
    // The blank in "my session" becomes an underscore, and .ldr is added because the name has no
    // extension.
    const std::string file = Documents() + "/my_session.ldr";
    EXPECT_EQ(Session->FileName, file);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(description, "Save Session (From : " + Dir.Path("emp.csv") + "  To : Table: EMP)");
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please choose/enter Sessoin file."});
    EXPECT_TRUE(BatchFiles().SessionFiles.empty());
}

TEST_F(SaveTest, AFileThatCannotBeCreatedIsRefused) {
    Fill();
    // "folder" is written as an ordinary file, so a path below it cannot be created, whatever
    // rights the user has.
    const std::string file = Dir.Write("folder", "") + "/a.ldr";
    EXPECT_FALSE(SaveSession([&](TSessionSaveDlg& dialog) {
        Enter(dialog, file, "btnSave");
        EXPECT_TRUE(dialog.isVisible());
    }));
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    const std::string text = Dialogs->Texts()[0];
    // rfind with position 0 tests for a prefix. The reason between prefix and ending comes from
    // the system and varies, so it is left unchecked.
    EXPECT_EQ(text.rfind("Can not create Session file \"" + file + "\": ", 0), 0u) << text;
    EXPECT_NE(text.find(", please select another file."), std::string::npos);
}

TEST_F(SaveTest, SaveAndMakeBatchFileHandsTheFileToTheBatchCreator) {
    Fill();
    const std::string file = Dir.Path("daily.ldr");
    EXPECT_TRUE(SaveSession([&](TSessionSaveDlg& dialog) { Enter(dialog, file, "btnBatch"); }));
    EXPECT_EQ(BatchFiles().SessionFiles, std::vector<std::string>{file});
    // Cancelled, a session that has its file still counts as saved, and no batch file follows.
    EXPECT_TRUE(SaveSession([&](TSessionSaveDlg& dialog) { dialog.btnCancelClick(); }));
    EXPECT_EQ(BatchFiles().SessionFiles.size(), 1u);
}

TEST_F(SaveTest, AnErrorWhileSavingOnCloseIsShownAndTheWizardStaysOpen) {
    auto options = Types("TxtToTbl");
    auto wizard = TConvertSessionUIFactory::NewWizard(*options);
    TConvertSessionViewConfiguration& config = *wizard->ViewConfiguration;
    // The text sits in static state that outlasts the wizard, so it has to be cleared again before
    // the second half.
    TTestFieldMapController::FailSave() = "Can not save column 3";
    EXPECT_FALSE(config.SaveOnClose());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Can not save session"});

    // A page that fails validation after Yes keeps it open too.
    TTestFieldMapController::FailSave().clear();
    Dialogs->Clear();
    // A table without a data file: the session now differs, so the question comes first, and Yes
    // leads to the check that fails on edtDataFile.
    UUIUtil::FindControlOrRaise<QLineEdit>(wizard->DestPage, "edtTable")->setText("EMP");
    Dialogs->Answer(TModalResult::Yes);
    EXPECT_FALSE(config.SaveOnClose());
    ASSERT_EQ(Dialogs->Texts().size(), 2u);
    EXPECT_EQ(Dialogs->Texts()[1], "Please fill in edtDataFile.");
}

TEST_F(SaveTest, TheSaveDialogLooksRight) {
    auto* dialog = BuildForm<TSessionSaveDlg>();
    dialog->SetDescription("Save Session (From : /data/emp.csv  To : Table: EMP)");
    dialog->SessionFileEdit()->setFileName("/home/user/Documents/Quillmoor/emp.ldr");
    EXPECT_EQ(dialog->windowTitle(), "Save Session");
    // Qt reads a single ampersand as a shortcut mark, so the doubled one is what shows as "&" on
    // the button.
    EXPECT_EQ(dialog->findChild<QAbstractButton*>("btnBatch")->text(), "Save && Make Batch File");
    EXPECT_FALSE(dialog->Accepted);
    EXPECT_FALSE(dialog->MakeBatchFile);
}

}  // namespace
}  // namespace qm::test
