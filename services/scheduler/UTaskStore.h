#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UDateTime.h"
#include "services/scheduler/UCronSchedule.h"
#include "services/scheduler/UTaskTrigger.h"

namespace qm {

// The task flags of the old scheduler interface, item i is bit i.
enum TTaskFlag : std::int32_t {
    tfInteractive,
    tfDeleteWhenDone,
    tfDisabled,
    tfHidden,
    tfRunOnlyIfLoggedOn,
    tfStartOnlyIfIdle,
    tfSystemRequired,
    tfKillOnIdleEnd,
    tfRestartOnIdleResume,
    tfDontStartIfOnBatteries,
    tfKillIfGoingOnBatteries,
    tfRunIfConnectedToInternet,
};
using TTaskFlags = std::uint32_t;

// The task flags of the new scheduler interface, item i is bit i. Only
// tfvEnabled has an effect under cron; the others are kept and shown.
enum TTaskVistaFlag : std::int32_t {
    tfvAllowDemandStart,
    tfvAllowHardTerminate,
    tfvDisallowStartIfOnBatteries,
    tfvStopIfGoingOnBatteries,
    tfvEnabled,
    tfvHidden,
    tfvRunOnlyIfIdle,
    tfvStopOnIdleEnd,
    tfvRestartOnIdle,
    tfvRunOnlyIfNetworkAvailable,
    tfvStartWhenAvailable,
    tfvWakeToRun,
    tfvNeedLogon,
};
using TTaskVistaFlags = std::uint32_t;

constexpr std::uint32_t FlagBit(std::int32_t flag) { return 1u << flag; }

// What a new task starts with, as the scheduler it stands in for does.
constexpr TTaskVistaFlags kDefaultVistaFlags = FlagBit(tfvAllowDemandStart) | FlagBit(tfvAllowHardTerminate) |
                                               FlagBit(tfvDisallowStartIfOnBatteries) |
                                               FlagBit(tfvStopIfGoingOnBatteries) | FlagBit(tfvEnabled);

// Action kinds; only a program (0) can be started by cron.
constexpr std::int32_t kActionExec = 0;
constexpr std::int32_t kActionEmail = 6;
constexpr std::int32_t kActionMessage = 7;

struct TTaskAction {
    std::int32_t Kind = kActionExec;
    std::string Program;
    std::string Parameters;  // one text, split like a command line
    std::string WorkingDirectory;
    bool operator==(const TTaskAction&) const = default;
};

// Everything the store keeps of a task. The password of its account never
// is: tasks run as the crontab's owner.
struct TTaskData {
    std::string Name;
    std::string Comment;
    std::string Creator;
    std::string AccountName;
    std::vector<TTaskAction> Actions;
    std::vector<TTriggerData> Triggers;
    std::int32_t RunLevel = 0;  // 1: highest
    TTaskFlags Flags = 0;
    TTaskVistaFlags VistaFlags = kDefaultVistaFlags;
    // Execution time limit, restart interval, restart count, delete an
    // expired task after, idle duration, idle wait timeout.
    std::array<std::string, 6> TimeSettings{"PT72H", "", "", "", "PT10M", "PT1H"};
    bool operator==(const TTaskData&) const = default;
};

// The files of the task store: <id>.task (the task), <id>.sh (its runner)
// and <id>.state (what the runner last recorded).
namespace UTaskStore {

// The name with each byte outside A-Z a-z 0-9 . - written as "_" and two hex
// digits, so that it can name files and crontab lines.
std::string TaskId(std::string_view name);
// Raises "Invalid task name: ..." for a name that is empty or holds a
// control character.
void CheckTaskName(std::string_view name);
std::string TaskFileText(const TTaskData& task);
// A key that is missing or cannot be read keeps its default.
TTaskData ReadTaskFile(const std::string& fileName);

// The runner: with the number of the trigger that fired it checks that now is
// one of the trigger's run times (checks[i] for trigger i + 1), then records
// its start and pid in `stateFile`, runs the task's programs in order and
// records the exit code of the last. Without an argument it runs at once.
std::string RunnerText(const TTaskData& task, const std::string& stateFile, const std::vector<TRunCheck>& checks);

struct TRunState {
    TDateTime Start = 0;  // 0: never ran
    std::int64_t Pid = 0;
    bool Finished = false;
    std::int32_t ExitCode = 0;
};
// A missing file gives a task that never ran.
TRunState ReadRunState(const std::string& fileName);

}  // namespace UTaskStore

}  // namespace qm
