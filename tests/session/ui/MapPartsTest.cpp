/*
 * Checks the two mapping steps of the wizard: which source columns go to which target fields, and
 * which items of a set are converted. The field map tests build a small page by hand and run a
 * controller against plain option objects, so that data goes from options to grid and back without
 * a wizard. The item map tests build a whole wizard of sets with a factory that supplies test
 * column parts, then work it through its pages and buttons. In both halves the options are filled
 * before a load and read after a save, and messages to the user are read from Dialogs.
 */
#include <QAbstractButton>
#include <QPushButton>
#include <QCheckBox>
#include <QVBoxLayout>

#include "WizardTestFixture.h"
#include "platform/ui/UStepImage.h"
#include "session/UNItemSourceSetOptions.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UFieldMapController.h"
#include "session/ui/UFieldMapUIPackage.h"
#include "session/ui/UFieldMapView.h"
#include "session/ui/UItemMapColumnControllers.h"
#include "session/ui/UItemMapDlg.h"
#include "session/ui/UNToNItemMapController.h"

namespace qm::test {
namespace {

// A column map whose targets are free texts in column 2.
class TTextFieldMapView : public TFieldMapView {
public:
    using TFieldMapView::TFieldMapView;
    // The target is whatever text stands in the cell, so an empty cell is an empty target, which
    // is what Validate then judges.
    std::string GetTargetField(int row) override { return FromQ(Grid->cellText(colTarget, row)); }
    void SetTargetField(int row, const std::string& field) override { Grid->setCellText(colTarget, row, ToQ(field)); }
};

// Rows from the source's columns, each proposed under its own name.
class TTextFieldMapController : public TFieldMapController {
public:
    // Creates this test's own view type, on which the cast in FieldMapTest::View() relies.
    void InitUI(TUIPackage* package) override {
        View = std::make_unique<TTextFieldMapView>(*CastPartPackage<TFieldMapUIPackage>(package));
    }
    // Makes one row for each origin column, included and mapped to its own name: {"ID", "NAME"}
    // gives two rows, ID to ID and NAME to NAME. The source columns must therefore be in the
    // options before the controller loads.
    void FillRows() override {
        FieldMapView()->SetRowCount(static_cast<int>(SourceOptions->OriginColumnNames.Count()));
        for (int r = 0; r < FieldMapView()->GetRowCount(); ++r) {
            const std::string& name = SourceOptions->OriginColumnNames[static_cast<std::size_t>(r)];
            FieldMapView()->SetRowIncluded(r, true);
            FieldMapView()->SetRowSource(r, name);
            FieldMapView()->SetRowTarget(r, name);
        }
    }
    // Targets are typed as free text here, so there is no list of choices to fill.
    void FillTargetChoices() override {}
    void SourceSetChanged() override {}
    void DestSetChanged() override {}
};

// The columns of the field map grid, as the destination pages have them.
QWidget* NewFieldMapPage(bool withMapColumns) {
    // The page has no parent, so the caller owns it. The layout hands the widgets added below to
    // the page, which deletes them with itself.
    auto* page = new QWidget;
    page->setObjectName("TestFieldsDlg");
    auto* layout = new QVBoxLayout(page);
    // The box goes in first so that it has layout index 0, where the last step of this function
    // finds it again to name it.
    if (withMapColumns) layout->addWidget(new QCheckBox("Map Columns For Similar Files"));
    auto* grid = new TColumnGrid;
    grid->setObjectName("grdFields");
    // The order of the columns matters, since the view reaches them by index: the target has to be
    // column 2 for TTextFieldMapView. The widths 120 and 81 are the figures the width test
    // calculates with.
    grid->addColumn(TGridColumnKind::Check, "clmInclude", "Include", 50);
    grid->addColumn(TGridColumnKind::Text, "clmSourceColumn", "Source Column", 120);
    grid->addColumn(TGridColumnKind::Text, "clmDestColumn", "Destination Column", 120);
    grid->addColumn(TGridColumnKind::Combo, "clmDataFormat", "Date Format", 81);
    grid->addColumn(TGridColumnKind::Text, "clmNullIf", "NullIf", 60);
    layout->addWidget(grid);
    for (const char* name : {"btnSelectAll", "btnSelectNone"}) {
        auto* button = new QPushButton(name);
        button->setObjectName(name);
        layout->addWidget(button);
    }
    // Without the box, index 0 would be the grid, and naming it here would overwrite "grdFields".
    // Hence the same condition as above.
    if (withMapColumns) layout->itemAt(0)->widget()->setObjectName("cbMapColumns");
    return page;
}

class FieldMapTest : public TWizardTest {
protected:
    // Sets up page, package, options and controller in the order they depend on each other: the
    // package is bound to the page before the controller gets it, and the columns are in the
    // source before the load makes rows of them. A test that wants other saved values must put
    // them into source before calling this.
    void Build(bool withMapColumns, const std::vector<std::string>& columns) {
        page.reset(NewFieldMapPage(withMapColumns));
        package.BindControls(page.get());
        source.OriginColumnNames.Clear();
        for (const std::string& column : columns) source.OriginColumnNames.Add(column);
        controller.SetSourceOptions(&source);
        controller.SetDestOptions(&dest);
        controller.SetUIPackage(&package);
        // In place before the load, so a load that reported changes would show up in the count.
        // The button test expects exactly 3 after three clicks, which leaves no room for one.
        controller.OnChange = [this](QObject*) { ++changes; };
        controller.LoadSessionOptions();
    }
    // The cast holds once Build has run, because InitUI creates a TTextFieldMapView.
    TTextFieldMapView& View() { return static_cast<TTextFieldMapView&>(*controller.FieldMapView()); }

