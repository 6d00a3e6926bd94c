#pragma once
#include <functional>

namespace qm {

class TMainForm;

// Shows the start dialog (automatically once per run, or on demand), the
// update check and the about box.
class TDialogFactory {
public:
    explicit TDialogFactory(TMainForm& mainForm) : MainForm(mainForm) {}

    void ShowStartDialog();
    // When the setting allows it and it has not been shown in this run.
    void ShowStartDialogOnce();
    // The on-demand update check, when one is installed.
    void CheckUpdate();
    static bool HasUpdateCheck();
    static void SetUpdateCheck(std::function<void()> check);
    void ShowAbout();

    TMainForm& MainForm;
    bool StartShown = false;
};

}  // namespace qm
