/*
 * Opens the log viewer and runs the scheduled-task window through one process-wide callback, so
 * that window need not be known here.
 */
#include "app/ui/UConvertFormManager.h"

#include "app/ui/ULogViewerForm.h"

namespace qm {

namespace {
// The static is built on first use, so a callback can be installed at any point of start-up.
std::function<void()>& ScheduledTasksDialog() {
    static std::function<void()> show;
    return show;
}
}  // namespace

void TConvertFormManager::ShowScheduledTasks() {
    if (ScheduledTasksDialog()) ScheduledTasksDialog()();
}

bool TConvertFormManager::HasScheduledTasks() { return static_cast<bool>(ScheduledTasksDialog()); }

void TConvertFormManager::SetScheduledTasksDialog(std::function<void()> show) {
    ScheduledTasksDialog() = std::move(show);
}

void TConvertFormManager::ShowLog() {
    TLogViewerForm form(MainForm);
    form.LoadLog();
    form.exec();
}

}  // namespace qm