    // Members are destroyed in reverse order, so the page with its widgets goes last, after the
    // controller and the package that were bound to it.
    std::unique_ptr<QWidget> page;
    TFieldMapUIPackage package;
    TTestTxtSourceOptions source;
    TTestTableDestOptions dest;
    TTextFieldMapController controller;
    int changes = 0;
};

// Runs a table of grids through one view. Rows are numbered from 1 in the messages and from 0 in
// the selection, so a repeat in the third row gives "field #3" and row 2. In the case B, A, A, B
// the closer pair of A's is passed over, because the first row is compared with those below it
// before the second row has its turn. In A, empty, empty, the second row is reported for having no
// target, not the third for repeating it.
TEST_F(FieldMapTest, ValidationNamesTheFirstProblemAndSelectsItsRow) {
    struct TCase {
        const char* name;
        std::vector<std::pair<bool, std::string>> rows;  // included, target
        bool targetOptional;
        std::string message;  // empty: valid
        // Zero-based row expected to be selected, or -1 where the case makes no claim about the
        // selection.
        int selected;
    };
    const TCase cases[] = {
        {"rows 1 and 3 share a target", {{true, "A"}, {true, "B"}, {true, "A"}}, false,
         "field #3 should not same as field #1 please change it.", 2},
        {"the first repeated target wins", {{true, "B"}, {true, "A"}, {true, "A"}, {true, "B"}}, false,
         "field #4 should not same as field #1 please change it.", 3},
        {"none included", {{false, "A"}, {false, "B"}}, false, "please select table fields.", -1},
        {"row 2 without target", {{true, "A"}, {true, ""}, {true, ""}}, false, "please config field #2", 1},
        {"left-out rows may repeat", {{true, "A"}, {false, "A"}}, false, "", -1},
        {"optional targets may be empty", {{true, "A"}, {true, ""}}, true, "", -1},
        {"but not twice", {{true, ""}, {true, "A"}, {true, ""}}, true,
         "field #3 should not same as field #1 please change it.", 2},
    };
    // No source columns are needed, since the loop sets the row count and fills the cells itself.
    Build(false, {});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is shared by the cases, so messages, selection and current cell are cleared.
        // Otherwise a row selected by the case before could pass for this one's result.
        Dialogs->Clear();
        View().Grid->clearSelection();
        View().Grid->setCurrentIndex({});
        View().TargetOptional = c.targetOptional;
        View().SetRowCount(static_cast<int>(c.rows.size()));
        for (int r = 0; r < View().GetRowCount(); ++r) {
            View().SetRowIncluded(r, c.rows[static_cast<std::size_t>(r)].first);
            View().SetTargetField(r, c.rows[static_cast<std::size_t>(r)].second);
        }
        // An empty message marks a valid case: Validate must return true and no dialog may appear.
        // For the others exactly one text is expected, so a second message for the same grid would
        // fail too.
        EXPECT_EQ(View().Validate(), c.message.empty());
        EXPECT_EQ(Dialogs->Texts(), c.message.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.message});
        if (c.selected >= 0) {
            EXPECT_EQ(View().GetSelectedRow(), c.selected);
        }
    }
}

