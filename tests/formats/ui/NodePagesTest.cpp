#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <functional>
#include <memory>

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

// Lets the event loop run until the page's file has been read.
void Settle(const TNodeSourceView& view) {
    ASSERT_TRUE(WaitUntil([&] { return !view.Reading(); })) << "the file read did not end";
}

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
    void Choose(const std::string& file) {
        Page->ui->edtDataFile->setFileName(QString::fromStdString(file));
        Settle(View());
    }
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

TEST_F(JsonPageTest, TheRootShowsTheShapeOfTheFile) {
    // Told by the file's first lines, read with the document off the window; a document that
    // then fails to parse still shows its root.
    const struct {
        const char* file;
        const char* text;
        const char* root;
        bool malformed;
    } cases[] = {
        {"array.json", R"([{"a":1},{"a":2}])", "[]", false},
        {"bom.json", "\xEF\xBB\xBF  [\n{\"a\":1}\n]", "[]", false},
        {"object.json", R"({"a":[1,2]})", "{}", false},
        {"lines.json", "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n", "[]", false},
        {"objects.json", "{\n  \"a\": 1\n}\n{\n  \"a\": 2\n}\n", "[]", false},
        {"bad.json", "[1, 2,, 3]", "[]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Dialogs->Clear();
        Choose(Dir.Write(c.file, c.text));
        ASSERT_NE(Page->ui->tvNodes->topLevelItem(0), nullptr);
        EXPECT_EQ(Page->ui->tvNodes->topLevelItem(0)->text(0).toStdString(), c.root);
        EXPECT_EQ(Dialogs->Texts().size(), c.malformed ? 1u : 0u) << ::testing::PrintToString(Dialogs->Texts());
    }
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
    // The file is read off the window; the saved choices wait for it, and the model keeps them meanwhile.
    ASSERT_TRUE(View().Reading());
    Controller.SaveSessionOptions();
    EXPECT_EQ(Options.DataItem, "{}|orders");
    EXPECT_EQ(Options.RecordOn, "lines");
    Settle(View());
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

TEST_F(JsonPageTest, AMalformedFileIsReportedOnceAndThePageGoesOn) {
    const std::string bad = Dir.Write("bad.json", "{\"a\": [1, 2,, 3]}");
    Options.SetSourceFile(bad);
    Options.SetDataItem("{}|a");
    Controller.LoadAllSessionOptions();
    Settle(View());
    // The parser's error, once: the restored path that waited for the document is not walked.
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    EXPECT_NE(Dialogs->Texts()[0].find("line 1, col"), std::string::npos) << Dialogs->Texts()[0];
    ASSERT_NE(Page->ui->tvNodes->topLevelItem(0), nullptr);
    EXPECT_TRUE(Page->ui->tvNodes->isEnabled());
    Dialogs->Clear();
    Choose(Dir.Write("good.json", R"([{"a":1},{"a":2}])"));
    EXPECT_TRUE(Dialogs->Texts().empty());
    EXPECT_EQ(Page->ui->lblRows->text(), "2 Rows");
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
    void TearDown() override {
        TUiTest::TearDown();
    }
    void Choose(const std::string& file) {
        Page->ui->edtDataFile->setFileName(QString::fromStdString(file));
        Settle(Controller.XmlView());
    }
    // Rows enough for a read that takes a while, even on a fast machine.
    std::string LargeFile(const std::string& name, int rows = 300000) {
        std::string text = "<rows>";
        for (int i = 1; i <= rows; ++i) text += "<row ID=\"" + std::to_string(i) + "\"><NAME>n</NAME></row>";
        return Dir.Write(name, text + "</rows>");
    }
    // A page of its own started by start, then going while it still reads: its form first or its
    // view first. It stops its work and waits for it.
    void PageGoesMidway(const std::function<void(TOpenXmlDlg&, TXmlSourceController&)>& start) {
        for (const bool formFirst : {false, true}) {
            SCOPED_TRACE(formFirst ? "form first" : "view first");
            auto page = std::make_unique<TOpenXmlDlg>();
            TXmlSourceUIPackage package;
            package.BindControls(page.get());
            auto controller = std::make_unique<TXmlSourceController>();
            controller->SetModel(&Options);
            controller->SetUIPackage(&package);
            start(*page, *controller);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(controller->XmlView().Reading());
            QElapsedTimer clock;
            clock.start();
            if (formFirst) page.reset();
            controller.reset();
            page.reset();
            ProcessEvents();
            EXPECT_LT(clock.elapsed(), 5000);
        }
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
    Choose(Dir.Write("books.xml", kBooks));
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
    Settle(Controller.XmlView());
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

// A document both wide (a long list under the root) and deep: restoring a path builds the nodes
// along it and the children of each, and nothing below a node that is not expanded.
TEST_F(XmlPageTest, OnlyTheExpandedNodesAreBuilt) {
    std::string text = "<r>";
    for (int i = 0; i < 3000; ++i) text += "<wide n=\"" + std::to_string(i) + "\"><x>1</x></wide>";
    text += "<deep>";
    for (int i = 1; i <= 40; ++i) text += "<d" + std::to_string(i) + " v=\"" + std::to_string(i) + "\">";
    for (int i = 40; i >= 1; --i) text += "</d" + std::to_string(i) + ">";
    text += "</deep></r>";
    Options.SetSourceFile(Dir.Write("wide.xml", text));
    Options.SetDataItem("<r>|<deep>|<d1>|<d2>");
    Options.Sublevel = 1;
    Controller.LoadAllSessionOptions();
    Settle(Controller.XmlView());
    EXPECT_TRUE(Dialogs->Texts().empty());
    QTreeWidget* tree = Page->ui->tvNodes;
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(TXmlSourceView::NodePath(tree->currentItem()), "<r>|<deep>|<d1>|<d2>");
    EXPECT_EQ(Page->ui->lblRows->text(), "1 Rows");
    std::vector<std::string> built;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) built.push_back(TXmlSourceView::NodePath(*it));
    EXPECT_EQ(built, (std::vector<std::string>{"<r>", "<r>|<wide>", "<r>|<deep>", "<r>|<deep>|<d1>",
                                               "<r>|<deep>|<d1>|<d2>", "<r>|<deep>|<d1>|<d2>|<d3>"}));
    // A node is filled when it is expanded.
    QTreeWidgetItem* wide = tree->topLevelItem(0)->child(0);
    wide->setExpanded(true);
    ASSERT_EQ(wide->childCount(), 1);
    EXPECT_EQ(wide->child(0)->text(0), "<x>");
}

TEST_F(XmlPageTest, ALargeDocumentIsReadWhileTheWindowStaysLive) {
    const std::string file = LargeFile("large.xml");
    TXmlSourceView& view = Controller.XmlView();
    // A timer of the window's thread: how often it comes, and its longest wait, while the page
    // reads the file (until its tree is built; the steps after it are the session test's).
    int ticks = 0;
    qint64 longest = 0;
    QElapsedTimer clock;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!view.Reading() || Page->ui->tvNodes->topLevelItemCount() > 0) return;
        ++ticks;
        longest = std::max(longest, clock.restart());
    });
    Page->ui->edtDataFile->setFileName(QString::fromStdString(file));
    ASSERT_TRUE(view.Reading());
    EXPECT_EQ(Page->ui->lblRows->text(), "Reading \"large.xml\" ...");
    EXPECT_FALSE(Page->ui->tvNodes->isEnabled());
    EXPECT_FALSE(Page->ui->cbbSubLevel->isEnabled());
    // Leaving the page waits for the document.
    EXPECT_FALSE(Controller.ValidateAll());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"The file is still being read. Please wait."});
    Dialogs->Clear();
    clock.start();
    timer.start();
    Settle(view);
    timer.stop();
    // Generous for a loaded machine under sanitizers: a window that waited for the parse would
    // see no tick at all while it runs.
    EXPECT_GE(ticks, 3);
    EXPECT_LT(longest, 1000);
    // Then the page fills in as it always did: the lone record node chosen, its preview shown.
    EXPECT_TRUE(Page->ui->tvNodes->isEnabled());
    ASSERT_NE(Page->ui->tvNodes->currentItem(), nullptr);
    EXPECT_EQ(Page->ui->tvNodes->currentItem()->text(0), "<row>");
    EXPECT_EQ(Page->ui->lblRows->text(), "300000 Rows");
    EXPECT_EQ(Page->ui->grdSheet->rowCount(), 21);
    EXPECT_EQ(Options.DataItem, "<rows>|<row>");
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(XmlPageTest, AReadUnderWayStopsForAnotherFileOrThePageGoing) {
    const std::string large = LargeFile("large.xml");
    const std::string small = Dir.Write("books.xml", kBooks);
    // Another file: the large one's parse is given up, the small one shown.
    Page->ui->edtDataFile->setFileName(QString::fromStdString(large));
    ASSERT_TRUE(Controller.XmlView().Reading());
    Choose(small);
    EXPECT_EQ(Controller.XmlView().Sources()->Find<TXmlDocument>(large), nullptr);
    EXPECT_NE(Controller.XmlView().Sources()->Find<TXmlDocument>(small), nullptr);
    EXPECT_EQ(Page->ui->tvNodes->topLevelItem(0)->text(0), "<root>");
    // The page going in the middle of the parse: stopped, not run to its end; what it opened
    // goes with it.
    PageGoesMidway([&](TOpenXmlDlg& page, TXmlSourceController&) {
        page.ui->edtDataFile->setFileName(QString::fromStdString(large));
    });
    EXPECT_TRUE(Dialogs->Texts().empty());
}

