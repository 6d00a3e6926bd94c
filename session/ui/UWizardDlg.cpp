/*
 * Builds the common wizard page from its generated form and turns the buttons into calls of the
 * OnBack, OnNext and OnClose callbacks. Cancel and Escape both go through close(), so closeEvent
 * is the one place where a closing is put to DoClose and then refused or let through.
 */
#include "session/ui/UWizardDlg.h"

#include <QCloseEvent>

#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UQtText.h"
#include "ui_UWizardDlg.h"

namespace qm {

TWizardDlg::TWizardDlg(const char* formName) : frame_(std::make_unique<Ui::WizardDlg>()) {
    frame_->setupUi(this);
    setObjectName(QString::fromLatin1(formName));
    StepImage = frame_->wimg1;
    OnClicked(frame_->btnBack, [this] { DoBack(); });
    OnClicked(frame_->btnNext, [this] { DoNext(); });
    OnClicked(frame_->btnCancel, [this] { close(); });
}

// Defined here because deleting frame_ needs the complete Ui::WizardDlg, which the header only
// forward-declares.
TWizardDlg::~TWizardDlg() = default;

void TWizardDlg::OnClicked(QAbstractButton* button, std::function<void()> handler) {
    connect(button, &QAbstractButton::clicked, this, Guarded([handler = std::move(handler)](bool) { handler(); }));
}

QWidget* TWizardDlg::WorkArea() const { return frame_->pnlWork; }

QWidget* TWizardDlg::BottomBar() const { return frame_->pnlBottom; }

QPushButton* TWizardDlg::BackButton() const { return frame_->btnBack; }

QPushButton* TWizardDlg::NextButton() const { return frame_->btnNext; }

QPushButton* TWizardDlg::CancelButton() const { return frame_->btnCancel; }

void TWizardDlg::SetSteps(TWizardDlg* page, const TStringList& steps, int index) {
    page->StepImage->clearSteps();
    for (std::size_t i = 0; i < steps.Count(); ++i)
        page->StepImage->addStep(ToQ(steps.Names(i)), ToQ(steps.ValueFromIndex(i)));
    page->StepImage->setSelectedIndex(index);
    // An index outside the list, such as -1, leaves the caption as it was.
    if (index >= 0 && static_cast<std::size_t>(index) < steps.Count())
        page->setWindowTitle(ToQ(steps.Names(static_cast<std::size_t>(index))));
}

void TWizardDlg::HideBackButton(TWizardDlg* page) { page->BackButton()->hide(); }

void TWizardDlg::DoBack() {
    if (OnBack) OnBack(this);
}

void TWizardDlg::DoNext() {
    if (OnNext) OnNext(this);
}

void TWizardDlg::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

void TWizardDlg::closeEvent(QCloseEvent* event) {
    // Starts as Hide, so a page without an OnClose handler closes; only None keeps it open.
    TCloseAction action = TCloseAction::Hide;
    RunGuarded([&] { DoClose(action); });
    if (action == TCloseAction::None)
        event->ignore();
    else
        event->accept();
}

// QDialog's own reject hides the dialog without a close event, so OnClose would not be asked.
void TWizardDlg::reject() { close(); }

}  // namespace qm
