#pragma once
#include <functional>

#include "app/ui/UMDIFormManager.h"

namespace qm {

// Adds the scheduled-task list and the log viewer to the MDI manager.
class TConvertFormManager : public TMDIFormManager {
public:
    using TMDIFormManager::TMDIFormManager;

    // The scheduled-task list, modally, when a window for it is installed.
    void ShowScheduledTasks();
    static bool HasScheduledTasks();
    static void SetScheduledTasksDialog(std::function<void()> show);
    // The debug log in a modal viewer.
    void ShowLog();
};

}  // namespace qm