// A restored path that is not in the document: the node is named, then the preview's own error,
// each once; the page goes on.
TEST_F(XmlPageTest, ARestoredPathNotInTheDocumentIsReportedOnce) {
    Options.SetSourceFile(Dir.Write("books.xml", kBooks));
    Options.SetDataItem("<root>|<shelf>|<book>");
    Controller.LoadAllSessionOptions();
    Settle(Controller.XmlView());
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"Node: \"<shelf>\" not exists.", "List index out of bounds (0)"}));
    EXPECT_FALSE(Controller.XmlView().Reading());
    EXPECT_TRUE(Page->ui->tvNodes->isEnabled());
}

// Restoring a path in a long list: its preview walks every record on the read's thread, the page
// still reading; the page going meanwhile stops that work and waits for it before its reader goes.
TEST_F(XmlPageTest, ThePageGoingWhileItsRestoredPreviewIsWalkedWaitsForTheWalk) {
    Options.SetSourceFile(LargeFile("large.xml", 100000));
    Options.SetDataItem("<rows>|<row>");
    Options.Sublevel = 1;
    Controller.LoadAllSessionOptions();
    Settle(Controller.XmlView());
    EXPECT_EQ(Page->ui->lblRows->text(), "100000 Rows");
    EXPECT_EQ(Page->ui->grdSheet->rowCount(), 21);
    PageGoesMidway([](TOpenXmlDlg& page, TXmlSourceController& controller) {
        controller.LoadAllSessionOptions();
        QTreeWidget* tree = page.ui->tvNodes;
        // The record node chosen, its rows not shown yet.
        ASSERT_TRUE(WaitUntil([&] {
            return tree->currentItem() && tree->currentItem()->text(0) == "<row>" &&
                   page.ui->lblRows->text().startsWith("Reading");
        }));
    });
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(XmlPageTest, AMalformedDocumentIsReportedOnceAndThePageGoesOn) {
    // Nested deeper than the parser takes.
    std::string nested = "<rows>";
    for (int i = 0; i < 1001; ++i) nested += "<row>";
    const std::string bad = Dir.Write("bad.xml", nested);
    Options.SetSourceFile(bad);
    Options.SetDataItem("<rows>|<row>");
    Controller.LoadAllSessionOptions();
    Settle(Controller.XmlView());
    // The parser's error as the page always showed it; the restored path is not walked.
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    EXPECT_EQ(Dialogs->Texts()[0].rfind("element nesting deeper than 1000 levels", 0), 0u) << Dialogs->Texts()[0];
    ASSERT_NE(Page->ui->tvNodes->topLevelItem(0), nullptr);
    EXPECT_EQ(Page->ui->tvNodes->topLevelItem(0)->text(0), "<rows>");
    EXPECT_TRUE(Page->ui->tvNodes->isEnabled());
    EXPECT_EQ(Options.DataItem, "<rows>|<row>");
    Dialogs->Clear();
    Choose(Dir.Write("books.xml", kBooks));
    EXPECT_TRUE(Dialogs->Texts().empty());
    EXPECT_EQ(Page->ui->tvNodes->topLevelItem(0)->text(0), "<root>");
}

}  // namespace
}  // namespace qm::test