// Columns are saved as zero-based positions among the source's columns: with NAME left out, ID and
// BORN become "0" and "2". The destination gets items just for the included rows, so BIRTH stands
// in grid row 2 but is item 1.
TEST_F(FieldMapTest, SavesTheIncludedRowsAndLoadsThemBack) {
    Build(false, {"ID", "NAME", "BORN"});
    View().SetRowIncluded(1, false);
    View().SetTargetField(2, "BIRTH");
    View().SetRowFormat(2, "yyyy-mm-dd");
    controller.SaveSessionOptions();
    // The page has no box for mapping, and saving then counts the mapping as switched on.
    EXPECT_TRUE(source.MapColumns);
    EXPECT_EQ(source.Columns, (TStringList{"0", "2"}));
    EXPECT_EQ(source.SelectedColumnNames, (TStringList{"ID", "BORN"}));
    ASSERT_EQ(dest.GetItemCount(), 2u);
    EXPECT_EQ(dest.GetItemName(1), "BIRTH");
    // The test enters nothing for this value, so "NULL" is what a row has from the start.
    EXPECT_EQ(dest.GetItemNullIf(0), "NULL");

    // A second controller with its own page loads from the same two option objects, so whatever it
    // shows must have come through the saved options and not from the first grid.
    TTextFieldMapController again;
    TFieldMapUIPackage otherPackage;
    std::unique_ptr<QWidget> other(NewFieldMapPage(false));
    otherPackage.BindControls(other.get());
    again.SetSourceOptions(&source);
    again.SetDestOptions(&dest);
    again.SetUIPackage(&otherPackage);
    again.LoadSessionOptions();
    TFieldMapView& view = *again.FieldMapView();
    EXPECT_EQ(view.GetIncludedRows(), (TStringList{"0", "2"}));
    // FillRows proposes "NAME" for this row. The load has to clear that proposal because the saved
    // map leaves the row out.
    EXPECT_EQ(view.GetTargetField(1), "");
    EXPECT_EQ(view.GetTargetField(2), "BIRTH");
}

TEST_F(FieldMapTest, TheMapColumnsBoxShowsTheGridAndUncheckedKeepsTheSelection) {
    // The saved selection is set before Build, whose load decides from MapColumns whether the grid
    // is shown.
    source.MapColumns = false;
    source.Columns = TStringList{"1"};
    source.SelectedColumnNames = TStringList{"NAME"};
    Build(true, {"ID", "NAME"});
    QCheckBox* box = package.MapColumnsCheckBox;
    ASSERT_NE(box, nullptr);
    // The page itself is not shown in this test, so isVisible would be false either way.
    // isVisibleTo tells whether the grid would appear if the page did.
    EXPECT_FALSE(View().Grid->isVisibleTo(page.get()));
    EXPECT_TRUE(View().Validate());  // unchecked: nothing to check
    controller.SaveSessionOptions();
    EXPECT_FALSE(source.MapColumns);
    // With the box unchecked, saving leaves the columns stored earlier as they are instead of
    // replacing them with the rows of the hidden grid.
    EXPECT_EQ(source.Columns, (TStringList{"1"}));
    box->setChecked(true);
    EXPECT_TRUE(View().Grid->isVisibleTo(page.get()));
    EXPECT_TRUE(View().SelectAllButton->isVisibleTo(page.get()));
    box->setChecked(false);
    EXPECT_FALSE(View().SelectNoneButton->isVisibleTo(page.get()));
}

