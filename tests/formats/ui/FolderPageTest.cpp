/*
 * Drives the folder page as a user would, by filling, ticking and clicking the controls of a built
 * form, and checks the labels, the options and the messages that follow. The package hands the
 * form's controls to the controller, and the controller moves values between those controls and
 * the options, in either direction. Each test makes its files in a temporary folder of its own, so
 * the expected counts are exact.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "formats/UFolderChoiceOptions.h"
#include "formats/ui/UFolderChoiceController.h"
#include "formats/ui/UFolderChoiceUIPackage.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/ui/UOpenFolderDlg.h"
#include "tests/foundation/TempDir.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UOpenFolderDlg.h"

namespace qm::test {
namespace {

class FolderPageTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        Page = BuildForm<TOpenFolderDlg>();
        Page->SetFileMasks("*.csv;*.*");
        Package.BindControls(Page);
        Controller.SetModel(&Options);
        Controller.SetUIPackage(&Package);
        Controller.OnChange = [this](QObject*) { ++Changes; };
    }

    TTempDir Dir;
    TOpenFolderDlg* Page = nullptr;
    // Controller is given pointers to Options and Package, so it is declared after them and
    // destroyed before them.
    TFolderChoiceOptions Options;
    TFolderChoiceUIPackage Package;
    TFolderChoiceController Controller;
    int Changes = 0;
};

TEST_F(FolderPageTest, PreviewListsTheMatchingFilesAndTheModelFollows) {
    // Four files go in, but only the three .csv ones pass the filter, hence the 3 expected below.
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) Dir.Write(name, "A\r\n1\r\n");
    Dir.Write("d.txt", "A\r\n");
    const std::string folder = Dir.Path("");
    Page->ui->edtDataFolder->setText(QString::fromStdString(folder));
    // The folder alone is not counted yet: the hint asks for a preview and the label stays without
    // a number.
    EXPECT_EQ(Controller.FolderView().Hint, "Click \"Preview\" button to see the chanage");
    EXPECT_EQ(Page->ui->lblFileCount->text(), "Files :");
    Page->ui->btnPreview->click();
    EXPECT_EQ(Page->ui->lblFileCount->text(), "Files : 3");
    EXPECT_TRUE(Page->ui->lblFirstFile->text().startsWith("First File : " + QString::fromStdString(folder)));
    EXPECT_TRUE(Controller.FolderView().Hint.empty());
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Options.DataFolder, folder);
    // No filter was chosen here, so this is the first mask of "*.csv;*.*" from SetUp.
    EXPECT_EQ(Options.Filter, "*.csv");
    EXPECT_EQ(Options.GetItemCount(), 3u);
    // Nothing that matches: a message and no change.
    Page->ui->cbbFilter->setCurrentText("*.tsv");
    Page->ui->btnPreview->click();
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"No *.tsv file in this folder."});
    // Still 1 from the first preview: a preview that finds nothing does not reach OnChange.
    EXPECT_EQ(Changes, 1);
    // The move and file-name boxes enable what belongs to them.
    EXPECT_FALSE(Page->ui->edtMoveToFolder->isEnabled());
    Page->ui->chkMoveFiles->setChecked(true);
    EXPECT_TRUE(Page->ui->edtMoveToFolder->isEnabled());
    Page->ui->chkFileNameAsColumn->setChecked(true);
    EXPECT_TRUE(Page->ui->chkWithoutExt->isEnabled());
}

TEST_F(FolderPageTest, ValidationAsksInOrder) {
    Dir.Write("a.csv", "A\r\n1\r\n");
    const std::string folder = Dir.Path("data");
    std::filesystem::create_directory(folder);
    Dir.Write("data/a.csv", "A\r\n1\r\n");
    const std::string other = Dir.Path("done");
    std::filesystem::create_directory(other);
    TFolderChoiceView& view = Controller.FolderView();
    const struct {
        std::string data;
        bool move;
        std::string moveTo;
        std::string message;
    } cases[] = {
        {"", false, "", "Please select data folder."},
        {folder, true, "", "Please select Move To Folder."},
        {folder, true, Dir.Path("nowhere"), "The Move To Folder \"" + Dir.Path("nowhere") + "\" not exists."},
        {folder, true, folder, "The Move To Folder can not same to Data Folder."},
        {folder, true, other, ""},
        {Dir.Path("empty"), false, "", ""},  // no file: refused without a message
    };
    // The table holds only the path, so the folder has to be made before the loop; "nowhere" is
    // never created.
    std::filesystem::create_directory(Dir.Path("empty"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Dialogs->Clear();
        view.DataFolderEdit->setText(QString::fromStdString(c.data));
        view.SetMoveFiles(c.move);
        view.SetMoveToFolder(c.moveTo);
        // True is expected for one row alone, folder with other. The last row has no message
        // either, but its data folder differs from folder, so false is expected.
        EXPECT_EQ(view.Validate(), c.message.empty() && c.data == folder);
        EXPECT_EQ(Dialogs->Texts(), c.message.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.message});
    }
}

TEST_F(FolderPageTest, ASavedChoiceShowsAgain) {
    Dir.Write("x.csv", "A\r\n1\r\n");
    Options.DataFolder = Dir.Path("");
    Options.Filter = "*.csv";
    Options.MoveFiles = true;
    Options.MoveToFolder = "/tmp";
    Options.Refresh();
    // No Preview is clicked: the count of 1 and the enabled box come from the options alone.
    Controller.LoadAllSessionOptions();
    EXPECT_EQ(Page->ui->edtDataFolder->text().toStdString(), Options.DataFolder);
    EXPECT_EQ(Page->ui->lblFileCount->text(), "Files : 1");
    EXPECT_TRUE(Page->ui->edtMoveToFolder->isEnabled());
    EXPECT_TRUE(Controller.FolderView().Hint.empty());  // loading is no change of the user's
    EXPECT_EQ(Changes, 0);
}

}  // namespace
}  // namespace qm::test
