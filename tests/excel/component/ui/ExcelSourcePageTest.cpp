#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../ExcelSourceFixture.h"
#include "excel/component/UAdoExcelObject.h"
#include "excel/component/UExcelSourceOptions.h"
#include "excel/component/UNativeExcelObject.h"
#include "excel/component/ui/UExcelSourceController.h"
#include "excel/component/ui/UExcelSourcePageClassInit.h"
#include "excel/component/ui/UExcelSourceUIPackage.h"
#include "excel/component/ui/UOpenExcelDlg.h"
#include "formats/ui/UXmlSourceUIPackage.h"
#include "foundation/URttiUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"
#include "session/ui/UPageReads.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UOpenExcelDlg.h"

namespace qm::test {
namespace {

// Lets the event loop run until the page's reads are over (a minute at most).
void Settle(const TExcelSourceView& view) {
    QElapsedTimer clock;
    clock.start();
    while (view.Busy() && clock.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(view.Busy()) << "the workbook read did not end";
}

// A workbook access that holds its read until let go (20 s at most, so a page that never
// stops it fails the test instead of hanging it). Following the read's progress event it
// stops once the page gives the read up; deaf, it reads on regardless.
class THeldExcelObject : public TNativeExcelObject {
public:
    THeldExcelObject(std::atomic<bool>& go, bool deaf) : go_(go), deaf_(deaf) {}
    void OpenFile() override {
        for (int waited = 0; !go_ && waited < 20000; ++waited) {
            if (!deaf_ && OnReadProgress && !OnReadProgress(0)) {
                ++Stops;
                throw EAbort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        TNativeExcelObject::OpenFile();
    }
    static inline std::atomic<int> Stops{0};

private:
    std::atomic<bool>& go_;
    bool deaf_;
};

std::unique_ptr<TAdaptiveExcelReader> HeldReader(std::atomic<bool>& go, bool deaf) {
    return std::make_unique<TAdaptiveExcelReader>(std::make_unique<THeldExcelObject>(go, deaf),
                                                  std::make_unique<TAdoExcelObject>());
}

// Saved that many seconds ago: its stamp tells it from a later version (a file saved within a
// time stamp's tick of a read is read again once it has settled).
void Age(const std::string& file, int seconds) {
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// One sheet "Data": a header row and `rows` rows of six columns.
std::string LargeWorkbook(const TTempDir& dir, int rows) {
    std::string xml = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Id</t></is></c>"
                      "<c r=\"B1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>";
    for (int r = 2; r <= rows + 1; ++r) {
        const std::string n = std::to_string(r);
        xml += "<row r=\"" + n + "\">";
        for (const char col : std::string("ABCDEF"))
            xml += std::string("<c r=\"") + col + n + "\"><v>" + n + (col == 'A' ? "" : ".25") + "</v></c>";
        xml += "</row>";
    }
    TXlsxParts parts;
    parts.Sheets.emplace_back("Data", SheetXml(xml));
    return parts.Write(dir, "large.xlsx");
}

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
    TExcelSourceView& View() { return Controller.ExcelView(); }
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
    Settle(View());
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
    Settle(View());
    EXPECT_EQ(Page->ui->cbbSheet->currentText(), "Lines");
    EXPECT_FALSE(Page->ui->chkHeader->isChecked());
    EXPECT_EQ(Rows(), "3 Rows");
    EXPECT_TRUE(Dialogs->Texts().empty());

    Options.SetSheet("Archive");
    Controller.LoadSessionOptions();
    Settle(View());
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
    Settle(View());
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
    Settle(View());
    EXPECT_EQ(Items(), "All;Orders;Lines;");
    EXPECT_EQ(Rows(), "10 Rows");
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(ExcelPageTest, ALargeWorkbookIsReadWhileTheWindowStaysLive) {
    const std::string large = LargeWorkbook(Dir, 20000);
    Age(large, 60);
    Build();
    // What a timer on the GUI thread sees while the read runs.
    int ticks = 0, readingTicks = 0, mostPermille = 0;
    bool progressShown = true, controlsOff = true, grabbed = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (!View().Reading()) return;
        ++readingTicks;
        progressShown = progressShown && Page->ui->prgRead->isVisible() && Page->ui->lblRead->isVisible();
        controlsOff = controlsOff && !Page->ui->cbbSheet->isEnabled() && !Page->ui->chkHeader->isEnabled();
        if (Page->ui->prgRead->maximum() == 1000) mostPermille = std::max(mostPermille, Page->ui->prgRead->value());
        if (mostPermille >= 100 && !grabbed) {
            grabbed = true;
            GrabNow(Page, "OpenExcelDlg_reading");
        }
    });
    timer.start(5);
    Page->resize(760, 460);
    Page->show();
    const std::int64_t reads = TNativeExcelObject::ReadCount();
    Choose(large);
    EXPECT_TRUE(View().Reading());
    EXPECT_EQ(Page->ui->lblRead->text(), "Reading \"large.xlsx\" ...");
    // Leaving the page now would save a sheet nobody chose.
    EXPECT_FALSE(Controller.ValidateAll());
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"The workbook is still being read. Please wait."});
    Settle(View());
    timer.stop();
    // Read once: the session's model takes the page's read instead of reading on this thread.
    EXPECT_EQ(TNativeExcelObject::ReadCount(), reads + 1);
    EXPECT_GE(readingTicks, 3);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(controlsOff);
    EXPECT_GT(mostPermille, 0);
    // Afterwards the page is as a read on the GUI thread left it.
    EXPECT_FALSE(Page->ui->prgRead->isVisible());
    EXPECT_TRUE(Page->ui->cbbSheet->isEnabled());
    EXPECT_EQ(Items(), "All;Data;");
    EXPECT_TRUE(Page->ui->chkHeader->isChecked());
    EXPECT_EQ(Rows(), "20000 Rows");
    EXPECT_EQ(Page->ui->grdSheet->rowCount(), 11);
    EXPECT_EQ(Page->ui->grdSheet->cell(2, 10), "11.25");
    EXPECT_EQ(Options.Sheet, "Data");
    GrabNow(Page, "OpenExcelDlg_read");
    EXPECT_TRUE(Controller.ValidateAll());
    EXPECT_EQ(Dialogs->Texts().size(), 1u);
}

TEST_F(ExcelPageTest, AnotherFileChosenMidReadIsTheOneShown) {
    const std::string large = LargeWorkbook(Dir, 20000);
    Build();
    // A real read given up: the package read stops, the last file shows.
    Choose(large);
    ASSERT_TRUE(View().Reading());
    // The wizard waits for the page (Next on the summary, a session run) while it reads.
    EXPECT_TRUE(UPageReads::Reading(Page));
    Choose(Book);
    Settle(View());
    EXPECT_FALSE(UPageReads::Reading(Page));
    EXPECT_EQ(Items(), "All;Orders;Lines;");
    EXPECT_EQ(Rows(), "10 Rows");

    // A given-up read that ends after the last one: its workbook is never shown, and what the
    // session asked for applies to the last file only.
    std::atomic<bool> go{false};
    View().MakeReader = [&] { return HeldReader(go, true); };
    const std::string other = Workbook(Dir, "other.xlsx", {{"Other", {{"Name"}, {"x"}}}});
    Choose(other);
    View().MakeReader = [] { return std::make_unique<TAdaptiveExcelReader>(); };
    Options.SetSourceFile(Book);
    Options.SetSheet("Lines");
    Options.Header = true;
    Controller.LoadSessionOptions();
    // Saved before the sheets are listed, the session keeps its choices.
    Controller.SaveSessionOptions();
    EXPECT_EQ(Options.Sheet, "Lines");
    EXPECT_TRUE(Options.Header);
    while (View().Reading()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(View().Busy());
    // The given-up read still running holds nothing up.
    EXPECT_FALSE(UPageReads::Reading(Page));
    EXPECT_EQ(Page->ui->cbbSheet->currentText(), "Lines");
    go = true;
    Settle(View());
    EXPECT_EQ(Items(), "All;Orders;Lines;");
    EXPECT_EQ(Page->ui->cbbSheet->currentText(), "Lines");
    EXPECT_EQ(Rows(), "2 Rows");
    EXPECT_EQ(Options.GetSourceFile(), Book);
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(ExcelPageTest, APageGoneMidReadStopsTheRead) {
    const std::string large = LargeWorkbook(Dir, 20000);
    // The page's parts going in either order, on a real read and on one that waits until told
    // to stop.
    for (const bool formFirst : {false, true}) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(formFirst ? "form first" : "view first") + (held ? ", held" : ""));
            auto page = std::make_unique<TOpenExcelDlg>();
            TExcelSourceUIPackage package;
            package.SetType = "SetType1To1";
            package.BindControls(page.get());
            auto controller = std::make_unique<TExcelSourceController>();
            controller->SetModel(&Options);
            controller->SetUIPackage(&package);
            std::atomic<bool> go{false};
            if (held) controller->ExcelView().MakeReader = [&] { return HeldReader(go, false); };
            const int stops = THeldExcelObject::Stops;
            page->ui->edtDataFile->setFileName(QString::fromStdString(large));
            ASSERT_TRUE(controller->ExcelView().Reading());
            if (formFirst) page.reset();
            controller.reset();
            page.reset();
            if (held) {
                EXPECT_EQ(THeldExcelObject::Stops, stops + 1);
            }
            ProcessEvents();
        }
    }
    EXPECT_TRUE(Dialogs->Texts().empty());
}

// The page tells a changed workbook by its stamp, which tells nothing within a time stamp's tick
// of a change: a workbook saved again just now is taken as read until its stamp settles.
TEST_F(ExcelPageTest, AWorkbookChangedOnDiskIsReadAgainOffTheWindow) {
    Age(Book, 60);
    Build();
    Choose(Book);
    Settle(View());
    Page->ui->cbbSheet->setCurrentIndex(2);
    emit Page->ui->cbbSheet->activated(2);
    ASSERT_FALSE(Page->ui->chkHeader->isChecked());
    ASSERT_EQ(Rows(), "3 Rows");
    const std::int64_t reads = TNativeExcelObject::ReadCount();
    // Saved again elsewhere: Lines grows and comes first.
    Workbook(Dir, "orders.xlsx", {{"Lines", {{"Line", "Qty"}, {"1", "5"}, {"2", "6"}, {"3", "7"}}}, {"Orders", {{"OrderId"}}}});
    Page->ui->chkHeader->setChecked(true);
    EXPECT_FALSE(View().Reading());
    EXPECT_EQ(Rows(), "2 Rows");
    Page->ui->chkHeader->setChecked(false);
    EXPECT_EQ(TNativeExcelObject::ReadCount(), reads);
    Age(Book, 30);
    Page->ui->chkHeader->setChecked(true);
    EXPECT_TRUE(View().Reading());
    Settle(View());
    EXPECT_EQ(TNativeExcelObject::ReadCount(), reads + 1);
    EXPECT_EQ(Items(), "All;Lines;Orders;");
    EXPECT_EQ(Page->ui->cbbSheet->currentText(), "Lines");
    EXPECT_TRUE(Page->ui->chkHeader->isChecked());
    EXPECT_EQ(Rows(), "3 Rows");
    EXPECT_EQ(Page->ui->grdSheet->cell(2, 3), "7");
    EXPECT_EQ(Options.Sheet, "Lines");
    EXPECT_TRUE(Options.Header);
    EXPECT_TRUE(Dialogs->Texts().empty());
    // Read once for the page and the model.
    EXPECT_EQ(Options.Sources, View().Sources());

    // Gone meanwhile: reported once, the page empty.
    std::filesystem::remove(Book);
    Page->ui->chkHeader->setChecked(false);
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Excel File: \"" + Book + "\" not exists."});
    EXPECT_EQ(Page->ui->cbbSheet->count(), 0);
}