// Three clicks give three reports, the second one included although it finds the rows already
// cleared. The hidden format column gives half its width to the source column and half to the
// target column: 120 + 40 = 160 for each.
TEST_F(FieldMapTest, SelectAllAndNoneNotifyAndHiddenColumnsLendTheirWidth) {
    Build(false, {"ID", "NAME"});
    View().SelectNoneButton->click();
    EXPECT_TRUE(View().GetIncludedRows().Count() == 0);
    View().SelectNoneButton->click();  // nothing changes, still reported
    View().SelectAllButton->click();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(View().GetIncludedRows().Count(), 2u);

    TColumnGrid* grid = View().Grid;
    View().SetFormatChoices({});  // no choices: no format column; 81 / 2 rounds to 40
    EXPECT_FALSE(grid->column(TFieldMapView::colFormat)->isVisible());
    EXPECT_EQ(grid->column(TFieldMapView::colSource)->width(), 160);
    EXPECT_EQ(grid->column(TFieldMapView::colTarget)->width(), 160);
    // The column is already hidden, but hiding it again still shares out its present width: 160 +
    // 42 = 202. The widths 81 and 83 both end in a half when divided, one rounding down and the
    // other up, which tells rounding to even from plain rounding.
    grid->column(TFieldMapView::colFormat)->setWidth(83);  // 41.5 rounds to the even 42
    View().HideFormatColumn();
    EXPECT_EQ(grid->column(TFieldMapView::colSource)->width(), 202);
}

// --- item map

class TTestItemSourceColumnView : public TItemMapSourceColumnView {
public:
    // A virtual call in a constructor runs the version of the class under construction, here the
    // empty one below, so the columns stay as the page made them.
    explicit TTestItemSourceColumnView(TItemMapUIPackage& package) : TItemMapSourceColumnView(package) {
        PrepareColumns();
    }
    void PrepareColumns() override {}
};

class TTestItemSourceColumnController : public TItemMapSourceColumnController {
    QM_CLASS(TTestItemSourceColumnController)
public:
    void InitUI(TUIPackage* package) override {
        View = std::make_unique<TTestItemSourceColumnView>(*CastPartPackage<TItemMapUIPackage>(package));
    }
};

class TTestItemDestColumnView : public TItemMapDestColumnView {
public:
    using TItemMapDestColumnView::TItemMapDestColumnView;
    void PrepareColumn() override {}
};

class TTestItemDestColumnController : public TItemMapDestColumnController {
    QM_CLASS(TTestItemDestColumnController)
public:
    // Set in the constructor, so both flags are in place before InitUI can run. The test of the
    // map page then expects both columns to be hidden.
    TTestItemDestColumnController() { HideDestItemColumn = HideFieldsColumn = true; }
    void InitUI(TUIPackage* package) override {
        View = std::make_unique<TTestItemDestColumnView>(CastPartPackage<TItemMapUIPackage>(package)->ItemGrid);
        // The base class goes on with its own set-up once the view exists.
        TItemMapDestColumnController::InitUI(package);
    }
    void SourceSetChanged() override { Events().push_back("dest column"); }
    void DestSetChanged(QObject*) override {}
    void AfterRun() override { Events().push_back("dest column after run"); }
};

class TTestFieldsConfigController : public TItemMapFiledsConfigColumnController {
    QM_CLASS(TTestFieldsConfigController)
public:
    // Leaves a mark in Events(), by which the item grid test sees that choosing tables reached
    // this column.
    void UpdateFromSets() override { Events().push_back("fields config"); }
};

// The test pages, with a destination set page and the N-to-N columns.
class TNToNUiFactory : public TTestUiFactory {
public:
    using TTestUiFactory::TTestUiFactory;
    // Supplies a page for "DestSet" and passes other names on to the base factory.
    std::unique_ptr<TWizardDlg> NewDlg(const std::string& itemType, const std::string& pageName) override {
        if (pageName == "DestSet") return NewDestPage();
        return TTestUiFactory::NewDlg(itemType, pageName);
    }
    std::unique_ptr<TDataConvertController> NewItemMapSourceColumnController(const std::string&) override {
        return std::make_unique<TTestItemSourceColumnController>();
    }
    std::unique_ptr<TDataConvertController> NewItemMapDestColumnController(const std::string&) override {
        return std::make_unique<TTestItemDestColumnController>();
    }
    std::unique_ptr<TDataConvertController> NewItemMapFiledsConfigColumnController(const std::string&) override {
        return std::make_unique<TTestFieldsConfigController>();
    }
};

