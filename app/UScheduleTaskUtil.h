#pragma once
#include <string>

#include "foundation/UStringList.h"
#include "services/scheduler/UTaskScheduler.h"

// The schedule texts of the task list, the new-task wizard and the task
// properties: the scheduler's descriptions with the repetition of daily
// triggers added.
namespace qm::UScheduleTaskUtil {

// The description of the whole task and the repetition of its first trigger.
std::string GetScheduleText(const TTaskItem& task);
// One line per trigger, each with its repetition; the list is cleared first.
void GetTriggerTexts(const TTaskItem& task, TStringList& list);
// " every 90 minutes", " every 1 hour": empty unless the trigger is daily and repeats.
std::string GetRepeatText(const TTrigger& trigger);

}  // namespace qm::UScheduleTaskUtil
