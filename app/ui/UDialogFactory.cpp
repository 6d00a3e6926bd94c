/*
 * Shows the start dialog, the update check and the about box on behalf of the main window. The
 * update check is a process-wide callback, so CheckUpdate does nothing until one is installed.
 */
#include "app/ui/UDialogFactory.h"

#include <QDate>

#include "app/UAppSettings.h"
#include "app/ui/UAboutBoxDialog.h"
#include "app/ui/UMainForm.h"
#include "app/ui/UStartTaskDlg.h"

namespace qm {

namespace {
std::function<void()>& UpdateCheck() {
    static std::function<void()> check;
    return check;
}
}  // namespace

void TDialogFactory::ShowStartDialog() {
    TStartTaskDlg dialog(MainForm);
    dialog.exec();
}

void TDialogFactory::ShowStartDialogOnce() {
    if (!TAppSettings::ShowLaunch || StartShown) return;
    // Set before the modal dialog opens, so a second call from within its event loop does not open
    // another.
    StartShown = true;
    ShowStartDialog();
}

void TDialogFactory::CheckUpdate() {
    if (UpdateCheck()) UpdateCheck()();
}

bool TDialogFactory::HasUpdateCheck() { return static_cast<bool>(UpdateCheck()); }

void TDialogFactory::SetUpdateCheck(std::function<void()> check) { UpdateCheck() = std::move(check); }

void TDialogFactory::ShowAbout() {
    TAboutBoxDialog about;
    about.ProductName = "Quillmoor";
    about.Copyright = "Copyright (C) " + QDate::currentDate().toString(QStringLiteral("yyyy")).toStdString() +
                      " Brennick. All rights reserved.";
    about.Execute(&MainForm);
}

}  // namespace qm