class ItemMapTest : public TWizardTest {
protected:
    // The base set-up has to come first, as App is needed to build the factory. Assigning
    // UiFactory destroys the one held before, so the global pointer must be moved to the new one
    // at once.
    void SetUp() override {
        TWizardTest::SetUp();
        UiFactory = std::make_unique<TNToNUiFactory>(*App->SessionObjectFactory);
        GlobalSessionUIFactory = UiFactory.get();
    }
    // Replaces the wizard of an earlier call, so references taken from that one, such as pages or
    // views, must not be used afterwards.
    TConvertWizard& Build() {
        options_ = Types("TableSetToTblSet");
        wizard_ = TConvertSessionUIFactory::NewWizard(*options_);
        return *wizard_;
    }
    TNToNWizard& Wizard() { return static_cast<TNToNWizard&>(*wizard_); }
    // Casting to a reference throws if the wizard has another kind of item map, so a wrong set-up
    // ends the test here.
    TNToNItemMapController& Map() {
        return dynamic_cast<TNToNItemMapController&>(*wizard_->ViewConfiguration->ItemMapController);
    }
    TColumnGrid* Grid() { return UUIUtil::FindControlOrRaise<TColumnGrid>(Wizard().MapPage, "grdTables"); }
    // Types the table names, separated by commas, and presses Next, which leaves the source page
    // for the destination page. Build must have been called before.
    void ChooseTables(const std::string& tables) {
        UUIUtil::FindControlOrRaise<QLineEdit>(Wizard().SourceSetPage, "edtTables")->setText(ToQ(tables));
        Wizard().SourceSetPage->NextButton()->click();
    }

    // Declared before the wizard, so the options it was built from are destroyed after it.
    std::unique_ptr<TConvertTypeOptions> options_;
    std::unique_ptr<TConvertWizard> wizard_;
};

// The page titles and the texts of the step image are separate lists: the second page is titled
// "Target" but its step reads "Set Target Set".
TEST_F(ItemMapTest, TheWizardOfSetsHasAMapPage) {
    TConvertWizard& wizard = Build();
    std::vector<std::string> captions;
    for (const auto& page : wizard.Pages) captions.push_back(FromQ(page->windowTitle()));
    EXPECT_EQ(captions, (std::vector<std::string>{"Open Source", "Target", "Map", "Summary", "Convert"}));
    std::vector<std::string> comments;
    for (const auto& step : wizard.Pages[0]->StepImage->steps()) comments.push_back(FromQ(step.Comment));
    EXPECT_EQ(comments,
              (std::vector<std::string>{"Open Source Set", "Set Target Set", "Map Items", "Summary", "Convert Data"}));
    EXPECT_EQ(wizard.ConvertPage->ViewButton()->text(), "View Last");
    EXPECT_NE(dynamic_cast<TItemMapDlg*>(Wizard().MapPage), nullptr);
    // Both hidden columns lend their width to their neighbours.
    EXPECT_FALSE(Grid()->column(imcDest)->isVisible());
    EXPECT_FALSE(Grid()->column(imcFields)->isVisible());
    // The destination column's 170 go half to the fields column, which then
    // hides with 135: 67.5 rounds to the even 68.
    EXPECT_EQ(Grid()->column(imcSource)->width(), 170 + 85 + 68);
    EXPECT_EQ(Grid()->column(imcResult)->width(), 120 + 68);
    Snapshot(Wizard().MapPage);
}

TEST_F(ItemMapTest, NextKeepsThePlaceAndSizeAndFocusesTheFirstInput) {
    Build();
    TWizardDlg* source = Wizard().SourceSetPage;
    source->show();
    source->resize(800, 600);
    // Read after the resize, since the next page is expected to take over this very rectangle.
    const QRect where = source->geometry();
    ChooseTables("A,B");
    TWizardDlg* dest = Wizard().DestPage;
    ASSERT_TRUE(dest->isVisible());
    EXPECT_FALSE(source->isVisible());
    EXPECT_EQ(dest->geometry(), where);
    ASSERT_NE(dest->focusWidget(), nullptr);
    EXPECT_EQ(dest->focusWidget()->objectName().toStdString(), "edtTable");
    // Closes the last page still on screen before the wizard is destroyed.
    dest->hide();
}

