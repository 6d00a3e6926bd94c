#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "foundation/UObject.h"
#include "foundation/UStringList.h"

class QAbstractButton;
class QPushButton;

namespace Ui {
class WizardDlg;
}

namespace qm {

class TStepImage;

// What closing a page does: nothing (refused), or hide it.
enum class TCloseAction { None, Hide };

// The frame of every wizard page: the step picture "wimg1" on the left, the
// work area "pnlWork" and the bottom bar "pnlBottom" with "btnBack", "btnNext"
// and "btnCancel". The page's object name is its class name without the "T";
// the pages put their controls into the work area. Back, Next and closing
// are only reported: the wizard decides what they do.
class TWizardDlg : public QDialog, public TObject {
    Q_OBJECT
    QM_CLASS(TWizardDlg)
public:
    using TPageEvent = std::function<void(TWizardDlg* page)>;
    using TCloseEvent = std::function<void(TWizardDlg* page, TCloseAction& action)>;

    ~TWizardDlg() override;

    // The steps (name=comment lines) into the page's step picture, step index
    // selected; the window caption becomes that step's name.
    static void SetSteps(TWizardDlg* page, const TStringList& steps, int index);
    static void HideBackButton(TWizardDlg* page);

    void DoBack();
    void DoNext();
    void DoClose(TCloseAction& action);

    QWidget* WorkArea() const;
    QWidget* BottomBar() const;
    // The frame's buttons.
    QPushButton* BackButton() const;
    QPushButton* NextButton() const;
    QPushButton* CancelButton() const;

    TPageEvent OnBack;
    TPageEvent OnNext;
    TCloseEvent OnClose;
    TStepImage* StepImage = nullptr;

protected:
    // formName: the page's object name.
    explicit TWizardDlg(const char* formName);

    // The window's close: DoClose decides; closing a page never frees it.
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the page as the window button does.
    void reject() override;
    // Wires a button of the page to a handler through the slot guard.
    void OnClicked(QAbstractButton* button, std::function<void()> handler);

private:
    std::unique_ptr<Ui::WizardDlg> frame_;
};

}  // namespace qm
