/*
 * Shows an error to the user and posts a report about it. ShowExceptionReport captures the active
 * window, fills the dialog and runs it; Message and the screenshot must be set before ShowReport,
 * which derives the texts and form fields from them. Sending goes from SendAndClose through
 * SendReport to PostReport, which runs the request on a worker thread while a nested event loop
 * keeps the window alive. client_ is non-null only during that time and tells reject to abort the
 * request rather than close. The server's reply is kept in Answer and shown after the dialog has
 * ended.
 */
#include "foundation/ui/UExceptionReportDlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <thread>

#include "foundation/UApp.h"
#include "foundation/UDebugHelper.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"
#include "foundation/web/UUpdateCheck.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UCaptureScreen.h"
#include "foundation/ui/UHyperLink.h"
#include "foundation/ui/UOfficeVersionSolution.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UWebBrowserForm.h"
#include "platform/http/UHttpClient.h"
#include "platform/ui/UDialogService.h"
#include "ui_UExceptionReportDlg.h"

namespace qm {

namespace {

std::string FileContentType(const std::string& value) {
    // Lower case first, so "SCREENSHOT.JPG" is recognised too. The letters may stand anywhere in
    // the path, and the first match in this order wins.
    const std::string v = UUtf8::AsciiLower(value);
    if (v.find("jpg") != std::string::npos) return "mime/jpeg";
    if (v.find("gif") != std::string::npos) return "mime/gif";
    if (v.find("png") != std::string::npos) return "mime/png";
    return "application/octet-stream";
}

std::string SystemInfo() {
    try {
        return TApp::GetInstance().GetSystemInfo();
    } catch (const std::exception&) {
        // A failure to collect the details must not stop the report, which then goes out with this
        // part empty.
        return {};
    }
}

}  // namespace

TExceptionReportDlg::TExceptionReportDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ExceptionReportDlg>()) {
    ui->setupUi(this);
    ui->memLog->setPlainText(ToQ(TDebugHelper::GetLogText()));
    Server = UUpdateCheck::WebServer();
    // These two have no click signal connected here; eventFilter picks up their mouse releases
    // instead.
    ui->lblNotify->installEventFilter(this);
    ui->imgScreenshot->installEventFilter(this);
    connect(ui->chkScreenshot, &QCheckBox::toggled, this, [this](bool on) { ui->imgScreenshot->setVisible(on); });
    connect(ui->chkLog, &QCheckBox::toggled, this, [this](bool on) { ui->memLog->setVisible(on); });
    connect(ui->OKBtn, &QPushButton::clicked, this, Guarded([this](bool) { SendAndClose(); }));
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

TExceptionReportDlg::~TExceptionReportDlg() = default;

std::string TExceptionReportDlg::ShortMessage(const std::string& message) {
    // The first match wins, so an assertion text that also mentions the database library stays an
    // assertion failure. The full message still goes into the report.
    if (message.starts_with("Assertion failure")) return "Assertion failure";
    if (message.starts_with("Access violation")) return "Memory Error";
    if (message.find("UniDAC") != std::string::npos) return "Database Error";
    return message;
}

void TExceptionReportDlg::LoadScreenshot(const std::string& fileName) {
    ScreenshotFile = fileName;
    QPixmap picture;
    if (!fileName.empty()) picture.load(ToQ(fileName));
    // The preview keeps its proportions within 360 by 120: a 1920 by 1080 capture becomes 213 by
    // 120.
    if (!picture.isNull())
        ui->imgScreenshot->setPixmap(picture.scaled(360, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->chkScreenshot->setChecked(!fileName.empty());
    // Set directly as well, because toggled is emitted only when the check state really changes.
    ui->imgScreenshot->setVisible(!fileName.empty());
}

void TExceptionReportDlg::ShowReport() {
    const QString text = ToQ(ShortMessage(Message));
    ui->lblMessage->setText(text);
    ui->lblMessage->setToolTip(text);
    // Without a server address there is nowhere to post to, so both ways of sending are switched
    // off.
    ui->OKBtn->setEnabled(!Server.empty());
    ui->lblNotify->setEnabled(!Server.empty());
    FillSystemFields();
    FindSolution();
}

void TExceptionReportDlg::SetField(const std::string& name, const std::string& value) {
    auto it = std::find_if(Fields.begin(), Fields.end(), [&](const auto& f) { return f.first == name; });
    // An empty value removes the field, so a field in the list always has a value and names stay
    // unique. Callers use this to leave a part out.
    if (value.empty()) {
        if (it != Fields.end()) Fields.erase(it);
    } else if (it != Fields.end()) {
        it->second = value;
    } else {
        Fields.emplace_back(name, value);
    }
}

std::string TExceptionReportDlg::Field(const std::string& name) const {
    for (const auto& [n, v] : Fields)
        if (n == name) return v;
    return {};
}

void TExceptionReportDlg::FillSystemFields() {
    SetField("app_name", "Quillmoor");
    SetField("os_version", USystemUtil::GetOSVersionText());
    SetField("app_version", USystemUtil::GetAppVersionText());
    SetField("access_version", USystemUtil::GetAccessVersion() + " (" + USystemUtil::GetAccessArchitecture() + ")");
    SetField("excel_version", USystemUtil::GetExcelVersion() + " (" + USystemUtil::GetExcelArchitecture() + ")");
    SetField("info", "Exception: " + Message + "\r\n\r\nSystem Info: " + SystemInfo());
    SetField("msg", Message);
}

void TExceptionReportDlg::FindSolution() {
    TOfficeVersionSolution solution;
    // The log is searched only when the message itself matches nothing. Without a match the label
    // keeps its text and no keyword field is set.
    if (!solution.Match(Message) && !solution.Match(TDebugHelper::GetLogText())) return;
    ui->lblNotify->setText(ToQ(solution.Solution));
    ui->lblNotify->setToolTip(ToQ(solution.Solution));
    SetField("keyword", solution.Keyword);
}

void TExceptionReportDlg::SendReport() {
    // Unticking the box yields an empty value, which takes the field out of the form.
    SetField("screenshot", ui->chkScreenshot->isChecked() ? ScreenshotFile : std::string());
    if (ui->chkLog->isChecked()) {
        SetField("log", TDebugHelper::GetLogText());
        TDebugHelper::Clear();
    } else {
        SetField("log", "");
    }
    PostReport();
}

void TExceptionReportDlg::PostReport() {
    THttpForm form;
    for (const auto& [name, value] : Fields) {
        // The field's name decides how it is sent: here the value is the path of a file to attach,
        // not text.
        if (UUtf8::AsciiLower(name).find("screenshot") != std::string::npos)
            form.AddFile(name, value, FileContentType(value));
        else
            form.AddText(name, value, "UTF-8", "8bit");
    }
    const std::string url = Server + "/report_exception.php";
    THttpClient client;
    std::string body, error;
    bool failed = false;
    QEventLoop loop;
    // From here on reject aborts the request instead of closing the dialog. The pointer refers to
    // a local, so it is reset before this method returns.
    client_ = &client;
    cancelled_ = false;
    // The nested loop still delivers clicks, so the senders are disabled to keep a second post
    // from starting inside the first.
    ui->OKBtn->setEnabled(false);
    ui->lblNotify->setEnabled(false);
    // The post blocks on the peer: it runs beside the window, which goes on.
    std::thread worker([&] {
        // No exception may leave the thread function, as that would end the program. An abort is
        // not recorded as a failure, because cancelled_ already tells of it.
        try {
            client.Post(url, form, body);
        } catch (const EHttpAborted&) {
        } catch (const std::exception& e) {
            failed = true;
            error = e.what();
        }
        // Queued to the thread that owns the loop: if the post ends before exec starts, the
        // request to quit waits in the queue and is not lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker uses this method's locals by reference, so it must end before they go. After the
    // join, body, error and failed can be read without a lock.
    worker.join();
    client_ = nullptr;
    ui->OKBtn->setEnabled(!Server.empty());
    ui->lblNotify->setEnabled(!Server.empty());
    // A cancelled post leaves without a message and without touching Answer, even if a reply had
    // arrived.
    if (cancelled_) return;
    if (failed) {
        Dialogs().ShowMessage(error);
        return;
    }
    Answer = body;
}

void TExceptionReportDlg::SendAndClose() {
    SendReport();
    // A post that failed has shown its error by now and closes the dialog through accept as well;
    // Answer then stays empty.
    if (cancelled_)
        QDialog::reject();
    else
        accept();
}

void TExceptionReportDlg::reject() {
    // Escape and the window's close button arrive here too, not just the Cancel button. The dialog
    // stays open until PostReport returns and SendAndClose closes it.
    if (client_ != nullptr) {
        // Closing while the report goes out stops it; the dialog closes when the post ends.
        cancelled_ = true;
        client_->Abort();
        return;
    }
    QDialog::reject();
}

bool TExceptionReportDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The label is disabled while a post runs, so a further click on it starts nothing.
        if (watched == ui->lblNotify && ui->lblNotify->isEnabled()) {
            ui->lblNotify->setCursor(Qt::WaitCursor);
            // Runs under the guard because Qt does not support exceptions thrown out of its event
            // handling.
            RunGuarded([this] { SendAndClose(); });
            return true;
        }
        if (watched == ui->imgScreenshot && !ScreenshotFile.empty()) {
            RunGuarded([this] { THyperLink::OpenURL(ScreenshotFile); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowExceptionReport(const std::string& message) {
    std::string screenshot;
    if (QWidget* active = QApplication::activeWindow()) {
        const std::string file = USystemUtil::GetAppDataSubfolder("Quillmoor") + "screenshot.jpg";
        const QRect r = active->frameGeometry();
        try {
            // The far edges are computed from the size because QRect::right() is one less: left
            // 100 and width 800 give 899, whereas the capture needs 900 to get a width of 800.
            UCaptureScreen::CaptureScreenRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), file,
                                              active);
            // Assigned only after the capture succeeded, so that after a failure LoadScreenshot
            // gets an empty name and hides the picture.
            screenshot = file;
        } catch (const std::exception& e) {
            // The report goes on without a picture.
            TLog::Global().Error(e.what());
        }
    }
    // Let the window settle before the dialog covers it, without freezing it.
    QEventLoop pause;
    // The local loop goes on handling paint and other events for 300 milliseconds.
    QTimer::singleShot(300, &pause, &QEventLoop::quit);
    pause.exec();

    TExceptionReportDlg dialog;
    dialog.Message = message;
    dialog.LoadScreenshot(screenshot);
    dialog.ShowReport();
    dialog.exec();
    const std::string keyword = dialog.Field("keyword");
    const std::string answer = dialog.Answer;
    // An empty answer means that nothing was sent, the post failed or was cancelled, or the server
    // replied with nothing. The flag tells whether FindSolution recognised the error.
    if (!answer.empty()) ShowHtml(answer, !keyword.empty());
}

}  // namespace qm
