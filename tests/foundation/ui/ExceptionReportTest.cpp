/*
 * Tests the exception report dialog end to end: what it shows for a message, which parts it posts,
 * and what happens when the server answers, hangs up or stays silent. The posts go to loopback
 * servers inside the test, and Parts takes the received bodies apart again for checking. Most
 * tests build the dialog through the fixture and call SendReport directly. The last one goes
 * through ShowExceptionReport, with a timer working the modal windows.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "foundation/UDBImportSettings.h"
#include "foundation/UDebugHelper.h"
#include "foundation/ULog.h"
#include "foundation/ui/UCaptureScreen.h"
#include "foundation/ui/UExceptionReportDlg.h"
#include "foundation/ui/UOfficeVersionSolution.h"
#include "foundation/ui/UWebBrowserForm.h"
#include "tests/foundation/TempDir.h"
#include "tests/platform/http/LoopbackHttpServer.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UExceptionReportDlg.h"

namespace qm::test {
namespace {

// Head is the raw header text of one part, Body its bytes unchanged, and Name is cut out of Head.
struct TPart {
    std::string Name, Head, Body;
};

// The parts of a multipart/form-data body, in order.
std::vector<TPart> Parts(const TLoopbackRequest& request) {
    const std::string type = request.Header("Content-Type");
    // 9 is the length of "boundary="; in the body each delimiter has two more dashes in front.
    const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
    std::vector<TPart> parts;
    std::size_t pos = request.Body.find(boundary);
    while (pos != std::string::npos) {
        // Skips the delimiter and the line break behind it.
        const std::size_t start = pos + boundary.size() + 2;
        const std::size_t next = request.Body.find(boundary, start);
        // The closing delimiter ends the last part; with no other delimiter after it, the loop
        // stops here.
        if (next == std::string::npos) break;
        // The line break before the next delimiter belongs to the delimiter, not to the data, so
        // two bytes are taken off. Otherwise the screenshot would not compare equal to its file.
        const std::string part = request.Body.substr(start, next - start - 2);
        const std::size_t headEnd = part.find("\r\n\r\n");
        TPart p{"", part.substr(0, headEnd), part.substr(headEnd + 4)};
        // The first match is taken, so a "filename=" later in the header does not get in the way.
        const std::size_t n = p.Head.find("name=\"") + 6;
        p.Name = p.Head.substr(n, p.Head.find('"', n) - n);
        parts.push_back(p);
        pos = next;
    }
    return parts;
}

class ExceptionReportTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        TDebugHelper::Init();
        // Empties the log, so that a test which looks for its own line does not find one from an
        // earlier test.
        TDebugHelper::Clear();
    }
    // config.ini [Web] Server for the dialogs made from now on.
    static void SetServer(const std::string& server) {
        // Replaces the whole settings file. The stream is a temporary, so the file is closed by
        // the end of this statement and ready for the next dialog.
        std::ofstream(TDBImportSettings::ConfigFileName(), std::ios::binary) << "[Web]\r\nServer=" << server << "\r\n";
    }
    // A dialog for the message whose post goes to the server.
    std::unique_ptr<TExceptionReportDlg> Dialog(const std::string& message, const std::string& server) {
        auto d = std::make_unique<TExceptionReportDlg>();
        // Server, message and screenshot are set before ShowReport, which brings them to the
        // widgets. A test that wants a screenshot must set Shot before calling this.
        d->Server = server;
        d->Message = message;
        d->LoadScreenshot(Shot);
        d->ShowReport();
        return d;
    }
    // Keeps the order of sending, so tests can compare order and presence at once.
    std::vector<std::string> Names(const TLoopbackRequest& r) {
        std::vector<std::string> names;
        for (const TPart& p : Parts(r)) names.push_back(p.Name);
        return names;
    }

    TTempDir Dir;
    std::string Shot;
};

TEST_F(ExceptionReportTest, ShortForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"Access violation at address 0040", "Memory Error"},
        {"Assertion failure in UniDAC", "Assertion failure"},
        {"Error in UniDAC: lost", "Database Error"},
        {"access violation", "access violation"},
        {"Disk full", "Disk full"}};
    // Matching depends on case, and the assertion rule comes before the database rule: "Assertion
    // failure in UniDAC" fits both. Messages that fit no rule are shown whole.
    for (const auto& [message, shown] : cases) EXPECT_EQ(TExceptionReportDlg::ShortMessage(message), shown);
    auto d = Dialog("Access violation at address 0040", "");
    EXPECT_EQ(d->ui->lblMessage->text().toStdString(), "Memory Error");
    // The label shows the short form, but the posted field keeps the full message.
    EXPECT_EQ(d->Field("msg"), "Access violation at address 0040");
    // Without a server nothing can be sent.
    EXPECT_FALSE(d->ui->OKBtn->isEnabled());
    EXPECT_FALSE(d->ui->lblNotify->isEnabled());
}

TEST_F(ExceptionReportTest, SolutionsForAccessFiles) {
    struct TCase {
        const char* Text;
        const char *Version, *Arch;
        const char* Keyword;  // "" for none
    };
    // An .accdb file asks for the engine when the version is empty or v11.0, but not for v16 on
    // x64. An .mdb file or an ODBC alias gives "arch" on x86, even with v16. The extension must be
    // in lower case, so ".MDB" finds nothing.
    const TCase cases[] = {
        {"Cannot open c:\\a.accdb", "", "x86", "office_engine"},
        {"Cannot open c:\\a.accdb", "v16.0.1 build 0", "x64", ""},
        {"Cannot open c:\\a.accdb", "v11.0 build 0", "x64", "office_engine"},
        {"Cannot open c:\\a.mdb", "v16.0 build 0", "x86", "arch"},
        {"Cannot open c:\\a.mdb", "v16.0 build 0", "x64", ""},
        {"Cannot create ODBC alias", "", "x86", "arch"},
        {"Cannot open c:\\a.MDB", "", "x86", ""},
    };
    for (const TCase& c : cases) {
        TOfficeVersionSolution s;
        s.AccessVersion = c.Version;
        s.AccessArch = c.Arch;
        // True is expected just when the row names a keyword, so the result and Keyword have to
        // agree.
        EXPECT_EQ(s.Match(c.Text), *c.Keyword != 0) << c.Text << " " << c.Version << " " << c.Arch;
        EXPECT_EQ(s.Keyword, c.Keyword) << c.Text;
        if (std::string(c.Keyword) == "arch") {
            EXPECT_EQ(s.Solution, "Please reinstall Quillmoor x86 version. ");
        }
        if (std::string(c.Keyword) == "office_engine") {
            EXPECT_EQ(s.Solution, "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download "
                                  "and install Microsoft Access Database Engine.");
        }
    }
}

TEST_F(ExceptionReportTest, TheReportGoesOutInOrder) {
    QWidget window;
    // The window, the captured area and the decoded image checked below must have the same size.
    window.resize(200, 120);
    Shot = Dir.Path("screenshot.jpg");
    UCaptureScreen::CaptureScreenRect(0, 0, 200, 120, Shot, &window);
    TLoopbackHttpServer server([](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", "<p>ok</p>"); });
    // Logged before the dialog is made, since memLog is checked right after ShowReport has run.
    TLog::Global().Info("before the report");
    // The ".accdb" brings in a solution and with it the keyword part; the "ü" shows whether the
    // text travels as UTF-8.
    auto d = Dialog("Cannot open c:\\data\\a.accdb: ünknown", server.Url(""));
    GrabNow(d.get(), "ExceptionReportDlg");
    EXPECT_EQ(d->ui->lblNotify->text().toStdString().rfind("If you can not open Office 2007", 0), 0u);
    EXPECT_NE(d->ui->memLog->toPlainText().toStdString().find("before the report"), std::string::npos);
    d->SendReport();
    EXPECT_EQ(d->Answer, "<p>ok</p>");
    // Stops the test here, since the next line would otherwise index an empty list.
    ASSERT_EQ(server.Requests().size(), 1u);
    const TLoopbackRequest r = server.Requests()[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Target, "/report_exception.php");
    EXPECT_EQ(Names(r), (std::vector<std::string>{"app_name", "os_version", "app_version", "access_version",
                                                  "excel_version", "info", "msg", "keyword", "screenshot", "log"}));
    const std::vector<TPart> parts = Parts(r);
    EXPECT_EQ(parts[0].Body, "Quillmoor");
    // The version text is empty here, which leaves just the blank and the architecture in
    // brackets.
    EXPECT_EQ(parts[3].Body, " (x86)");
    EXPECT_TRUE(parts[5].Body.starts_with("Exception: Cannot open c:\\data\\a.accdb: ünknown\r\n\r\nSystem Info: "));
    EXPECT_EQ(parts[6].Body, "Cannot open c:\\data\\a.accdb: ünknown");
    EXPECT_EQ(parts[7].Body, "office_engine");
    // These are app_name, msg and log; each must state its character set and go out unencoded.
    for (std::size_t i : {0u, 6u, 9u}) {
        EXPECT_NE(parts[i].Head.find("charset=UTF-8"), std::string::npos) << parts[i].Head;
        EXPECT_NE(parts[i].Head.find("Content-Transfer-Encoding: 8bit"), std::string::npos) << parts[i].Head;
    }
    EXPECT_NE(parts[8].Head.find("Content-Type: mime/jpeg"), std::string::npos) << parts[8].Head;
    // Byte for byte, so a text conversion or a wrong cut at the part's end would show.
    EXPECT_EQ(parts[8].Body, TTempDir::Read(Shot));
    const QImage decoded = QImage::fromData(QByteArray::fromStdString(parts[8].Body), "JPEG");
    EXPECT_EQ(decoded.size(), QSize(200, 120));
    EXPECT_NE(parts[9].Body.find("before the report"), std::string::npos);
    // The log went with the report.
    EXPECT_EQ(TDebugHelper::GetLogText().find("before the report"), std::string::npos);
}

TEST_F(ExceptionReportTest, UncheckedPartsStayAndFailuresAreSaid) {
    // Plain bytes will do, as this picture is not sent.
    Shot = Dir.Write("screenshot.jpg", "x");
    TLoopbackHttpServer server([](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", ""); });
    TLog::Global().Info("kept in the log");
    auto d = Dialog("Disk full", server.Url(""));
    d->ui->chkScreenshot->setChecked(false);
    d->ui->chkLog->setChecked(false);
    // isVisibleTo asks whether the box itself is hidden, without needing the dialog to be on
    // screen.
    EXPECT_FALSE(d->ui->memLog->isVisibleTo(d.get()));
    d->SendReport();
    ASSERT_EQ(server.Requests().size(), 1u);
    // Besides the two unchecked parts the keyword is absent too, as "Disk full" has no solution.
    EXPECT_EQ(Names(server.Requests()[0]), (std::vector<std::string>{"app_name", "os_version", "app_version",
                                                                     "access_version", "excel_version", "info",
                                                                     "msg"}));
    // A log that was not sent must not be cleared.
    EXPECT_NE(TDebugHelper::GetLogText().find("kept in the log"), std::string::npos);

    // A peer that hangs up: one message box, no answer.
    TLoopbackListener hangUp([](int) {});
    d->Server = "http://127.0.0.1:" + std::to_string(hangUp.Port());
    d->SendReport();
    // Exactly one box for the failed post; the list is cleared before the next case, which expects
    // none.
    EXPECT_EQ(Dialogs->Texts().size(), 1u);
    EXPECT_TRUE(d->Answer.empty());

    // A peer that never answers: the window goes on, and Close stops the post.
    Dialogs->Clear();
    // Atomic because the test sets it while the listener's handler polls it. The handler keeps its
    // connection open, unanswered, until then.
    std::atomic<bool> release{false};
    TLoopbackListener silent([&](int) {
        while (!release) QThread::msleep(5);
    });
    d->Server = "http://127.0.0.1:" + std::to_string(silent.Port());
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Clicks once, on the tenth tick, about 50 ms into the wait. The timer can fire just while
        // events are being handled, so reaching ten also shows that the window stays alive during
        // the post.
        if (++ticks == 10) d->ui->CancelBtn->click();
    });
    tick.start(5);
    d->SendReport();
    release = true;
    EXPECT_GE(ticks, 10);
    // Closing on purpose is not a failure: no message box and no answer.
    EXPECT_TRUE(Dialogs->Texts().empty());
    EXPECT_TRUE(d->Answer.empty());
}

TEST_F(ExceptionReportTest, TheWholeReportWithAndWithoutAWindow) {
    TLoopbackHttpServer server(
        [](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", "  <p>ok</p>\r\n"); });
    // Must come before ShowExceptionReport, which makes its own dialog and takes the server from
    // the settings file.
    SetServer(server.Url(""));
    struct TSeen {
        bool ScreenshotChecked = false;
        std::string Html;
        bool Maximised = false;
    };
    // ShowExceptionReport returns after its modal windows have closed, so a timer set up
    // beforehand has to work them. On each tick it looks at the active modal window: the report
    // dialog is noted and sent, then the browser with the answer is noted and closed.
    const auto run = [&](const std::string& message) {
        TSeen seen;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* report = qobject_cast<TExceptionReportDlg*>(modal)) {
                seen.ScreenshotChecked = report->ui->chkScreenshot->isChecked();
                report->ui->OKBtn->click();
            } else if (auto* browser = qobject_cast<TWebBrowserForm*>(modal)) {
                seen.Html = browser->Html;
                seen.Maximised = browser->isMaximized();
                EXPECT_EQ(browser->windowTitle().toStdString(), "Web Browser");
                browser->close();
            }
        });
        driver.start(10);
        ShowExceptionReport(message);
        return seen;
    };

    // No active window: no screenshot.
    TLog::Global().Info("in the run");
    TSeen seen = run("Disk full");
    EXPECT_FALSE(seen.ScreenshotChecked);
    // The answer is trimmed and "<html>" is put in front, with no closing tag.
    EXPECT_EQ(seen.Html, "<html><p>ok</p>");
    EXPECT_FALSE(seen.Maximised);
    // The log stays the last part when no screenshot goes before it.
    EXPECT_EQ(Names(server.Requests().back()).back(), "log");

    QWidget window;
    window.setObjectName("MainWindow");
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ProcessEvents();
    // Activation takes effect through events. Without it the run below would take the path without
    // a window again, so the test stops here.
    ASSERT_EQ(QApplication::activeWindow(), &window);
    seen = run("Cannot open c:\\a.accdb");
    EXPECT_TRUE(seen.ScreenshotChecked);
    // With an active window the browser opens maximised; in the run without one it did not.
    EXPECT_TRUE(seen.Maximised);
    const std::string file = std::string(getenv("XDG_CONFIG_HOME")) + "/Quillmoor/screenshot.jpg";
    // The saved picture has the size of the active window, so that window was captured and not the
    // report dialog.
    EXPECT_EQ(QImage(QString::fromStdString(file), "JPEG").size(), window.size());
    const std::vector<std::string> names = Names(server.Requests().back());
    EXPECT_NE(std::find(names.begin(), names.end(), "screenshot"), names.end());
}

}  // namespace
}  // namespace qm::test