// Follows the chosen tables from the source page into the grid, then through a save and back
// through two loads. New rows start checked, so A, B and C are all taken until a button or a box
// says otherwise.
TEST_F(ItemMapTest, TheItemGridFollowsTheSetAndSavesTheChosenItems) {
    Build();
    auto& view = Map().SourceColumnController->SourceView();
    ChooseTables("A,B,C");
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(view.GetCheckedItems(), (TStringList{"A", "B", "C"}));
    EXPECT_NE(std::find(Events().begin(), Events().end(), "fields config"), Events().end());

    int changes = 0;
    Map().OnChange = [&](QObject*) { ++changes; };
    UUIUtil::FindControlOrRaise<QAbstractButton>(Wizard().MapPage, "btnSelectNone")->click();
    EXPECT_FALSE(view.Validate());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"please select items"});
    UUIUtil::FindControlOrRaise<QAbstractButton>(Wizard().MapPage, "btnSelectAll")->click();
    EXPECT_EQ(changes, 0);  // the buttons report nothing

    // Row 1 is B. Unchecking it means that not all items are taken, so the save clears
    // IncludeAllSourceItems and stores the names A and C.
    Grid()->setChecked(imcInclude, 1, false);
    Map().SaveAllSessionOptions();
    auto& options = dynamic_cast<TNToNItemMapOptions&>(*wizard_->Session->ItemMapOptions);
    EXPECT_FALSE(options.SourceColumn->IncludeAllSourceItems);
    EXPECT_EQ(options.SourceColumn->GetItemNames(), (TStringList{"A", "C"}));
    EXPECT_EQ(options.GetItemCount(), 2u);

    // Loading keeps the rows and sets their boxes; all of them when all were taken.
    options.SourceColumn->SetItems(TStringList{"b"});
    Map().LoadAllSessionOptions();
    EXPECT_EQ(view.GetCheckedItems(), (TStringList{"B"}));
    // The name list still holds just "b", so this shows that the flag wins over the list when
    // loading.
    options.SourceColumn->IncludeAllSourceItems = true;
    Map().LoadAllSessionOptions();
    EXPECT_TRUE(view.AllChecked());
}

// Saves a session with one wizard and opens it with a second, so that nothing but the file carries
// the choice over. Going back from the summary must lead to the map, the page before it in the
// wizard.
TEST_F(ItemMapTest, ALoadedSessionOpensAtTheSummaryAndGoesBackToTheMap) {
    const std::string file = Dir.Path("all.ula");
    {
        TConvertWizard& first = Build();
        auto& options = dynamic_cast<TNToNItemMapOptions&>(*first.Session->ItemMapOptions);
        options.SourceColumn->SetItems(TStringList{"A", "B"});
        // A saved set lists its tables (a set without any opens where they are chosen).
        auto& set = dynamic_cast<TNItemSourceSetOptions&>(*first.Session->SourceSetOptions);
        dynamic_cast<TTestSchemaChoiceOptions&>(*set.SetChoice).Tables = {"A", "B"};
        first.Session->SaveToFile(file);
    }
    TConvertWizard& wizard = Build();
    // Must be queued before LoadSessionFile, which shows the summary and comes back after the last
    // page is closed. The steps inside run while it waits, and closing the map page is what lets
    // it return.
    Later([&] {
        EXPECT_TRUE(wizard.SummaryPage->isVisible());
        wizard.SummaryPage->BackButton()->click();
        EXPECT_TRUE(Wizard().MapPage->isVisible());
        EXPECT_FALSE(wizard.SummaryPage->isVisible());
        Wizard().MapPage->close();
    });
    wizard.LoadSessionFile(file);
    for (const auto& page : wizard.Pages) EXPECT_FALSE(page->isVisible());
}

}  // namespace
}  // namespace qm::test
