#pragma once
#include <functional>
#include <memory>

#include "session/ui/UWizardDlg.h"

class QAbstractButton;
class QPlainTextEdit;

namespace Ui {
class ConvertDlgButtons;
}

namespace qm {

// The convert page: it runs the session and shows its progress. Its bottom
// bar has "btnBack", "btnStop", "btnClose", "btnSaveConfig" and "btnView"
// (no Next, no Cancel). While a run goes on only Stop is enabled; a close
// asked for meanwhile (Close after Stop, the window's button) stops the run
// and takes effect when the run has returned.
class TConvertDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TConvertDlg)
public:
    using TSenderEvent = std::function<void(QObject* sender)>;
    using TCanCloseEvent = std::function<void(QObject* sender, bool& canClose)>;

    ~TConvertDlg() override;

    // Every button but Stop disabled.
    virtual void BeforeRun();
    // The buttons back; a close asked for during the run happens next.
    virtual void AfterRun();
    bool IsRunning() const { return running_; }

    // Stop the run: "Stopped" in "memOutput", Close enabled.
    void btnStopClick();
    void btnSaveConfigClick();
    void btnViewClick();
    // Closes the page when OnCanClose allows it (or is not set).
    void btnCloseClick();
    QAbstractButton* StopButton() const;
    QAbstractButton* ViewButton() const;

    TSenderEvent OnStop;
    TSenderEvent OnSaveConfig;
    TCanCloseEvent OnCanClose;
    TSenderEvent OnView;
    QPlainTextEdit* OutputMemo = nullptr;  // the page's "memOutput", set by the page

protected:
    explicit TConvertDlg(const char* formName);
    void closeEvent(QCloseEvent* event) override;

private:
    enum class TPendingClose { None, Button, Window };

    void SetButtons(bool running);

    std::unique_ptr<Ui::ConvertDlgButtons> buttons_;
    bool running_ = false;
    bool stopped_ = false;
    TPendingClose pendingClose_ = TPendingClose::None;
};

}  // namespace qm
