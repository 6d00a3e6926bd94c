/*
 * Keeps the convert page's buttons and its closing in step with a run. BeforeRun and AfterRun
 * bracket the run and switch running_, which decides whether a close happens at once or is only
 * noted in pendingClose_. A noted close first stops the run through OnStop, and AfterRun then
 * carries it out from the event loop.
 */
#include "session/ui/UConvertDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "foundation/ui/USlotGuard.h"
#include "ui_UConvertDlg.h"

namespace qm {

TConvertDlg::TConvertDlg(const char* formName)
    : TWizardDlg(formName), buttons_(std::make_unique<Ui::ConvertDlgButtons>()) {
    // The frame's Next and Cancel give way to the run's buttons: hidden for good and nameless,
    // so that neither a lookup by name nor the frame's accessors reach a freed button.
    for (QPushButton* button : {NextButton(), CancelButton()}) {
        button->hide();
        button->setEnabled(false);
        button->setDefault(false);
        button->setAutoDefault(false);
        button->setObjectName(QString());
    }
    auto* holder = new QWidget(BottomBar());
    buttons_->setupUi(holder);
    static_cast<QHBoxLayout*>(BottomBar()->layout())->addWidget(holder);
    OnClicked(buttons_->btnStop, [this] { btnStopClick(); });
    OnClicked(buttons_->btnClose, [this] { btnCloseClick(); });
    OnClicked(buttons_->btnSaveConfig, [this] { btnSaveConfigClick(); });
    OnClicked(buttons_->btnView, [this] { btnViewClick(); });
}

TConvertDlg::~TConvertDlg() = default;

QAbstractButton* TConvertDlg::StopButton() const { return buttons_->btnStop; }

QAbstractButton* TConvertDlg::ViewButton() const { return buttons_->btnView; }

void TConvertDlg::SetButtons(bool running) {
    // Back, Close, Save and View take the opposite state of Stop.
    for (QWidget* button : std::initializer_list<QWidget*>{
             static_cast<QWidget*>(BackButton()), buttons_->btnClose, buttons_->btnSaveConfig,
             buttons_->btnView})
        button->setEnabled(!running);
    buttons_->btnStop->setEnabled(running);
}

void TConvertDlg::BeforeRun() {
    running_ = true;
    stopped_ = false;
    SetButtons(true);
}

void TConvertDlg::AfterRun() {
    running_ = false;
    SetButtons(false);
    // Taken and cleared in one step, so that a close refused by OnCanClose is not tried again
    // after the next run.
    const TPendingClose pending = std::exchange(pendingClose_, TPendingClose::None);
    if (pending == TPendingClose::None) return;
    // Once the run's caller has returned.
    QTimer::singleShot(0, this, Guarded([this, pending] {
                           if (pending == TPendingClose::Button)
                               btnCloseClick();
                           else
                               close();
                       }));
}

void TConvertDlg::btnStopClick() {
    stopped_ = true;
    // The run's own lines say "Stopped", in its log file as on the page.
    if (OnStop) OnStop(buttons_->btnStop);
    // The run may still be going on here; Close is enabled early so that a click on it can be
    // noted as pending.
    buttons_->btnClose->setEnabled(true);
}

void TConvertDlg::btnSaveConfigClick() {
    if (OnSaveConfig) OnSaveConfig(buttons_->btnSaveConfig);
}

void TConvertDlg::btnViewClick() {
    if (OnView) OnView(buttons_->btnView);
}

void TConvertDlg::btnCloseClick() {
    if (running_) {
        // Replaces a pending Window request, so the deferred close goes through btnCloseClick and
        // asks OnCanClose.
        pendingClose_ = TPendingClose::Button;
        if (!stopped_) btnStopClick();
        return;
    }
    bool canClose = true;
    if (OnCanClose) OnCanClose(buttons_->btnClose, canClose);
    if (canClose) close();
}

void TConvertDlg::closeEvent(QCloseEvent* event) {
    // The deferred close gets through here because AfterRun cleared running_ before it set the
    // timer.
    if (!running_) return TWizardDlg::closeEvent(event);
    event->ignore();
    // An earlier Button request is kept, as it still has to ask OnCanClose.
    if (pendingClose_ == TPendingClose::None) pendingClose_ = TPendingClose::Window;
    if (!stopped_) RunGuarded([this] { btnStopClick(); });
}

}  // namespace qm
