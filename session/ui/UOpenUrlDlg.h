#pragma once
#include <functional>
#include <memory>
#include <string>

#include "foundation/UFileDownloader.h"
#include "session/ui/UGUIProgressMonitor.h"
#include "session/ui/UWizardDlg.h"

namespace Ui {
class OpenUrlDlg;
}

namespace qm {

// The first page of a wizard whose source is at a URL: the file is
// downloaded into the application's folder, and the wizard goes on only
// when a complete download is there.
class TOpenUrlDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TOpenUrlDlg)
public:
    TOpenUrlDlg();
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
    // Fields filled, the file there and downloaded completely on this page.
    bool CheckReady();
    void Download();
    void btnSaveFileClick();
    void btnStopSaveClick() { Downloader->Stop(); }

    std::string SourceType;
    std::unique_ptr<TGUIProgressMonitor> Monitor;
    std::unique_ptr<TFileDownloader> Downloader;
    // Run while a download waits or receives; lets the window handle its events.
    std::function<void()> ProcessMessages;
    std::unique_ptr<Ui::OpenUrlDlg> ui;

private:
    void edtUrlChange();
    bool BarFull() const;
};

}  // namespace qm