TEST_F(ExcelPageTest, AnUnreadableWorkbookIsReportedAndThePageGoesOn) {
    Build();
    const std::string damaged = Dir.Write("damaged.xlsx", "PK\x03\x04 not a package at all");
    Choose(damaged);
    Settle(View());
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    EXPECT_EQ(Dialogs->Texts()[0].rfind("Can not read file \"" + damaged + "\" as Excel file: ", 0), 0u)
        << Dialogs->Texts()[0];
    EXPECT_EQ(Page->ui->cbbSheet->count(), 0);
    EXPECT_TRUE(Page->ui->cbbSheet->isEnabled());
    EXPECT_FALSE(Page->ui->prgRead->isVisible());
    Choose(Book);
    Settle(View());
    EXPECT_EQ(Items(), "All;Orders;Lines;");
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

// The read the page follows on its worker: shares of the file that only grow, and a read
// stopped half way that leaves nothing behind for the next one to take as read.
TEST(ExcelPageRead, AStoppedReadLeavesNoHalfReadWorkbook) {
    TTempDir dir;
    const std::string large = LargeWorkbook(dir, 2000);
    TNativeExcelObject object;
    std::vector<double> shares;
    object.OnReadProgress = [&](double share) {
        shares.push_back(share);
        return shares.size() < 3;
    };
    const std::int64_t reads = TNativeExcelObject::ReadCount();
    EXPECT_THROW(object.Open(large), EAbort);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_LT(shares.back(), 1.0);

    shares.clear();
    object.OnReadProgress = [&](double share) {
        shares.push_back(share);
        return true;
    };
    object.Open(large);
    EXPECT_EQ(TNativeExcelObject::ReadCount(), reads + 2);
    EXPECT_EQ(object.RowCounts["Data"], 2001);
    EXPECT_EQ(shares.back(), 1.0);
}

}  // namespace
}  // namespace qm::test
