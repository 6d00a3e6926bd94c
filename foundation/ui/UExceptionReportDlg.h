#pragma once
#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ui {
class ExceptionReportDlg;
}

namespace qm {

class THttpClient;

// "Error Message": a short form of the error, a screenshot and the recent
// debug log, which "Send Report" posts to the maker's server.
class TExceptionReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit TExceptionReportDlg(QWidget* parent = nullptr);
    ~TExceptionReportDlg() override;

    // "Assertion failure", "Memory Error", "Database Error" or the message.
    static std::string ShortMessage(const std::string& message);

    // Shows the screenshot and ticks its box, or unticks it when there is none.
    void LoadScreenshot(const std::string& fileName);
    // The short form, the fields and the solution; then the dialog can show.
    void ShowReport();
    void FillSystemFields();
    void FindSolution();
    // The screenshot and log fields, then the post. The post runs on a worker
    // thread while the window goes on; "Close" meanwhile stops it.
    void SendReport();
    void PostReport();

    // An empty value removes the field; a new name goes last.
    void SetField(const std::string& name, const std::string& value);
    std::string Field(const std::string& name) const;

    void reject() override;

    std::string Message;
    std::vector<std::pair<std::string, std::string>> Fields;
    std::string Answer;
    std::string ScreenshotFile;
    std::string Server;  // config.ini [Web] "Server"; empty: nothing is sent
    std::unique_ptr<Ui::ExceptionReportDlg> ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SendAndClose();

    THttpClient* client_ = nullptr;  // while a post runs
    std::atomic<bool> cancelled_{false};
};

// The whole report: screenshot of the active window, the dialog, and the
// server's answer in a browser window. Raises when the program's folder for
// the screenshot cannot be created.
void ShowExceptionReport(const std::string& message);

}  // namespace qm
