#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UStringList.h"
#include "services/scheduler/UCrontab.h"
#include "services/scheduler/UTaskStore.h"
#include "services/scheduler/UTaskTrigger.h"

namespace qm {

enum class TTaskStatus {
    tsReady,
    tsRunning,
    tsDisabled,
    tsHasNotRun,
    tsNoMoreRuns,
    tsNotScheduled,
    tsTerminated,
    tsNoValidTriggers,
    ts2Unknown,
    ts2Disabled,
    ts2Queued,
    ts2Ready,
    ts2Running,
};

class TTaskScheduler;

// True for root and for members of the groups that may run commands as root
// ("sudo", "wheel", "admin").
bool CurrentUserIsAdmin();

// One scheduled task. Its properties can be read and written at any time;
// Close(true) stores them (the task file, its runner and its crontab lines),
// Close(false) drops what changed since Open.
class TTaskItem {
public:
    TTaskItem(TTaskScheduler& scheduler, TTaskData data, std::string savedId);
    TTaskItem(const TTaskItem&) = delete;
    TTaskItem& operator=(const TTaskItem&) = delete;

    void Open();
    // Raises when the task cannot be stored; it is then stored as it was.
    void Close(bool save);

    const std::string& Name() const { return data_.Name; }
    // The new name counts from the next save.
    void SetName(std::string name) { data_.Name = std::move(name); }
    // The program, parameters and working folder of the current action; a
    // task without actions gets a program action when one is set.
    std::string ApplicationName() const;
    void SetApplicationName(std::string program);
    std::string Parameters() const;
    void SetParameters(std::string parameters);
    std::string WorkingDirectory() const;
    void SetWorkingDirectory(std::string folder);
    const std::string& Comment() const { return data_.Comment; }
    void SetComment(std::string comment) { data_.Comment = std::move(comment); }
    const std::string& Creator() const { return data_.Creator; }
    void SetCreator(std::string creator) { data_.Creator = std::move(creator); }

    // 0 when there is none.
    TDateTime NextRunTime() const;
    TDateTime MostRecentRunTime() const;
    // ts2Running while its runner lives, ts2Disabled, else ts2Ready.
    TTaskStatus Status() const;
    // Starts the runner at once, detached, without the trigger check.
    void Run();

    // "Task not scheduled", the one trigger's description, or "Multiple
    // schedule times".
    std::string ScheduleDescription() const;
    // "<Task not scheduled>", the one trigger's description, or one line
    // "n. description" per trigger.
    void GetTriggerDescriptions(TStringList& list) const;
    TTriggers& Triggers() { return triggers_; }
    const TTriggers& Triggers() const { return triggers_; }

    // 1-based; the action that the program texts and InsertAction refer to.
    std::int32_t CurrentAction() const { return currentAction_; }
    void SetCurrentAction(std::int32_t number) { currentAction_ = number; }
    // Inserts an action at the current position, which it then holds; only a
    // program (kind 0) can be started by cron.
    void InsertAction(std::int32_t kind);
    // Removes every action; the current one is then the first to insert.
    void ClearActions() {
        data_.Actions.clear();
        currentAction_ = 1;
    }
    std::size_t ActionCount() const { return data_.Actions.size(); }
    // One entry per action: its program, and the name of its kind.
    void GetActions(TStringList& details, TStringList& kindNames) const;

    std::int32_t RunLevel() const { return data_.RunLevel; }
    void SetRunLevel(std::int32_t level) { data_.RunLevel = level; }
    const std::string& AccountName() const { return data_.AccountName; }
    // The name is kept as shown; the password is dropped, as tasks run as the
    // crontab's owner.
    void SetAccountInformation(std::string userName, std::string_view password);
    TTaskFlags Flags() const { return data_.Flags; }
    void SetFlags(TTaskFlags flags) { data_.Flags = flags; }
    TTaskVistaFlags VistaFlags() const { return data_.VistaFlags; }
    void SetVistaFlags(TTaskVistaFlags flags) { data_.VistaFlags = flags; }
    bool Enabled() const { return (data_.VistaFlags & FlagBit(tfvEnabled)) != 0; }
    const std::array<std::string, 6>& TimeSettings() const { return data_.TimeSettings; }
    void SetTimeSettings(const std::array<std::string, 6>& settings) { data_.TimeSettings = settings; }

    // What Close(true) would store.
    TTaskData Data() const;
    bool Saved() const { return !savedId_.empty(); }

private:
    friend class TTaskScheduler;

// True for root and for members of the groups that may run commands as root
// ("sudo", "wheel", "admin").
bool CurrentUserIsAdmin();
    TTaskAction* Current();
    const TTaskAction* Current() const;
    void Save();

    TTaskScheduler* scheduler_;
    TTaskData data_;  // without the triggers, which triggers_ holds
    TTriggers triggers_;
    TTaskData opened_;
    std::string savedId_;
    std::int32_t currentAction_ = 1;
};

// The task scheduler over cron: each task is kept in a store folder and
// started by its lines in the user's crontab. It is always active, refreshes
// only when told, and refuses a second task of a name.
class TTaskScheduler {
public:
    explicit TTaskScheduler(std::string storeFolder = DefaultStoreFolder(),
                            std::unique_ptr<TCrontab> crontab = TCrontab::Default());
    TTaskScheduler(const TTaskScheduler&) = delete;
    TTaskScheduler& operator=(const TTaskScheduler&) = delete;

    // $XDG_CONFIG_HOME/Quillmoor/tasks (XDG_CONFIG_HOME defaults to ~/.config).
    static std::string DefaultStoreFolder();
    const std::string& StoreFolder() const { return storeFolder_; }

    // The formats of the descriptions and the clock of the run times.
    TScheduleContext Context;

    // Reads the tasks again, in the order of their names; items created and
    // not saved are forgotten. Raises when the crontab cannot be read.
    void Refresh();
    std::size_t TaskCount() const { return items_.size(); }
    // Raises "List index out of bounds (i)".
    TTaskItem& Task(std::size_t i);
    // This computer's name.
    std::string TargetComputer() const;
    // Always the newer scheduler interface.
    bool IsVistaOrLater() const { return true; }

    // Names compare without ASCII case. nullptr when there is none.
    TTaskItem* OpenTask(std::string_view name);
    // An unsaved task of that name; raises for an invalid name or one in use.
    TTaskItem& NewTaskItem(std::string_view name);
    // Removes the task's crontab lines, then its files; raises when there is
    // no such task or the crontab cannot be written.
    void DeleteTask(std::string_view name);

private:
    friend class TTaskItem;
    std::string PathOf(const std::string& id, const char* extension) const;
    std::unique_ptr<TTaskItem> LoadTask(const std::string& id);
    std::vector<std::string> StoredIds() const;
    void EnsureStoreFolder() const;

    std::string storeFolder_;
    std::unique_ptr<TCrontab> crontab_;
    std::vector<std::unique_ptr<TTaskItem>> items_;
};

}  // namespace qm
