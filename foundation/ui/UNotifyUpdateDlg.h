#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Ui {
class NotifyUpdateDlg;
}

namespace qm {

class THttpClient;

// "Upgrade Notify": asks the maker's server for the latest version and says
// when a newer one exists. The request runs on a worker thread of its own;
// the settings and the window stay on the GUI thread.
class TNotifyUpdateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNotifyUpdateDlg(QWidget* parent = nullptr);
    // Stops a request still running.
    ~TNotifyUpdateDlg() override;

    // The automatic check at start-up and the on-demand check; each makes a
    // dialog that goes when the check is over.
    static void NotifyUpdate();
    static void CheckUpdate();
    // Ends the checks still running (the window is closing).
    static void AbortChecks();

    // Starts a check: automatic ones consult the settings first. Ends with OnDone.
    void Start(bool manual);
    void ShowUpdateAvailable();
    void ShowLatest();

    std::string Server;          // config.ini [Web] "Server"; empty: no check
    std::string CurrentVersion;  // major.minor of this program
    std::string FullVersion;     // the whole version, sent to the server
    std::string UserName;        // sent empty
    std::string LatestVersion;   // the server's answer, trimmed
    bool Manual = false;
    // On the GUI thread, once the check is over and its notice closed.
    std::function<void()> OnDone;
    std::unique_ptr<Ui::NotifyUpdateDlg> ui;

private:
    void Fetched(bool ok, const std::string& body, const std::string& error);
    void Finish();

    std::unique_ptr<THttpClient> client_;
    std::thread worker_;
};

}  // namespace qm
