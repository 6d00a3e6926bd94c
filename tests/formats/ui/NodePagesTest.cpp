#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include "formats/UJsonSourceOptions.h"
#include "formats/ui/UJsonSourceController.h"
#include "formats/ui/UJsonSourceUIPackage.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"
#include "session/ui/UOpenJsonDlg.h"
#include "tests/foundation/TempDir.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UOpenJsonDlg.h"

namespace qm::test {
namespace {

class JsonPageTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        Page = BuildForm<TOpenJsonDlg>();
        Package.BindControls(Page);
        Controller.SetModel(&Options);
        Controller.SetUIPackage(&Package);
        Controller.OnChange = [](QObject*) {};
    }
    void Choose(const std::string& file) { Page->ui->edtDataFile->setFileName(QString::fromStdString(file)); }
    TJsonSourceView& View() { return Controller.JsonView(); }
    QTreeWidgetItem* Current() { return Page->ui->tvNodes->currentItem(); }

    TTempDir Dir;
    TOpenJsonDlg* Page = nullptr;
    TJsonSourceOptions Options;
    TJsonSourceUIPackage Package;
    TJsonSourceController Controller;
};

TEST_F(JsonPageTest, AnArrayFileShowsItsElementsAsRows) {
    std::string text = "[";
    for (int i = 1; i <= 30; ++i)
        text += std::string(i > 1 ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"note\":\"" +
                std::string(i == 1 ? 1000 : 3, 'x') + "\"}";
    Choose(Dir.Write("rows.json", text + "]"));
    QTreeWidgetItem* root = Page->ui->tvNodes->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "[]");
    ASSERT_GE(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), "{}");
    EXPECT_EQ(Current(), root);
    EXPECT_EQ(Page->ui->lblRows->text(), "30 Rows");
    // At most 20 rows, at most 600 characters a cell.
    EXPECT_EQ(Page->ui->grdSheet->rowCount(), 21);
    EXPECT_EQ(Page->ui->grdSheet->cell(2, 1).size(), 600);
    EXPECT_EQ(Options.DataItem, "[]");
}

TEST_F(JsonPageTest, NodesNameTheTable) {
    Choose(Dir.Write("a.json", R"({"data":{"items":[{"a":1,"b":[1,2]},{"a":2,"b":[3]}]}})"));
    // A lone member is selected.
    EXPECT_EQ(Options.DataItem, "{}|data");
    EXPECT_EQ(Options.ItemName, "data");
    View().SetDataItem("{}|data|items^0");
    Controller.SaveSessionOptions();
    EXPECT_EQ(Options.DataItem, "{}|data|items^0");
    EXPECT_EQ(Options.ItemName, "item");
    EXPECT_EQ(Current()->text(0), "{}");
    View().SetDataItem("{}|nothing");
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Node: \"nothing\" not exists."});
}

TEST_F(JsonPageTest, ASavedChoiceShowsAgain) {
    Options.SetSourceFile(Dir.Write("b.json", R"({"orders":[{"id":1,"lines":[{"sku":"a"},{"sku":"b"}]}]})"));
    Options.SetDataItem("{}|orders");
    Options.Sublevel = 2;
    Options.RecordOn = "lines";
    Controller.LoadAllSessionOptions();
    EXPECT_TRUE(Dialogs->Texts().empty());
    EXPECT_EQ(Page->ui->cbbSubLevel->currentText(), "2");
    EXPECT_EQ(Page->ui->cbbRecordOn->currentText(), "lines");
    EXPECT_EQ(Page->ui->lblRows->text(), "2 Rows");
    // An unlisted level is refused and the level kept.
    View().SetSublevel(12);
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Can not set SubLevel to \"12\"."});
    EXPECT_EQ(Page->ui->cbbSubLevel->currentText(), "2");
    // Flat array items take no Record On.
    Page->ui->cbbArrayDataMode->setCurrentIndex(1);
    emit Page->ui->cbbArrayDataMode->activated(1);
    EXPECT_FALSE(Page->ui->cbbRecordOn->isEnabled());
    EXPECT_EQ(Page->ui->cbbRecordOn->currentText(), "");
}

TEST_F(JsonPageTest, LeavingThePageWantsAFile) {
    EXPECT_FALSE(Controller.ValidateAll());
    Choose(Dir.Path("gone.json"));
    EXPECT_FALSE(Controller.ValidateAll());
    const std::string gone = "Json File: \"" + Dir.Path("gone.json") + "\" not exists.";
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"Please select data file.", gone, gone}));
}

}  // namespace
}  // namespace qm::test

#include "formats/UXmlSourceOptions.h"
#include "formats/ui/UXmlSourceController.h"
#include "formats/ui/UXmlSourceUIPackage.h"
#include "session/ui/UOpenXmlDlg.h"
#include "ui_UOpenXmlDlg.h"

namespace qm::test {
namespace {

class XmlPageTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        Page = BuildForm<TOpenXmlDlg>();
        Package.BindControls(Page);
        Controller.SetModel(&Options);
        Controller.SetUIPackage(&Package);
        Controller.OnChange = [](QObject*) {};
    }

    TTempDir Dir;
    TOpenXmlDlg* Page = nullptr;
    TXmlSourceOptions Options;
    TXmlSourceUIPackage Package;
    TXmlSourceController Controller;
};

const char* kBooks =
    "<root><books><book id=\"1\"><title>A</title></book><book id=\"2\"><title>B</title></book></books></root>";

TEST_F(XmlPageTest, NodesOpenAsTheyAreExpandedAndPreviewTheirRecords) {
    Page->ui->edtDataFile->setFileName(QString::fromStdString(Dir.Write("books.xml", kBooks)));
    QTreeWidgetItem* root = Page->ui->tvNodes->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "<root>");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), "<books>");
    EXPECT_EQ(root->child(0)->childCount(), 0);  // not expanded yet
    root->child(0)->setExpanded(true);
    ASSERT_EQ(root->child(0)->childCount(), 1);
    Page->ui->tvNodes->setCurrentItem(root->child(0)->child(0));
    EXPECT_EQ(Options.DataItem, "<root>|<books>|<book>");
    EXPECT_EQ(Options.ItemName, "books");
    EXPECT_EQ(Page->ui->lblRows->text(), "2 Rows");
    EXPECT_EQ(Page->ui->grdSheet->rowCount(), 3);
}

TEST_F(XmlPageTest, AnOlderRecordTagShowsAgainAndAMissingNodeIsNamed) {
    const std::string file = Dir.Write("books.xml", "<root><book id=\"1\"/><book id=\"2\"/></root>");
    const std::string session = Dir.Write("s.ldr", "[Load]\r\nSourceFile=" + file + "\r\nRecordTag=book\r\n");
    Options.LoadFromFile(session, "Load");
    EXPECT_EQ(Options.DataItem, "|book");
    Controller.LoadAllSessionOptions();
    EXPECT_EQ(Page->ui->tvNodes->currentItem()->text(0), "<book>");
    EXPECT_EQ(Page->ui->lblRows->text(), "2 Rows");
    EXPECT_TRUE(Dialogs->Texts().empty());
    Controller.XmlView().SetDataItem("<root>|x");
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Node: \"<x>\" not exists."});
    Page->ui->edtDataFile->setFileName("");
    Dialogs->Clear();
    EXPECT_FALSE(Controller.ValidateAll());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Please select data file."});
}

}  // namespace
}  // namespace qm::test
