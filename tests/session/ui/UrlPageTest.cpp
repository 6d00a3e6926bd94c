/*
 * Drives the page that fetches a source file over HTTP, alone and as the first page of a wizard,
 * against a loopback server inside the test. A download is started by the save button or by
 * CheckReady, and the tests turn the event loop until Downloading is false. The server's handlers
 * wait while the test goes on, so the state they share with it is atomic or guarded by a mutex. A
 * download that is broken off must leave an existing file as it was.
 */
#include <QAbstractButton>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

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
    // The name is the last part of the path without the query, so orders.csv?x=1 gives orders.csv;
    // where that part is empty it is "a" with the type's extension. For Excel, .xls, .xlsx and
    // .xlsm are kept in lower case, while .csv gives way to .xls.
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
        // Joined without a separator, so the folder path has to end with one.
        EXPECT_EQ(page->GetFileName(), AppFolder() + c.name);
    }
}

TEST_F(UrlPageTest, NextNeedsAUrlAFileNameAndACompleteDownload) {
    TOpenUrlDlg* page = Page("Csv");
    // Counts how often CheckReady lets the caller go on; each of the three refusals must leave it
    // at 0.
    int ready = 0;
    page->CheckReady([&] { ++ready; });
    page->SetUrl("http://127.0.0.1:1/x.csv");
    page->SetFileName("  ");
    page->CheckReady([&] { ++ready; });
    // URL and name are both filled in, but no download was started and the file is not there: the
    // page reports that and fetches nothing by itself.
    const std::string missing = Dir.Path("missing.csv");
    page->SetFileName(missing);
    page->CheckReady([&] { ++ready; });
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(page->Downloading());
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"Please enter URL.", "Please enter \"Save To\" filename.",
                                                          "File " + missing + " not exists."}));
}

TEST_F(UrlPageTest, AStoppedDownloadIsTriedOnceMoreThenRefused) {
    // A server that answers only when the test lets it: a download waits until Stop.
    const std::string body(1 << 20, 'x');
    std::mutex lock;
    std::condition_variable let;
    bool hang = true;
    int served = 0, released = 0;
    TLoopbackHttpServer server([&](const TLoopbackRequest&) {
        std::unique_lock guard(lock);
        // A request goes on once there were more releases than served requests: the first waits at
        // 0 > 0 and passes at 1 > 0, then the second waits at 1 > 1. Because releases are counted,
        // one that comes before the wait is not lost. The two-minute limit keeps a failing test
        // from blocking the handler for good.
        let.wait_for(guard, std::chrono::minutes(2), [&] { return !hang || released > served; });
        ++served;
        return TLoopbackHttpServer::Response("200 OK", body);
    });
    const auto release = [&] {
        const std::lock_guard guard(lock);
        ++released;
        let.notify_all();
    };
    TOpenUrlDlg* page = Page("Csv");
    page->SetUrl(server.Url("/big.csv"));
    const std::string file = Dir.Write("big.csv", "older");
    page->SetFileName(file);
    const auto stopped = [&] { return !page->Downloading(); };

    page->ui->btnSaveFile->click();
    EXPECT_TRUE(page->Downloading());
    EXPECT_FALSE(page->ui->btnSaveFile->isEnabled());
    page->ui->btnStopSave->click();
    // The server is released only after the download has ended, so it cannot have ended by
    // completing.
    ASSERT_TRUE(WaitUntil(stopped)) << "the stopped download did not end";
    release();
    EXPECT_TRUE(page->ui->btnSaveFile->isEnabled());
    EXPECT_FALSE(page->ui->btnStopSave->isEnabled());
    EXPECT_EQ(page->ui->lblMessage->text(), "Download Stopped.");
    EXPECT_EQ(TTempDir::Read(file), "older");

    // Next downloads again; stopped again, it is refused.
    int ready = 0;
    // Returns while the new download is still running, so the callback has to wait for its
    // outcome.
    page->CheckReady([&] { ++ready; });
    ASSERT_TRUE(page->Downloading());
    page->ui->btnStopSave->click();
    ASSERT_TRUE(WaitUntil(stopped));
    release();
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"Download not complete, please try again."});

    {
        // Changed under the lock, so a handler cannot miss it between testing the condition and
        // going to sleep.
        const std::lock_guard guard(lock);
        hang = false;
        let.notify_all();
    }
    page->CheckReady([&] { ++ready; });  // downloaded again, completely
    ASSERT_TRUE(WaitUntil(stopped));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(page->ui->lblMessage->text(), "Download Complete.");
    // 1 << 20 is 1048576 bytes: the whole body has replaced the five bytes of "older".
    EXPECT_EQ(std::filesystem::file_size(file), body.size());
}

TEST_F(UrlPageTest, APageClosedDuringADownloadStopsAndWaitsForIt) {
    std::atomic<bool> hang{true};
    TLoopbackHttpServer server([&](const TLoopbackRequest&) {
        // At most 12000 waits of 10 ms, two minutes in all, should the test never clear hang.
        for (int i = 0; i < 12000 && hang; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return TLoopbackHttpServer::Response("200 OK", "late");
    });
    // Held by the test itself, so that it can destroy the page in the middle of the download.
    auto page = std::make_unique<TOpenUrlDlg>();
    page->SourceType = "Csv";
    page->SetUrl(server.Url("/a.csv"));
    const std::string file = Dir.Write("a.csv", "older");
    page->SetFileName(file);
    page->ui->btnSaveFile->click();
    ASSERT_TRUE(page->Downloading());
    page.reset();  // the download is broken off and waited for; nothing reaches the freed page
    // Cleared only when the page is gone; any earlier, the download could complete and overwrite
    // the file.
    hang = false;
    EXPECT_EQ(TTempDir::Read(file), "older");
}

TEST_F(UrlPageTest, TheUrlWizardDownloadsThenOpensTheFile) {
    TLoopbackHttpServer server([](const TLoopbackRequest&) {
        return TLoopbackHttpServer::Response("200 OK", "ID,NAME\r\n1,a\r\n");
    });
    auto options = Types("TxtToTbl");
    // Has to be set before the wizard is built, since it decides whether the Url page is put in
    // front of the others.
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
    // Back is hidden on the first page only; the source page now comes second and shows it.
    EXPECT_TRUE(shape.UrlPage->BackButton()->isHidden());
    EXPECT_FALSE(shape.SourcePage->BackButton()->isHidden());
    Snapshot(shape.UrlPage);

    const std::string url = server.Url("/emp.txt?day=1");
    // Queued before Execute, which blocks until the wizard is closed.
    Later([&] {
        shape.UrlPage->SetUrl(url);
        shape.UrlPage->SetFileName(Dir.Path("emp.txt"));
        shape.UrlPage->ui->btnSaveFile->click();
        ASSERT_TRUE(WaitUntil([&] { return !shape.UrlPage->Downloading(); }));
        shape.UrlPage->NextButton()->click();
        EXPECT_TRUE(shape.SourcePage->isVisible());
        EXPECT_FALSE(shape.UrlPage->isVisible());
        EXPECT_EQ(FromQ(UUIUtil::FindControlOrRaise<TFileNameEdit>(shape.SourcePage, "edtDataFile")->fileName()),
                  Dir.Path("emp.txt"));
        // Closing this one page ends the whole wizard and lets Execute return.
        shape.SourcePage->close();
    });
    wizard->Execute();
    EXPECT_EQ(wizard->Session->SourceSetOptions->ItemSourceOptions->GetProperty("Url"), url);
    EXPECT_TRUE(Dialogs->Texts().empty());
}

}  // namespace
}  // namespace qm::test
