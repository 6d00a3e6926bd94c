/*
 * Runs the update check of TNotifyUpdateDlg against loopback servers and checks when a request
 * goes out, which settings are left behind and which notice comes up. Check drives one run: it
 * starts a server with a fixed answer, starts the dialog and turns an event loop until OnDone,
 * while a timer notes and closes the notices. The tests then read Headers and Asked for that run.
 * Settings travel through user strings under kKey, so values stored by one run decide whether the
 * next automatic one asks.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include "foundation/UDateTime.h"
#include "foundation/URegUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/web/UUpdateCheck.h"
#include "foundation/ui/UHyperLink.h"
#include "foundation/ui/UNotifyUpdateDlg.h"
#include "tests/platform/http/LoopbackHttpServer.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UNotifyUpdateDlg.h"

namespace qm::test {
namespace {

const char* const kKey = "Software\\Brennick\\Quillmoor";

// The form in which CheckUpdateDate is stored: 5 March 2024 gives 20240305.
std::string Day(TDateTime t) { return FormatDateTime("yyyymmdd", t); }

class UpdateCheckTest : public TUiTest {
protected:
    // Runs one check against a server answering `answer`; records the notices shown.
    void Check(bool manual, const std::string& answer, std::function<void(TNotifyUpdateDlg&)> shown = nullptr) {
        // A new server per run makes Asked count from zero. The answer is captured by value
        // because the server lives on after Check returns.
        Server = std::make_unique<TLoopbackHttpServer>(
            [answer](const TLoopbackRequest&) { return TLoopbackHttpServer::Response("200 OK", answer); });
        TNotifyUpdateDlg dialog;
        dialog.Server = Server->Url("");
        // CurrentVersion is what the answer is compared with and what the notice names;
        // FullVersion goes into the request.
        dialog.CurrentVersion = "2.5";
        dialog.FullVersion = "2.5.1.40123";
        Headers.clear();
        bool done = false;
        QEventLoop loop;
        dialog.OnDone = [&] {
            done = true;
            loop.quit();
        };
        EXPECT_EQ(dialog.thread(), QApplication::instance()->thread());
        // Notices are modal: note each and close it.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // The timer ticks whether or not a notice is up, so without this test it would record
            // headers that nobody was shown.
            if (QApplication::activeModalWidget() != &dialog) return;
            Headers.push_back(dialog.ui->lblHeader->text().toStdString());
            // isVisibleTo leaves out whether the dialog itself is on screen and tells only whether
            // the link was hidden.
            LinkVisible = dialog.ui->lblLink->isVisibleTo(&dialog);
            if (shown) shown(dialog);
            dialog.close();
        });
        closer.start(10);
        dialog.Start(manual);
        // OnDone can come while Start is still running. A quit before exec has no effect, so
        // entering the loop then would wait out the full ten seconds.
        if (!done) {
            // The limit turns a check that never reports into a failed expectation instead of a
            // hanging test.
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_TRUE(done);
    }
    std::size_t Asked() const { return Server ? Server->Requests().size() : 0; }

    std::unique_ptr<TLoopbackHttpServer> Server;
    std::vector<std::string> Headers;
    // Check does not reset this, so it holds the state at the last notice, even if later runs
    // showed none.
    bool LinkVisible = false;
};

TEST_F(UpdateCheckTest, TheAutomaticCheckFollowsTheSettings) {
    const TDateTime now = Now();
    struct TCase {
        const char* NotNotify;  // nullptr: missing
        std::string Date;
        bool Asks;
        const char* NotNotifyAfter;
    };
    // TDateTime counts in days, so now - 3 is three days ago. A flag of -1 or True wins over a due
    // date; with 0 the date decides, and yesterday is already due.
    const TCase cases[] = {
        {nullptr, Day(now), true, "False"},          // the first check always asks
        {"-1", Day(now - 3), false, "-1"},
        {"True", Day(now - 3), false, "True"},
        {"0", Day(now), false, "0"},                 // already checked today
        {"0", Day(now - 1), true, "0"},
        {"0", "2026x", true, "0"},                   // an unreadable date counts as due
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.NotNotify ? c.NotNotify : "(missing)") + " " + c.Date);
        URegUtil::WriteUserString(kKey, "NotNotifyUpdate", c.NotNotify ? c.NotNotify : "");
        URegUtil::WriteUserString(kKey, "CheckUpdateDate", c.Date);
        // The answer equals CurrentVersion, so no notice is due even when the server is asked.
        Check(false, "2.5");
        EXPECT_EQ(Asked(), c.Asks ? 1u : 0u);
        EXPECT_EQ(URegUtil::ReadUserString(kKey, "NotNotifyUpdate"), c.NotNotifyAfter);
        if (c.Asks) {
            EXPECT_EQ(URegUtil::ReadUserString(kKey, "CheckUpdateDate"), Day(Now()));
            EXPECT_EQ(Server->Requests()[0].Target, "/versioncheck.php?product=Quillmoor&version=2.5.1.40123&username=");
        }
        EXPECT_TRUE(Headers.empty());
    }
}

TEST_F(UpdateCheckTest, OnlyAHigherVersionIsAnUpdate) {
    URegUtil::WriteUserString(kKey, "NotNotifyUpdate", "0");
    // Versions compare by their numeric parts: 2.10 is above 2.5 because 10 > 5, though it sorts
    // lower as text. Surrounding blanks are ignored, and a page that merely contains a version is
    // no version.
    const std::pair<const char*, bool> cases[] = {{"2.5", false},  {"2.4", false}, {"2.6", true},
                                                  {" 2.10\r\n", true}, {"<html>2.6</html>", false}};
    for (const auto& [answer, notice] : cases) {
        SCOPED_TRACE(answer);
        // The round before stored today's date, which would keep this one from asking.
        URegUtil::WriteUserString(kKey, "CheckUpdateDate", "20000101");
        Check(false, answer, [](TNotifyUpdateDlg& d) { TUiTest::GrabNow(&d, "NotifyUpdateDlg"); });
        EXPECT_EQ(Asked(), 1u);
        if (notice) {
            ASSERT_EQ(Headers.size(), 1u);
            EXPECT_EQ(Headers[0], "Updates are available for Quillmoor, version " + UStringUtil::Trim(answer));
            EXPECT_TRUE(LinkVisible);
        } else {
            EXPECT_TRUE(Headers.empty());
        }
    }
}

TEST_F(UpdateCheckTest, OnDemandTheLatestVersionIsSaidAndFailuresToo) {
    // This flag silences the automatic check only; the manual one below still asks.
    URegUtil::WriteUserString(kKey, "NotNotifyUpdate", "-1");
    Check(true, "2.5");
    EXPECT_EQ(Asked(), 1u);
    EXPECT_EQ(Headers, std::vector<std::string>{"This is the latest version (2.5) of Quillmoor"});
    EXPECT_FALSE(LinkVisible);

    // A server that hangs up says so, not "the latest version".
    TLoopbackListener hangUp([](int) {});
    TNotifyUpdateDlg dialog;
    dialog.Server = "http://127.0.0.1:" + std::to_string(hangUp.Port());
    bool done = false;
    dialog.OnDone = [&] { done = true; };
    dialog.Start(true);
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    // A failure is reported through Dialogs, not as a notice of the dialog itself.
    ASSERT_EQ(Dialogs->Texts().size(), 1u);
    EXPECT_TRUE(Dialogs->Texts()[0].starts_with("Can not check for updates: ")) << Dialogs->Texts()[0];

    // A server that never answers: the window goes on, and closing ends the request.
    std::atomic<bool> release{false};
    TLoopbackListener silent([&](int) {
        while (!release) QThread::msleep(5);
    });
    {
        auto waiting = std::make_unique<TNotifyUpdateDlg>();
        waiting->Server = "http://127.0.0.1:" + std::to_string(silent.Port());
        waiting->Start(false);
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        EXPECT_TRUE(WaitUntil([&] { return ticks > 5; }));
        waiting.reset();  // aborts and joins the worker
    }
    // The handler loops until this is set, so it has to happen before the listener is destroyed.
    release = true;

    // Without a server there is no check at all.
    Dialogs->Clear();
    TNotifyUpdateDlg off;
    off.Server.clear();
    // No event loop runs after this, so the message has to be there when Start returns.
    off.Start(true);
    EXPECT_EQ(Dialogs->Texts(),
              std::vector<std::string>{"The update check is off: no web server is set ([Web] Server in config.ini)."});
}

TEST_F(UpdateCheckTest, DoNotRemindAndTheLink) {
    TNotifyUpdateDlg dialog;
    // The box writes the setting at the click, without a check being started: ticked gives -1,
    // unticked 0.
    dialog.ui->chkNotShow->click();
    EXPECT_EQ(URegUtil::ReadUserString(kKey, "NotNotifyUpdate"), "-1");
    dialog.ui->chkNotShow->click();
    EXPECT_EQ(URegUtil::ReadUserString(kKey, "NotNotifyUpdate"), "0");

    THyperLink link;
    link.Click();  // no address: nothing
    EXPECT_TRUE(Dialogs->Calls().empty());
    link.URL = "https://example.invalid/quillmoor/";
    link.Click();
    ASSERT_EQ(Dialogs->Calls().size(), 1u);
    EXPECT_EQ(Dialogs->Calls()[0].Kind, TRecordingDialogs::TKind::OpenDocument);
    EXPECT_EQ(Dialogs->Calls()[0].Text, link.URL);
}

}  // namespace
}  // namespace qm::test
