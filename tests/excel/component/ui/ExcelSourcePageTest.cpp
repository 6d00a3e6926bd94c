#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "../ExcelSourceFixture.h"
#include "excel/component/UExcelSourceOptions.h"
#include "excel/component/ui/UExcelSourceController.h"
#include "excel/component/ui/UExcelSourcePageClassInit.h"
#include "excel/component/ui/UExcelSourceUIPackage.h"
#include "excel/component/ui/UOpenExcelDlg.h"
#include "formats/ui/UXmlSourceUIPackage.h"
#include "foundation/URttiUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UOpenExcelDlg.h"

namespace qm::test {
namespace {

class ExcelPageTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        TRows orders{{"OrderId", "Customer"}};
        for (int i = 1; i <= 10; ++i) orders.push_back({std::to_string(i), "C" + std::to_string(i)});
        Book = Workbook(Dir, "orders.xlsx",
                        {{"Orders", orders}, {"Lines", {{"Line", "Qty"}, {"1", "5"}, {"2", "6"}}}});
    }
    // A page for a single workbook, or for the files of a set.
    void Build(const std::string& setType = "SetType1To1") {
        Page = BuildForm<TOpenExcelDlg>();
        Package.SetType = setType;
        Package.BindControls(Page);
        Controller.SetModel(&Options);
        Controller.SetUIPackage(&Package);
        Controller.OnChange = [this](QObject*) { ++Changes; };
    }
    void Choose(const std::string& file) { Page->ui->edtDataFile->setFileName(QString::fromStdString(file)); }
    std::string Rows() const { return Page->ui->lblRows->text().toStdString(); }
    std::string Items() const {
        std::string items;
        for (int i = 0; i < Page->ui->cbbSheet->count(); ++i) items += Page->ui->cbbSheet->itemText(i).toStdString() + ";";
        return items;
    }

    TTempDir Dir;
    std::string Book;
    TOpenExcelDlg* Page = nullptr;
    TExcelSourceOptions Options;
    TExcelSourceUIPackage Package;
    TExcelSourceController Controller;
    int Changes = 0;
};

TEST_F(ExcelPageTest, AWorkbookListsItsSheetsAndPreviewsTheFirst) {
    Build();
    Choose(Book);
    EXPECT_EQ(Items(), "All;Orders;Lines;");
    EXPECT_EQ(Page->ui->cbbSheet->currentText(), "Orders");
    // "OrderId" looks like a field name.
    EXPECT_TRUE(Page->ui->chkHeader->isChecked());
    EXPECT_EQ(Rows(), "10 Rows");
    TStringGrid& grid = *Page->ui->grdSheet;
    EXPECT_EQ(grid.rowCount(), 11);
    EXPECT_EQ(grid.cell(1, 0), "OrderId");
    EXPECT_EQ(grid.cell(2, 10), "C10");
    EXPECT_EQ(Options.GetSourceFile(), Book);
    EXPECT_EQ(Options.Sheet, "Orders");
    EXPECT_TRUE(Options.Header);
    EXPECT_GT(Changes, 0);

    // Without the header every row is a record; the preview stops at ten.
    Page->ui->chkHeader->setChecked(false);
    EXPECT_EQ(Rows(), "11 Rows");
    EXPECT_EQ(grid.rowCount(), 11);
    EXPECT_EQ(grid.cell(1, 1), "OrderId");
    EXPECT_FALSE(Options.Header);

    // All sheets: every record, the first sheet's first.
    Page->ui->cbbSheet->setCurrentIndex(0);
    emit Page->ui->cbbSheet->activated(0);
    EXPECT_TRUE(Page->ui->chkHeader->isChecked());
    EXPECT_EQ(Rows(), "12 Rows");
    EXPECT_EQ(grid.cell(2, 1), "C1");
    EXPECT_EQ(Options.Sheet, "All");
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(ExcelPageTest, SavedChoicesShowAgainAndMissingOnesAreNamed) {
    Build();
    Options.SetSourceFile(Book);
    Options.SetSheet("Lines$");
    Options.Header = false;
    Controller.LoadSessionOptions();
    EXPECT_EQ(Page->ui->cbbSheet->currentText(), "Lines");
    EXPECT_FALSE(Page->ui->chkHeader->isChecked());
    EXPECT_EQ(Rows(), "3 Rows");
    EXPECT_TRUE(Dialogs->Texts().empty());

    Options.SetSheet("Archive");
    Controller.LoadSessionOptions();
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Sheet: \"Archive\" not exists."});
    EXPECT_EQ(Page->ui->cbbSheet->currentIndex(), -1);

    Dialogs->Clear();
    const std::string gone = Dir.Path("gone.xlsx");
    Choose(gone);
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Excel File: \"" + gone + "\" not exists."});
    EXPECT_EQ(Page->ui->cbbSheet->count(), 0);
}

TEST_F(ExcelPageTest, LeavingThePageWantsAnExistingFileUnlessASetGivesIt) {
    Build();
    EXPECT_FALSE(Controller.ValidateAll());
    const std::string gone = Dir.Path("gone.xlsx");
    Choose(gone);  // reported once on choosing, once on leaving
    EXPECT_FALSE(Controller.ValidateAll());
    Choose(Book);
    EXPECT_TRUE(Controller.ValidateAll());
    const std::string missing = "Excel File: \"" + gone + "\" not exists.";
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"Please select data file.", missing, missing}));
}

TEST_F(ExcelPageTest, APageForASetTakesItsFileFromTheSet) {
    Build("SetTypeNTo1");
    EXPECT_FALSE(Page->ui->edtDataFile->isEnabled());
    EXPECT_NE(Package.DataFileLabel, nullptr);
    EXPECT_TRUE(Controller.ValidateAll());
    Controller.SetSourceItem(Book);
    EXPECT_EQ(Items(), "All;Orders;Lines;");
    EXPECT_EQ(Rows(), "10 Rows");
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(ExcelPageTest, ThePartsAreMadeByNameAndRefuseAnotherPagesControls) {
    RegisterExcelSourcePageClasses();
    auto package = TRttiUtil::CreateAs<TUIPackage>("UExcelSourceUIPackage.TExcelSourceUIPackage");
    EXPECT_STREQ(package->ClassName(), "TExcelSourceUIPackage");
    auto controller = TRttiUtil::CreateAs<TDataConvertController>("UExcelSourceController.TExcelSourceController");
    TXmlSourceUIPackage other;
    EXPECT_EQ(RaisedText([&] { controller->InitUI(&other); }),
              "Cast Error: TPartUIPackage to TExcelSourceUIPackage, Real type: TXmlSourceUIPackage");
}

}  // namespace
}  // namespace qm::test
