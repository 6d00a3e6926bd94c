/*
 * Exercises the shared machinery beneath the conversion wizard: detaching and restoring control
 * handlers, the order in which nested controllers load, save and validate, the binding of packages
 * to pages, and the chain of refreshes that starts when the source changes. The tests drive
 * controls or controllers and then compare a recorded list of calls with the expected order. That
 * list is either local to the test or the fixture's Events(), which the test parts write to.
 * Errors are compared by their text, which RaisedText returns.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "WizardTestFixture.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "platform/ui/USpinEdit.h"
#include "session/ui/UConvertMiscUIPackage.h"
#include "session/ui/UConvertRowsSelectUIPackage.h"
#include "session/ui/UConvertSessionExecuteController.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/USimpleSummaryDlg.h"

namespace qm::test {
namespace {

class FrameworkTest : public TWizardTest {};

// The edit is registered with AddControlEvent and the tree is not, so detaching silences the edit
// alone. Typing "a" while detached records nothing, selecting the node records "tree", and typing
// "b" after AttachEvents records "first". The handler "second" is dropped although it was set
// last.
TEST_F(FrameworkTest, DetachedEventsComeBackAsTheyWereBeforeTheFirstDetach) {
    QLineEdit edit;
    edit.setObjectName("edtTable");
    QTreeWidget tree;
    tree.setObjectName("tvNodes");
    std::vector<std::string> calls;
    TDataConvertView view;
    view.SetEvent(&edit, "OnChange", [&](QObject*) { calls.push_back("first"); });
    view.SetEvent(&tree, "OnChange", [&](QObject*) { calls.push_back("tree"); });
    view.AddControlEvent(&edit, "OnChange");

    view.DetachEvents();
    EXPECT_TRUE(view.EventsDetached);
    SetControlEvent(&edit, "OnChange", [&](QObject*) { calls.push_back("second"); });
    view.DetachEvents();  // saves the second too, but the first saved wins
    edit.setText("a");
    tree.addTopLevelItem(new QTreeWidgetItem({"n"}));
    tree.setCurrentItem(tree.topLevelItem(0));  // not registered: stays live
    view.AttachEvents();
    EXPECT_FALSE(view.EventsDetached);
    edit.setText("b");
    EXPECT_EQ(calls, (std::vector<std::string>{"tree", "first"}));
    // Saved handlers are looked up by control name, a dot and the event name. A key that was not
    // saved raises with index -1 instead of giving back an empty handler.
    EXPECT_EQ(RaisedText([&] { view.SavedHandlers.GetHandler("edtOther.OnChange"); }),
              "List index out of bounds (-1)");
}

// A controller that notes what it is asked, in a shared list.
class TNoting : public TDataConvertController {
public:
    TNoting(std::string name, std::vector<std::string>& notes, bool valid = true)
        : name_(std::move(name)), notes_(notes), valid_(valid) {}
    void SaveSessionOptions() override { notes_.push_back("save " + name_); }
    void LoadSessionOptions() override { notes_.push_back("load " + name_); }
    bool Validate() override {
        notes_.push_back("validate " + name_);
        return valid_;
    }

private:
    std::string name_;
    // A reference, so that several controllers append to one list and their relative order shows.
    // The list must outlive them.
    std::vector<std::string>& notes_;
    bool valid_;
};

// Loading and validating go from the parent down, in the order the children were added, while
// saving takes the children first and the parent last. The child is built with valid set to false,
// which is why "validate last" is absent from the notes.
TEST_F(FrameworkTest, ParentsLoadBeforeTheirSubControllersAndSaveAfterThem) {
    std::vector<std::string> notes;
    TNoting parent("parent", notes), child("child", notes, false), last("last", notes);
    parent.AddSubController(&child);
    parent.AddSubController(&last);
    parent.LoadAllSessionOptions();
    parent.SaveAllSessionOptions();
    EXPECT_FALSE(parent.ValidateAll());  // stops at the child
    EXPECT_EQ(notes, (std::vector<std::string>{"load parent", "load child", "load last", "save child", "save last",
                                               "save parent", "validate parent", "validate child"}));
    // A controller with sub-controllers must bind them itself.
    EXPECT_EQ(RaisedText([&] { parent.SetUIPackage(nullptr); }),
              "Should inherited InitUIForSubControllers for TDataConvertController");
}

TEST_F(FrameworkTest, PackagesNameTheMissingControlAndTheWrongClass) {
    TSimpleSummaryDlg page;
    // Deleting a Qt widget takes it out of its parent, so the binding then meets a page without
    // that name.
    delete UUIUtil::FindComponentOrRaise(&page, "edtSkipRows");
    TConvertRowsSelectUIPackage rows;
    EXPECT_EQ(RaisedText([&] { rows.BindControls(&page); }), "Can not find 'edtSkipRows' in 'SimpleSummaryDlg'");

    TConvertMiscUIPackage misc;
    TConvertSessionExecuteController execute;
    // Handing over the package of another part raises at once, and the text gives both the
    // expected class and the real one.
    EXPECT_EQ(RaisedText([&] { execute.InitUI(&misc); }),
              "Cast Error: TPartUIPackage to TConvertExecuteUIPackage, Real type: TConvertMiscUIPackage");
}

TEST_F(FrameworkTest, ASourceChangeRefreshesTheSourceOnceThenTheOtherPartsFollowIt) {
    auto options = Types("TxtToTbl");
    auto wizard = TConvertSessionUIFactory::NewWizard(*options);
    const std::string csv = WriteCsv(Dir.Path("a.csv"), 2);
    // Drops whatever building the wizard recorded, so that the list compared below holds just the
    // effects of the new file name.
    Events().clear();
    UUIUtil::FindControlOrRaise<TFileNameEdit>(wizard->Pages[0].get(), "edtDataFile")->setFileName(ToQ(csv));
    EXPECT_EQ(Events(), (std::vector<std::string>{"refresh source", "dest", "item map", "field map", "preview"}));
    EXPECT_EQ(wizard->Session->SourceSetOptions->ItemSourceOptions->OriginColumnNames,
              (TStringList{"ID", "NAME"}));
}

TEST_F(FrameworkTest, AFailingPartNamesItselfInTheLogAndTheCallerSeesCanNotLoadSession) {
    auto options = Types("TxtToTbl");
    auto wizard = TConvertSessionUIFactory::NewWizard(*options);
    TMemoryLogAppender log;
    // The global log is given the address of a local appender, so the appender has to be removed
    // before the test ends. RaisedText catches the exception, which lets the removal run.
    TLog::Global().AddAppender(&log);
    TTestFieldMapController::FailLoad() = "Column 3 is not in the file.";
    const std::string message = RaisedText([&] { wizard->ViewConfiguration->FormMapper->LoadAll(); });
    TLog::Global().RemoveAppender(&log);
    EXPECT_EQ(message, "Can not load session");
    EXPECT_NE(log.GetText().find("Class: TTestFieldMapController.LoadSessionOptions, Column 3 is not in the file."),
              std::string::npos);
}

TEST_F(FrameworkTest, LoadingTheRowsChoiceFiresNoChange) {
    auto options = Types("TxtToTbl");
    auto wizard = TConvertSessionUIFactory::NewWizard(*options);
    TConvertRowsSelectController& rows = *wizard->ViewConfiguration->RowsSelectController;
    int changes = 0;
    // Set before the load, so a load that reported its own filling of the controls would be
    // counted.
    rows.OnChange = [&](QObject*) { ++changes; };
    // "All" with a row count from the file: loading must not save it as 0.
    rows.Options->LoadRowsType = "All";
    rows.Options->LoadRows = 40;
    rows.Options->SkipRows = 3;
    rows.LoadSessionOptions();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(rows.Options->LoadRows, 40);
    EXPECT_EQ(rows.RowsView->SkipRowsEdit->value(), 3);
    rows.RowsView->SkipRowsEdit->setValue(4);  // the user's change is reported
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// Joins the parts by hand, without a wizard: the page is bound to the package, then the controller
// gets its model, the source options and last the package. SourceSetChanged reaches the container
// and ViewResult reaches the item part, as the two recorded events show.
TEST_F(FrameworkTest, AnNToNDestinationPutsItsContainerOnThePageAndOpensResultsThroughTheItemPart) {
    const auto options = Types("TableSetToTblSet");
    auto set = App->SessionObjectFactory->NewDestSetOptions(*options);
    auto source = App->SessionObjectFactory->NewSourceSetOptions(*options);
    auto controller = UiFactory->NewDestSetController(*options);
    auto package = UiFactory->NewDestAreaUIPackage(*options);
    auto page = NewDestPage();
    package->BindControls(page.get());
    controller->SetModel(set.get());
    controller->SetSourceSetOptions(source.get());
    controller->SetUIPackage(package.get());
    // Only the container is on the page and in the tree.
    ASSERT_EQ(controller->SubControllers.size(), 1u);
    EXPECT_EQ(controller->SubControllers[0]->ClassName(), std::string("TTestContainController"));
    controller->SourceSetChanged(nullptr);
    controller->ViewResult(nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"container from TTestTableSourceOptions", "view result"}));

    // The package made for "Tbl" is a TTestDestUIPackage, which is no TNItemDestSetUIPackage, so
    // the controller raises instead of binding it.
    auto wrong = UiFactory->NewDestUIPackage("Tbl");
    EXPECT_EQ(RaisedText([&] { controller->SetUIPackage(wrong.get()); }),
              "Cast Error: TPartUIPackage to TNItemDestSetUIPackage, Real type: TTestDestUIPackage");
}

}  // namespace
}  // namespace qm::test
