#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/UDateTime.h"
#include "foundation/UFormatSettings.h"

namespace qm {

// Failures of the task scheduler: a name, trigger or action cron cannot take,
// a crontab or store that cannot be read or written.
class ETaskScheduler : public Exception {
public:
    using Exception::Exception;
};

// The kinds of the task scheduler's triggers. Only the time kinds and
// ttAtStartup have a cron counterpart.
enum class TTriggerType : std::int32_t {
    ttOnce = 0,
    ttDaily = 1,
    ttWeekly = 2,
    ttMonthlyDate = 3,
    ttMonthlyDow = 4,
    ttOnIdle = 5,
    ttAtStartup = 6,
    ttAtLogon = 7,
    ttOnEvent = 8,
    ttRegistration = 9,
    ttOnConnect = 10,
    ttOnDisconnect = 11,
    ttOnLock = 12,
    ttOnUnlock = 13,
};

// The kind-specific values of a trigger.
struct TTriggerDetails {
    std::int32_t DaysInterval = 0;    // daily: every n days
    std::int32_t WeeksInterval = 0;   // weekly: every n weeks
    std::uint32_t DaysOfTheWeek = 0;  // weekly, monthly by weekday: 1 Sunday .. 64 Saturday
    std::uint32_t Days = 0;           // monthly by date: bit d - 1 for day d
    std::uint32_t Months = 0;         // monthly: 1 January .. 2048 December
    std::int32_t WhichWeek = 0;       // monthly by weekday: 1 first .. 4 fourth, 5 last
    bool operator==(const TTriggerDetails&) const = default;
};

// Everything a trigger holds; days count from 1970-01-01 in local time.
struct TTriggerData {
    TTriggerType Kind = TTriggerType::ttOnce;
    std::int64_t BeginDay = 0;
    std::int32_t StartMinute = 0;         // minute of the day
    std::int32_t RepetitionInterval = 0;  // minutes; 0: no repetition
    std::int32_t RepetitionDuration = 0;  // minutes
    TTriggerDetails Details;
    std::string UserName;                 // event kinds only
    std::int32_t ConnectionKind = 0;      // 1 local, 2 remote
    bool operator==(const TTriggerData&) const = default;
};

// What the triggers and tasks of one scheduler share.
struct TScheduleContext {
    TFormatSettings Format = FormatSettings();
    std::function<TDateTime()> Clock = [] { return Now(); };
};

// True for the kinds cron can start a task for.
bool IsCronTriggerType(TTriggerType kind);
// Raises "<kind> can not be scheduled by cron." for the other kinds.
void CheckCronTriggerType(TTriggerType kind);

// One trigger of a task. Edits take effect at once.
class TTrigger {
public:
    TTrigger(const TScheduleContext& context, TTriggerData data) : context_(&context), data_(std::move(data)) {}

    TTriggerType TriggerType() const { return data_.Kind; }
    // Raises for a kind without a cron counterpart.
    void SetTriggerType(TTriggerType kind);
    // The date part counts.
    TDateTime BeginDate() const;
    void SetBeginDate(TDateTime date);
    // Hours and minutes count: cron starts tasks to the minute.
    TDateTime StartTime() const;
    void SetStartTime(TDateTime time);
    TDateTime StartDateTime() const { return BeginDate() + StartTime(); }
    std::int32_t RepetitionInterval() const { return data_.RepetitionInterval; }
    void SetRepetitionInterval(std::int32_t minutes) { data_.RepetitionInterval = minutes; }
    std::int32_t RepetitionDuration() const { return data_.RepetitionDuration; }
    void SetRepetitionDuration(std::int32_t minutes) { data_.RepetitionDuration = minutes; }
    const TTriggerDetails& Details() const { return data_.Details; }
    void SetDetails(const TTriggerDetails& details) { data_.Details = details; }
    const std::string& UserName() const { return data_.UserName; }
    void SetUserName(std::string name) { data_.UserName = std::move(name); }
    std::int32_t ConnectionKind() const { return data_.ConnectionKind; }
    void SetConnectionKind(std::int32_t kind) { data_.ConnectionKind = kind; }

    // "At 09:07 every day" and the like, in the scheduler's formats.
    std::string Description() const;

    const TTriggerData& Data() const { return data_; }

private:
    const TScheduleContext* context_;
    TTriggerData data_;
};

// The triggers of one task, in order.
class TTriggers {
public:
    explicit TTriggers(const TScheduleContext& context) : context_(&context) {}

    void Clear() { items_.clear(); }
    // A new trigger of the kind, beginning now; raises for a kind without a
    // cron counterpart.
    TTrigger& Add(TTriggerType kind);
    std::size_t Count() const { return items_.size(); }
    // Raises "List index out of bounds (i)".
    TTrigger& Item(std::size_t i);
    const TTrigger& Item(std::size_t i) const;
    TTrigger& operator[](std::size_t i) { return Item(i); }
    const TTrigger& operator[](std::size_t i) const { return Item(i); }
    // Edits are part of the task at once; kept for the callers that apply them.
    void ApplyChanges() {}

    std::vector<TTriggerData> Data() const;
    void Assign(const std::vector<TTriggerData>& data);

private:
    const TScheduleContext* context_;
    std::vector<std::unique_ptr<TTrigger>> items_;
};

// The description of a trigger in the given formats.
std::string DescribeTrigger(const TTriggerData& trigger, const TFormatSettings& fs);

}  // namespace qm
