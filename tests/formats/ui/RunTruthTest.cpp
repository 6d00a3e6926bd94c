// What the convert page says after a run: a Stop is no failure, a rejected row is no fault
// of the program, and neither opens the exception report or changes the windows' titles.
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "LoadWizardFixture.h"
#include "foundation/UExceptionStat.h"
#include "platform/ui/UFileNameEdit.h"
#include "tests/session/ui/WaitForRun.h"

namespace qm::test {
namespace {

class RunTruthTest : public TLoadWizardFixture {
protected:
    void SetUp() override {
        TLoadWizardFixture::SetUp();
        TExceptionStat::Start();
        TExceptionStat::SetReportHandler([this](const std::string& message) { Reports.push_back(message); });
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillmoor"));
    }
    void TearDown() override {
        TExceptionStat::SetReportHandler(nullptr);
        TExceptionStat::Stop();
        TLoadWizardFixture::TearDown();
    }
    // The run started, and its first rows written.
    void StartLongRun(TConvertWizard& wizard) {
        auto* bar = Control<QProgressBar>(wizard.ConvertPage, "pbConvert");
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(WaitUntil([&] { return bar->value() > 0 || RunEnded(wizard); }));
        ASSERT_FALSE(RunEnded(wizard)) << "the load ended before it could be stopped";
    }
    std::string Title(TConvertWizard& wizard) {
        return FromQ(Control<QLabel>(wizard.ConvertPage, "lblNotify")->text());
    }
    std::size_t Lines(const std::string& line) {
        std::istringstream memo(Memo());
        std::size_t n = 0;
        for (std::string l; std::getline(memo, l);) n += l == line;
        return n;
    }
    // What every window's title says of the run: nothing.
    void ExpectTitlesAsTheyWere(TConvertWizard& wizard) {
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Quillmoor");
        for (const auto& page : wizard.Pages)
            EXPECT_EQ(page->windowTitle().indexOf(QStringLiteral("Stop")), -1) << FromQ(page->windowTitle());
    }

    std::vector<std::string> Reports;
};

// A Replace load stopped part way: the old rows stay, the page says "Stopped" once and what the
// table kept, and neither a report nor "Error" follows.
TEST_F(RunTruthTest, StopIsSaidOnceAndIsNoError) {
    Target.Execute("insert into PEOPLE values (0, 'old');");
    const std::string csv = Target.Dir.Write("people.csv", Csv(200000));
    TConvertWizard& wizard = Build("CsvToTable");
    Later([&] {
        ToSummary(wizard, csv, "Replace");
        StartLongRun(wizard);
        Click(wizard.ConvertPage, "btnStop");
        Click(wizard.ConvertPage, "btnStop");  // a second click is no second Stop
        ASSERT_TRUE(WaitUntil([&] { return RunEnded(wizard); }, 30000)) << "Stop did not end the load";
        EXPECT_EQ(Lines("Stopped"), 1u) << Memo();
        EXPECT_NE(Memo().find("Replace rolled back: the table keeps its 1 old rows"), std::string::npos)
            << Memo();
        EXPECT_EQ(Title(wizard).find("Error"), std::string::npos) << Title(wizard);
        ExpectTitlesAsTheyWere(wizard);
        Dialogs->Answer(TModalResult::No);
        Click(wizard.ConvertPage, "btnClose");
    });
    wizard.Execute();
    EXPECT_EQ(Count("PEOPLE"), "1");
    EXPECT_TRUE(Reports.empty()) << Reports.front();
}

// Escape on the convert page stops the run as Stop does, then closes the wizard.
TEST_F(RunTruthTest, EscapeDuringARunStopsItAndClosesTheWizard) {
    const std::string csv = Target.Dir.Write("people.csv", Csv(200000));
    TConvertWizard& wizard = Build("CsvToTable");
    Later([&] {
        ToSummary(wizard, csv, "Append");
        StartLongRun(wizard);
        // The run ends, then the wizard closes on its own.
        QTest::keyClick(wizard.ConvertPage, Qt::Key_Escape);
    });
    wizard.Execute();
    EXPECT_TRUE(RunEnded(wizard));
    EXPECT_FALSE(wizard.ConvertPage->isVisible());
    EXPECT_EQ(Lines("Stopped"), 1u) << Memo();
    EXPECT_TRUE(Reports.empty()) << Reports.front();
    ExpectTitlesAsTheyWere(wizard);
}

// A rejected row is said where the user finds it (the file's line, the column by name) and in
// the bad file; the run is no failure of the program, and its bar ends full.
TEST_F(RunTruthTest, ARejectedRowIsCountedAndSaidNotReported) {
    const std::string csv = Target.Dir.Write("people.csv", "ID,NAME\r\n1,ann\r\nx,bob\r\n3,cy\r\n");
    TConvertWizard& wizard = Build("CsvToTable");
    Later([&] {
        ToSummary(wizard, csv, "Append");
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(WaitForRun(wizard));
        const std::string memo = Memo();
        EXPECT_NE(memo.find("Line 3, column ID: 'x' is not a valid integer value"), std::string::npos)
            << memo;
        EXPECT_NE(memo.find("Please see the Bad File: " + Target.Dir.Path("people_bad.txt") + "."),
                  std::string::npos)
            << memo;
        for (const char* internal : {"Executor", "SetValue", "On record index", "Set Value Error"})
            EXPECT_EQ(memo.find(internal), std::string::npos) << internal << "\n" << memo;
        EXPECT_NE(memo.find("1 rows can not convert."), std::string::npos) << memo;
        EXPECT_EQ(Title(wizard).find("Error"), std::string::npos) << Title(wizard);
        auto* bar = Control<QProgressBar>(wizard.ConvertPage, "pbConvert");
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(FromQ(Control<QLabel>(wizard.ConvertPage, "lblPercent")->text()), "100 %");
        Dialogs->Answer(TModalResult::No);
        Click(wizard.ConvertPage, "btnClose");
    });
    wizard.Execute();
    EXPECT_EQ(Count("PEOPLE"), "2");
    EXPECT_NE(TTempDir::Read(Target.Dir.Path("people_bad.txt")).find("bob"), std::string::npos);
    EXPECT_TRUE(Reports.empty()) << Reports.front();
}

// A run whose source file has gone fails, and says so, but a missing file is the user's to mend.
TEST_F(RunTruthTest, AFailedItemSaysErrorWithoutAReport) {
    const std::string csv = Target.Dir.Write("people.csv", Csv(3));
    TConvertWizard& wizard = Build("CsvToTable");
    Later([&] {
        ToSummary(wizard, csv, "Append");
        std::filesystem::remove(csv);
        Click(wizard.SummaryPage, "btnNext");
        ASSERT_TRUE(wizard.ConvertPage->isVisible());
        ASSERT_TRUE(WaitForRun(wizard));
        EXPECT_NE(Memo().find("Convert Failed"), std::string::npos) << Memo();
        EXPECT_EQ(Memo().find("ConvertSessionExecutor"), std::string::npos) << Memo();
        wizard.ConvertPage->close();
    });
    wizard.Execute();
    EXPECT_TRUE(Reports.empty()) << Reports.front();
}

}  // namespace
}  // namespace qm::test
