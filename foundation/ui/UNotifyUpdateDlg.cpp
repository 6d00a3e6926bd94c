/*
 * Runs one update check per dialog: Start decides whether to ask, a worker thread fetches the
 * version text, and Fetched compares it on the GUI thread and shows a notice if one is due. Every
 * path of a check leads to Finish, whose OnDone lets a dialog made by StartOwned delete itself.
 * The client must outlive the worker, so the thread is joined before the client goes, both in
 * Fetched and in the destructor.
 */
#include "foundation/ui/UNotifyUpdateDlg.h"

#include <QApplication>
#include <QPointer>
#include <vector>

#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/web/UUpdateCheck.h"
#include "foundation/UVersionUtil.h"
#include "foundation/web/UWebUtil.h"
#include "foundation/ui/UHyperLink.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/http/UHttpClient.h"
#include "platform/ui/UDialogService.h"
#include "ui_UNotifyUpdateDlg.h"

namespace qm {

namespace {
// QPointer turns null when its dialog is deleted, so entries of finished checks stay in the list
// harmlessly: AbortChecks then deletes a null pointer, which does nothing.
std::vector<QPointer<TNotifyUpdateDlg>>& Running() {
    static std::vector<QPointer<TNotifyUpdateDlg>> checks;
    return checks;
}

void StartOwned(bool manual) {
    auto* dialog = new TNotifyUpdateDlg();
    Running().push_back(dialog);
    // Finish calls this from inside the dialog's own methods, so the deletion has to wait for the
    // event loop; a plain delete would destroy the object while it is still running.
    dialog->OnDone = [dialog] { dialog->deleteLater(); };
    dialog->Start(manual);
}
}  // namespace

TNotifyUpdateDlg::TNotifyUpdateDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::NotifyUpdateDlg>()) {
    ui->setupUi(this);
    Server = UUpdateCheck::WebServer();
    const std::string exe = USystemUtil::GetExePath();
    CurrentVersion = UVersionUtil::GetMajorMinorVersion(exe);
    FullVersion = UVersionUtil::GetFileVersion(exe);
    connect(ui->chkNotShow, &QCheckBox::clicked, this,
            [](bool checked) { UUpdateCheck::SetNotNotifyUpdate(checked ? "-1" : "0"); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::close);
}

TNotifyUpdateDlg::~TNotifyUpdateDlg() {
    // Abort comes first so that join need not wait for the request to run its course. client_ is
    // null when no request was started or Fetched has already released it.
    if (client_) client_->Abort();
    if (worker_.joinable()) worker_.join();
}

void TNotifyUpdateDlg::NotifyUpdate() { StartOwned(false); }

void TNotifyUpdateDlg::CheckUpdate() { StartOwned(true); }

void TNotifyUpdateDlg::AbortChecks() {
    for (const QPointer<TNotifyUpdateDlg>& check : Running()) delete check.data();
    Running().clear();
}

void TNotifyUpdateDlg::Start(bool manual) {
    Manual = manual;
    setWindowTitle(manual ? QStringLiteral("Check Update") : QStringLiteral("Upgrade Notify"));
    if (Server.empty()) {
        if (manual) Dialogs().ShowMessage("The update check is off: no web server is set ([Web] Server in config.ini).");
        return Finish();
    }
    if (!manual) {
        const std::string off = UUpdateCheck::NotNotifyUpdate();
        // With no stored setting yet, "False" is written and the due date is not consulted; later
        // automatic checks go on only when IsCheckDue agrees.
        const bool first = off.empty();
        if (first) UUpdateCheck::SetNotNotifyUpdate("False");
        if (UUpdateCheck::ReadBool(off)) return Finish();
        if (!first && !UUpdateCheck::IsCheckDue(Now())) return Finish();
    }
    client_ = std::make_unique<THttpClient>();
    const std::string url = UUpdateCheck::VersionCheckUrl(Server, FullVersion, UserName);
    // The url is copied and the client passed as a raw pointer, so the request itself touches no
    // member of the dialog.
    worker_ = std::thread([this, url, client = client_.get()] {
        bool ok = true;
        std::string body, error;
        try {
            body = UWebUtil::HttpGet(url, *client);
        } catch (const std::exception& e) {
            ok = false;
            error = e.what();
        }
        // Only the request runs here; the answer goes to the GUI thread.
        QMetaObject::invokeMethod(
            this, [this, ok, body, error] { RunGuarded([&] { Fetched(ok, body, error); }); },
            Qt::QueuedConnection);
    });
}

void TNotifyUpdateDlg::Fetched(bool ok, const std::string& body, const std::string& error) {
    // Posting this call is the worker's last act, so the join is short. It must precede the reset,
    // and a std::thread still joinable when destroyed would end the program.
    if (worker_.joinable()) worker_.join();
    client_.reset();
    LatestVersion = ok ? UStringUtil::Trim(body) : CurrentVersion;
    // The date is saved after a failed request too, so a failure also counts as a check for
    // IsCheckDue.
    UUpdateCheck::SaveCheckDate(Now());
    const bool newer = ok && UUpdateCheck::IsNewerVersion(LatestVersion, CurrentVersion);
    if (newer)
        ShowUpdateAvailable();
    else if (Manual && !ok)
        Dialogs().ShowWarning("Can not check for updates: " + error);
    else if (Manual)
        ShowLatest();
    // The notices above are modal, so OnDone runs only after the user has closed them.
    Finish();
}

void TNotifyUpdateDlg::Finish() {
    if (OnDone) OnDone();
}

void TNotifyUpdateDlg::ShowUpdateAvailable() {
    ui->lblHeader->setText(ToQ("Updates are available for Quillmoor, version " + LatestVersion));
    ui->lblNotify->setText(QStringLiteral("Please download and install latest version from "));
    ui->lblLink->URL = Server + "/quillmoor/";
    ui->lblLink->setText(ToQ(ui->lblLink->URL));
    ui->lblLink->setVisible(true);
    exec();
}

void TNotifyUpdateDlg::ShowLatest() {
    ui->lblHeader->setText(ToQ("This is the latest version (" + CurrentVersion + ") of Quillmoor"));
    ui->lblNotify->setText(QStringLiteral("You can see update news on this page: "));
    ui->lblLink->setVisible(false);
    exec();
}

}  // namespace qm
