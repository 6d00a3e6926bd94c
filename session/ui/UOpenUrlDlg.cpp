/*
 * Downloads a URL to a local file and lets the wizard go on once the progress bar shows a full
 * transfer. Each change of the URL proposes a new file name. Download starts the transfer on a
 * background task, whose Finished signal leads to DownloadEnded, which restores the controls and
 * then either rethrows the failure or runs the stored continuation. CheckReady builds on this: its
 * continuation looks at the bar again before it lets the caller proceed.
 */
#include "session/ui/UOpenUrlDlg.h"

#include <QApplication>
#include <filesystem>
#include <utility>

#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "ui_UOpenUrlDlg.h"

namespace qm {

TOpenUrlDlg::TOpenUrlDlg()
    : TWizardDlg("OpenUrlDlg"),
      Monitor(std::make_unique<TGUIProgressMonitor>()),
      ui(std::make_unique<Ui::OpenUrlDlg>()),
      task_(std::make_unique<TBackgroundTask>()),
      downloader_(std::make_unique<TFileDownloader>()) {
    ui->setupUi(WorkArea());
    Monitor->SetControls(ui->pgSaveFile, ui->lblMessage, ui->lblNotify, ui->lblPercent);
    Monitor->UnitWord = "bytes";
    // Made after the task and Monitor, since it refers to both. The downloader gets a plain
    // pointer to it, so it has to outlive the downloader; the member order in the class sees to
    // that.
    queuedMonitor_ = std::make_unique<TQueuedProgressMonitor>(*task_, *Monitor);
    downloader_->SetProgressMonitor(queuedMonitor_.get());
    connect(ui->edtUrl, &QLineEdit::textChanged, this, Guarded([this](const QString&) { edtUrlChange(); }));
    OnClicked(ui->btnSaveFile, [this] { btnSaveFileClick(); });
    OnClicked(ui->btnStopSave, [this] { btnStopSaveClick(); });
    connect(task_.get(), &TBackgroundTask::Finished, this, Guarded([this] { DownloadEnded(); }));
}

TOpenUrlDlg::~TOpenUrlDlg() {
    // The worker first: it uses the downloader and the monitors.
    task_.reset();
}

std::string TOpenUrlDlg::GetUrl() const { return FromQ(ui->edtUrl->text()); }
void TOpenUrlDlg::SetUrl(const std::string& url) { ui->edtUrl->setText(ToQ(url)); }
std::string TOpenUrlDlg::GetFileName() const { return FromQ(ui->edtSaveToFileName->fileName()); }
void TOpenUrlDlg::SetFileName(const std::string& name) { ui->edtSaveToFileName->setFileName(ToQ(name)); }

// A workbook keeps the extension its URL names (.xlsx, .xlsb, .xlsm): the
// version it is read as follows the extension.
std::string TOpenUrlDlg::ProposedFileName(const std::string& url) const {
    std::string name = UFileUtil::ExtractFileName(url);
    // For an "Excel" source, "Book1.XLSX?v=2" is cut to "Book1.XLSX" and gives "Book1.xlsx", while
    // "Book1.zip" gives "Book1.xls".
    if (const std::size_t query = name.find('?'); query != std::string::npos) name.erase(query);
    const std::string urlExtension = UUtf8::AsciiLower(UFileUtil::ExtractFileExt(name));
    if (name.empty()) name.push_back('a');  // (an assignment here trips GCC 12's -Wstringop-overflow)
    std::string base = UFileUtil::ExtractFileNameWithoutExt(name);
    // Covers a name that has nothing before its extension.
    if (base.empty()) base.push_back('a');
    std::string extension = UUtf8::AsciiLower(SourceType);
    if (SourceType == "Excel") {
        extension = "xls";
        for (const char* kept : {".xlsx", ".xlsb", ".xlsm"})
            if (urlExtension == kept) extension = kept + 1;
    }
    return USystemUtil::GetAppDataSubfolder("Quillmoor") + base + "." + extension;
}

// Overwrites the file name on each change of the URL, also one typed by hand.
void TOpenUrlDlg::edtUrlChange() { SetFileName(ProposedFileName(GetUrl())); }

// Reports the first missing field and focuses it; a field of blanks counts as missing. The fields
// themselves are not trimmed.
bool TOpenUrlDlg::ValidateInputs() {
    if (UStringUtil::Trim(GetUrl()).empty()) {
        Dialogs().ShowWarning("Please enter URL.");
        UUIUtil::FocusIfEnabled(ui->edtUrl);
        return false;
    }
    if (UStringUtil::Trim(GetFileName()).empty()) {
        Dialogs().ShowWarning("Please enter \"Save To\" filename.");
        UUIUtil::FocusIfEnabled(ui->edtSaveToFileName);
        return false;
    }
    return true;
}

void TOpenUrlDlg::Download(std::function<void()> done) {
    // Copied on the GUI thread, so the worker never touches the widgets and later edits don't
    // affect a running transfer.
    const std::string url = GetUrl(), file = GetFileName();
    // When the task refuses to start, done is dropped without being called and the buttons stay as
    // they are.
    if (!task_->Start([this, url, file] { downloader_->Download(url, file); }, [this] { downloader_->Stop(); }))
        return;
    done_ = std::move(done);
    ui->btnSaveFile->setEnabled(false);
    ui->btnStopSave->setEnabled(true);
    // The page stays live: the busy cursor, not the hourglass that bars clicks.
    setCursor(Qt::BusyCursor);
}

void TOpenUrlDlg::DownloadEnded() {
    ui->btnSaveFile->setEnabled(true);
    ui->btnStopSave->setEnabled(false);
    unsetCursor();
    // Taken out before it is called, so done may itself start a download and store a new
    // continuation, and a failure leaves no old one behind.
    std::function<void()> done = std::exchange(done_, nullptr);
    // Rethrown after the buttons and cursor are restored, so a failed download leaves the page
    // usable; done is skipped.
    if (const std::exception_ptr failure = task_->Failure()) std::rethrow_exception(failure);
    if (done) done();
}

bool TOpenUrlDlg::Downloading() const { return task_->Running(); }

void TOpenUrlDlg::WaitForDownload() { task_->Wait(); }

void TOpenUrlDlg::btnSaveFileClick() {
    if (ValidateInputs()) Download();
}

void TOpenUrlDlg::btnStopSaveClick() { task_->Cancel(); }

// The bar doubles as the record of a complete download: a transfer that was broken off leaves it
// short of its maximum.
bool TOpenUrlDlg::BarFull() const { return ui->pgSaveFile->value() >= ui->pgSaveFile->maximum(); }

void TOpenUrlDlg::CheckReady(std::function<void()> ready) {
    if (Downloading() || !ValidateInputs()) return;
    // With an error code, a lookup that fails counts as a missing file instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(GetFileName(), ec)) {
        Dialogs().ShowWarning("File " + GetFileName() + " not exists.");
        UUIUtil::FocusIfEnabled(ui->edtSaveToFileName);
        return;
    }
    if (BarFull()) return ready();
    // Download runs this after a stop too, so the bar is checked once more before ready may run.
    Download([this, ready = std::move(ready)] {
        if (BarFull()) return ready();
        Dialogs().ShowWarning("Download not complete, please try again.");
        UUIUtil::FocusIfEnabled(ui->edtSaveToFileName);
    });
}

}  // namespace qm
