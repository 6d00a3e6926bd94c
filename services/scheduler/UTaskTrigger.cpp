/*
 * Holds the triggers of a task, limits which kinds can be added or set to those cron can start,
 * and puts a trigger into words. Dates and times are kept as a day number and a minute of the day,
 * and the accessors convert to and from TDateTime. Triggers and their list point to one shared
 * context for the clock and the formats, so that context must outlive them.
 */
#include "services/scheduler/UTaskTrigger.h"

#include <cmath>

#include "services/scheduler/UCronSchedule.h"

namespace qm {

namespace {

// The names of the set bits, joined by ", ".
template <std::size_t N>
std::string NamesOfBits(std::uint32_t mask, const std::array<std::string, N>& names) {
    // Bit i selects names[i], so a mask of 34 (2 + 32) joins names[1] and names[5]. An empty mask
    // gives an empty text.
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        if (!text.empty()) text += ", ";
        text += names[i];
    }
    return text;
}

// Bit d - 1 stands for day d: a mask of 16385 (1 + 16384) gives "1, 15".
std::string DayNumbers(std::uint32_t mask) {
    std::string text;
    for (int d = 1; d <= 31; ++d) {
        if ((mask & (1u << (d - 1))) == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(d);
    }
    return text;
}

std::string WeekName(std::int32_t which) {
    static const char* const names[] = {"First", "Second", "Third", "Fourth", "Last"};
    // A value outside 1 to 5 is shown as its number, which also keeps the index within the array.
    return which >= 1 && which <= 5 ? names[which - 1] : std::to_string(which);
}

// The description of a kind that has no date, time or details in it.
const char* FixedDescription(TTriggerType kind) {
    switch (kind) {
        case TTriggerType::ttOnIdle: return "When computer is idle";
        case TTriggerType::ttAtStartup: return "On system startup";
        case TTriggerType::ttAtLogon: return "At logon";
        case TTriggerType::ttOnEvent: return "At event";
        case TTriggerType::ttRegistration: return "At task creation/modification";
        case TTriggerType::ttOnConnect: return "At connect to user session";
        case TTriggerType::ttOnDisconnect: return "At disconnect from user session";
        case TTriggerType::ttOnLock: return "At session lock";
        case TTriggerType::ttOnUnlock: return "At session unlock";
        // The kinds described from their date, time and details end here, as do numbers outside
        // the enum; callers must handle nullptr.
        default: return nullptr;
    }
}

std::string KindText(TTriggerType kind) {
    const char* fixed = FixedDescription(kind);
    return fixed != nullptr ? fixed : "Trigger " + std::to_string(static_cast<std::int32_t>(kind));
}

}  // namespace

// A kind added to the enum is refused until it is listed here.
bool IsCronTriggerType(TTriggerType kind) {
    switch (kind) {
        case TTriggerType::ttOnce:
        case TTriggerType::ttDaily:
        case TTriggerType::ttWeekly:
        case TTriggerType::ttMonthlyDate:
        case TTriggerType::ttMonthlyDow:
        case TTriggerType::ttAtStartup: return true;
        default: return false;
    }
}

void CheckCronTriggerType(TTriggerType kind) {
    if (!IsCronTriggerType(kind)) throw ETaskScheduler(KindText(kind) + " can not be scheduled by cron.");
}

// Expects Details in the form the kind uses; fields of other kinds are ignored. A weekly trigger
// with minute 547, Monday set and WeeksInterval 2 reads "At 09:07 every Monday of every 2 weeks,
// starting ..." under English names and an hh:nn format.
std::string DescribeTrigger(const TTriggerData& t, const TFormatSettings& fs) {
    const std::string time =
        FormatDateTime(fs.ShortTimeFormat, EncodeTime(t.StartMinute / 60 % 24, t.StartMinute % 60, 0, 0), fs);
    const std::string date = FormatDateTime(fs.ShortDateFormat, UScheduleTime::DateOfDay(t.BeginDay), fs);
    const TTriggerDetails& d = t.Details;
    switch (t.Kind) {
        case TTriggerType::ttOnce: return "At " + time + " on " + date;
        case TTriggerType::ttDaily:
            // 0, the default of the field, reads like 1.
            if (d.DaysInterval <= 1) return "At " + time + " every day";
            return "At " + time + " every " + std::to_string(d.DaysInterval) + " days";
        case TTriggerType::ttWeekly: {
            const std::string days = NamesOfBits(d.DaysOfTheWeek, fs.LongDayNames);
            const std::string every =
                d.WeeksInterval <= 1 ? "every week" : "every " + std::to_string(d.WeeksInterval) + " weeks";
            return "At " + time + " every " + days + " of " + every + ", starting " + date;
        }
        case TTriggerType::ttMonthlyDate:
            return "At " + time + " on day " + DayNumbers(d.Days) + " of month " +
                   NamesOfBits(d.Months, fs.LongMonthNames) + ", starting " + date;
        case TTriggerType::ttMonthlyDow:
            return "Runs at " + time + " on the " + WeekName(d.WhichWeek) + " " +
                   NamesOfBits(d.DaysOfTheWeek, fs.LongDayNames) + " of month " +
                   NamesOfBits(d.Months, fs.LongMonthNames) + ", starting " + date;
        default: return KindText(t.Kind);
    }
}

void TTrigger::SetTriggerType(TTriggerType kind) {
    // Checked before the assignment, so a refused kind leaves the trigger unchanged.
    CheckCronTriggerType(kind);
    data_.Kind = kind;
}

TDateTime TTrigger::BeginDate() const { return UScheduleTime::DateOfDay(data_.BeginDay); }

void TTrigger::SetBeginDate(TDateTime date) {
    // Drops the time of day and leaves StartMinute alone. Rounding down matters before 1970:
    // minute -1 belongs to day -1, where plain division would give day 0.
    data_.BeginDay = UScheduleTime::FloorDiv(UScheduleTime::MinuteOf(date), 1440);
}

TDateTime TTrigger::StartTime() const { return EncodeTime(data_.StartMinute / 60 % 24, data_.StartMinute % 60, 0, 0); }

void TTrigger::SetStartTime(TDateTime time) {
    // The counterpart for the time: the date is dropped and BeginDay stays. The result lies in 0
    // to 1439 even for a negative minute count, so -1 becomes 1439, or 23:59.
    data_.StartMinute = static_cast<std::int32_t>(UScheduleTime::FloorMod(UScheduleTime::MinuteOf(time), 1440));
}

// The formats are read at each call, so a change to the shared context shows at once.
std::string TTrigger::Description() const { return DescribeTrigger(data_, context_->Format); }

// Weekdays, days and months start out empty, so for weekly and monthly kinds the caller still has
// to set them through SetDetails. The returned reference survives later calls of Add, as each
// trigger has its own allocation, but not Clear or Assign.
TTrigger& TTriggers::Add(TTriggerType kind) {
    CheckCronTriggerType(kind);
    TTriggerData data;
    data.Kind = kind;
    // Read once, so that day and minute come from the same moment; two readings around midnight
    // could pair the old day with the new time.
    const std::int64_t now = UScheduleTime::MinuteOf(context_->Clock());
    data.BeginDay = UScheduleTime::FloorDiv(now, 1440);
    data.StartMinute = static_cast<std::int32_t>(UScheduleTime::FloorMod(now, 1440));
    data.Details.DaysInterval = 1;
    data.Details.WeeksInterval = 1;
    items_.push_back(std::make_unique<TTrigger>(*context_, std::move(data)));
    return *items_.back();
}

TTrigger& TTriggers::Item(std::size_t i) {
    if (i >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    return *items_[i];
}

const TTrigger& TTriggers::Item(std::size_t i) const {
    // The cast only shares the range check; the other overload changes nothing.
    return const_cast<TTriggers*>(this)->Item(i);
}

// Returns copies in list order, so later edits to the triggers do not reach the result.
std::vector<TTriggerData> TTriggers::Data() const {
    std::vector<TTriggerData> data;
    for (const auto& t : items_) data.push_back(t->Data());
    return data;
}

// Replaces the whole list, which ends earlier references to its triggers. Kinds are not checked
// here, unlike in Add, so a loaded trigger of a kind cron cannot start is kept and can still be
// described.
void TTriggers::Assign(const std::vector<TTriggerData>& data) {
    items_.clear();
    for (const TTriggerData& d : data) items_.push_back(std::make_unique<TTrigger>(*context_, d));
}

}  // namespace qm
