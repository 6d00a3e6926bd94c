#include <QAbstractButton>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "WizardTestFixture.h"
#include "foundation/USystemUtil.h"
#include "platform/ui/UStepImage.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UOpenUrlDlg.h"
#include "tests/platform/http/LoopbackHttpServer.h"
#include "ui_UOpenUrlDlg.h"

namespace qm::test {
namespace {

class UrlPageTest : public TWizardTest {
protected:
    TOpenUrlDlg* Page(const std::string& sourceType) {
        TOpenUrlDlg* page = BuildForm<TOpenUrlDlg>();
        page->SourceType = sourceType;
        return page;
    }
    static std::string AppFolder() { return USystemUtil::GetAppDataSubfolder("Quillmoor"); }
};

TEST_F(UrlPageTest, TheFileNameComesFromTheUrl) {
    const struct {
        const char* type;
        const char* url;
        const char* name;
    } cases[] = {
        {"Csv", "http://h/data/orders.csv?x=1", "orders.csv"},
        {"Csv", "http://h/data/", "a.csv"},
        {"Json", "http://h/?q=1", "a.json"},
        {"Excel", "http://h/book.xls", "book.xls"},
        {"Excel", "http://h/book.csv", "book.xls"},
        {"Excel", "http://h/book.XLSX?v=2", "book.xlsx"},
        {"Excel", "http://h/book.xlsm", "book.xlsm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TOpenUrlDlg* page = Page(c.type);
        page->ui->edtUrl->setText(c.url);  // typing fills the name at once
        EXPECT_EQ(page->GetFileName(), AppFolder() + c.name);
    }
}

TEST_F(UrlPageTest, NextNeedsAUrlAFileNameAndACompleteDownload) {
    TOpenUrlDlg* page = Page("Csv");
    EXPECT_FALSE(page->CheckReady());
    page->SetUrl("http://127.0.0.1:1/x.csv");
    page->SetFileName("  ");
    EXPECT_FALSE(page->CheckReady());
    const std::string missing = Dir.Path("missing.csv");
    page->SetFileName(missing);
    EXPECT_FALSE(page->CheckReady());
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"Please enter URL.", "Please enter \"Save To\" filename.",
                                                          "File " + missing + " not exists."}));
}

TEST_F(UrlPageTest, AStoppedDownloadIsTriedOnceMoreThenRefused) {
    const std::string body(4 << 20, 'x');
    TLoopbackHttpServer server(
        [&](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", body); });
    TOpenUrlDlg* page = Page("Csv");
    page->SetUrl(server.Url("/big.csv"));
    const std::string file = Dir.Write("big.csv", "older");
    page->SetFileName(file);
    int stops = 0;
    page->ProcessMessages = [&] {
        if (page->ui->btnStopSave->isEnabled()) {
            ++stops;
            page->ui->btnStopSave->click();
        }
    };
    page->ui->btnSaveFile->click();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(page->ui->btnSaveFile->isEnabled());
    EXPECT_FALSE(page->ui->btnStopSave->isEnabled());
    EXPECT_FALSE(page->CheckReady());
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Download not complete, please try again."});

    page->ProcessMessages = nullptr;
    EXPECT_TRUE(page->CheckReady());  // downloaded again, completely
    EXPECT_EQ(std::filesystem::file_size(file), body.size());
}

TEST_F(UrlPageTest, TheUrlWizardDownloadsThenOpensTheFile) {
    TLoopbackHttpServer server([](const TLoopbackRequest&) {
        return TLoopbackHttpServer::Response("200 OK", "ID,NAME\r\n1,a\r\n");
    });
    auto options = Types("TxtToTbl");
    options->SourceStoreType = "Url";
    std::unique_ptr<TConvertWizard> wizard = TConvertSessionUIFactory::NewWizard(*options);
    auto& shape = static_cast<T1To1Wizard&>(*wizard);
    ASSERT_NE(shape.UrlPage, nullptr);
    std::vector<std::string> captions, comments;
    for (const auto& page : wizard->Pages) captions.push_back(FromQ(page->windowTitle()));
    for (const auto& step : wizard->Pages[0]->StepImage->steps()) comments.push_back(FromQ(step.Comment));
    EXPECT_EQ(captions, (std::vector<std::string>{"Url", "Source", "Target", "Summary", "Convert"}));
    EXPECT_EQ(comments,
              (std::vector<std::string>{"Open Url", "Config Source", "Set Target", "Summary", "Convert Data"}));
    EXPECT_TRUE(UUIUtil::FindControlOrRaise<QWidget>(shape.UrlPage, "btnBack")->isHidden());
    EXPECT_FALSE(UUIUtil::FindControlOrRaise<QWidget>(shape.SourcePage, "btnBack")->isHidden());
    Snapshot(shape.UrlPage);

    const std::string url = server.Url("/emp.txt?day=1");
    Later([&] {
        shape.UrlPage->SetUrl(url);
        shape.UrlPage->SetFileName(Dir.Path("emp.txt"));
        shape.UrlPage->ui->btnSaveFile->click();
        UUIUtil::FindControlOrRaise<QAbstractButton>(shape.UrlPage, "btnNext")->click();
        EXPECT_TRUE(shape.SourcePage->isVisible());
        EXPECT_FALSE(shape.UrlPage->isVisible());
        EXPECT_EQ(FromQ(UUIUtil::FindControlOrRaise<TFileNameEdit>(shape.SourcePage, "edtDataFile")->fileName()),
                  Dir.Path("emp.txt"));
        shape.SourcePage->close();
    });
    wizard->Execute();
    EXPECT_EQ(wizard->Session->SourceSetOptions->ItemSourceOptions->GetProperty("Url"), url);
    EXPECT_TRUE(Dialogs->Texts().empty());
}

}  // namespace
}  // namespace qm::test
