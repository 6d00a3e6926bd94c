#pragma once
#include <functional>
#include <memory>
#include <string>

#include "foundation/web/UFileDownloader.h"
#include "session/ui/UBackgroundTask.h"
#include "session/ui/UGUIProgressMonitor.h"
#include "session/ui/UQueuedOutputers.h"
#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenUrlDlg;
}

namespace qm {

// The first page of a wizard whose source is at a URL: the file is
// downloaded into the application's folder, and the wizard goes on only
// when a complete download is there. The download runs on a worker, the
// page stays live and Stop breaks the transfer off.
class TOpenUrlDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenUrlDlg)
public:
    TOpenUrlDlg();
    // Stops a download under way and waits for it.
    ~TOpenUrlDlg() override;

    std::string GetUrl() const;
    // Proposes the file name from the URL, as typing does.
    void SetUrl(const std::string& url);
    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    // The application's folder, the URL's file name without its query and
    // extension ("a" when there is none), and the source type's extension.
    std::string ProposedFileName(const std::string& url) const;
    bool ValidateInputs();
    // Fields filled, the file there and downloaded completely on this page:
    // then ready runs, at once or after the download this asks for. A failed
    // download goes to the error handler.
    void CheckReady(std::function<void()> ready);
    // Starts the download on the worker; afterwards (also after a stop, not
    // after a failure) done runs. Nothing while one runs.
    void Download(std::function<void()> done = nullptr);
    bool Downloading() const;
    // Blocks until the download under way has ended and is shown.
    void WaitForDownload();
    void btnSaveFileClick();
    void btnStopSaveClick();

    std::string SourceType;
    std::unique_ptr<TGUIProgressMonitor> Monitor;
    std::unique_ptr<Ui::OpenUrlDlg> ui;

private:
    void edtUrlChange();
    bool BarFull() const;
    void DownloadEnded();

    std::unique_ptr<TBackgroundTask> task_;
    std::unique_ptr<TQueuedProgressMonitor> queuedMonitor_;  // the downloader's: hands on to Monitor
    std::unique_ptr<TFileDownloader> downloader_;
    std::function<void()> done_;
};

}  // namespace qm
