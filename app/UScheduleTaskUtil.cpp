/*
 * Builds schedule texts by adding a repetition such as " every 2 hours" to the scheduler's own
 * descriptions.
 */
#include "app/UScheduleTaskUtil.h"

#include <cmath>

namespace qm::UScheduleTaskUtil {

std::string GetRepeatText(const TTrigger& trigger) {
    const std::int32_t interval = trigger.RepetitionInterval();
    // Zero has to leave here: it divides evenly by 60 and would read " every 0 hour".
    if (trigger.TriggerType() != TTriggerType::ttDaily || interval == 0) return {};
    // 90 leaves 30 and stays " every 90 minutes"; 120 leaves nothing and becomes " every 2 hours".
    if (interval % 60 != 0)
        return " every " + std::to_string(interval) + " minute" + (interval > 1 ? "s" : "");
    const auto hours = static_cast<std::int64_t>(std::lround(interval / 60.0));
    return " every " + std::to_string(hours) + " hour" + (hours > 1 ? "s" : "");
}

std::string GetScheduleText(const TTaskItem& task) {
    std::string text = task.ScheduleDescription();
    if (task.Triggers().Count() > 0) text += GetRepeatText(task.Triggers()[0]);
    return text;
}

void GetTriggerTexts(const TTaskItem& task, TStringList& list) {
    task.GetTriggerDescriptions(list);
    // Bounded by both counts, as descriptions and triggers are paired by index.
    for (std::size_t i = 0; i < task.Triggers().Count() && i < list.Count(); ++i)
        list.Put(i, list[i] + GetRepeatText(task.Triggers()[i]));
}

}  // namespace qm::UScheduleTaskUtil
