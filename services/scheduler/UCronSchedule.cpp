/*
 * Turns a trigger into crontab fields plus an extra check for what cron cannot express, such as a
 * year, a start still to come, every second week or the last Monday. Time is counted in whole days
 * and minutes from 1970-01-01. MakeCronSchedule validates the trigger, fills one set of values per
 * field and adds a TRunCheck where the fields alone would fire too often. That check exists twice,
 * as Passes in C++ and as ShellExpression for the shell, whose variables ShellClockLines must have
 * set first. RunMinutesOfDay and NextRunMinute work from the trigger itself, not from the fields,
 * so a change to a trigger's rules has to be made on both paths.
 */
#include "services/scheduler/UCronSchedule.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace UScheduleTime {

// TDateTime of 1970-01-01.
constexpr std::int64_t kUnixEpoch = 25569;

// Rounds towards minus infinity where C++ division rounds towards zero, so minutes before 1970
// land in the right day: minute -1 divided by 1440 gives day -1, not day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive b the result lies in 0..b-1 even when a is negative: -1 modulo 1440 is 1439, the
// last minute of the day before.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

// EncodeDate returns a floating-point date, so it is rounded to a whole number before the epoch is
// taken off.
std::int64_t DayOf(int year, int month, int day) {
    return std::llround(EncodeDate(year, month, day)) - kUnixEpoch;
}

void DateOf(std::int64_t day, int& year, int& month, int& dayOfMonth) {
    DecodeDate(static_cast<TDateTime>(day + kUnixEpoch), year, month, dayOfMonth);
}

// Sunday is 0. Day 0, 1970-01-01, was a Thursday, hence the 4 added.
int WeekdayOf(std::int64_t day) { return static_cast<int>(FloorMod(day + 4, 7)); }

// Seconds are dropped, not rounded: 00:10:59 on 1970-01-02 is minute 1450.
std::int64_t MinuteOf(TDateTime value) {
    const TDateParts p = DecodeDateTime(value);
    return DayOf(p.Year, p.Month, p.Day) * 1440 + p.Hour * 60 + p.Minute;
}

TDateTime DateOfDay(std::int64_t day) { return static_cast<TDateTime>(day + kUnixEpoch); }

TDateTime DateTimeOfMinute(std::int64_t minute) {
    const auto ofDay = static_cast<int>(FloorMod(minute, 1440));
    return DateOfDay(FloorDiv(minute, 1440)) + EncodeTime(ofDay / 60, ofDay % 60, 0, 0);
}

}  // namespace UScheduleTime

using namespace UScheduleTime;

namespace {

int DaysInMonthOfDay(std::int64_t day, int& dayOfMonth) {
    int y, m;
    DateOf(day, y, m, dayOfMonth);
    return DaysInMonth(y, m);
}

// The value 5 means the last seven days of the month, not a fifth week: in a 30-day month it takes
// days 24 to 30. The value 2 takes days 8 to 14.
bool InWhichWeek(int which, int dayOfMonth, int daysInMonth) {
    if (which == 5) return dayOfMonth + 7 > daysInMonth;
    return dayOfMonth > 7 * (which - 1) && dayOfMonth <= 7 * which;
}

// The repetition of a daily trigger: every `Step` minutes for `Window`
// minutes from each start, starts `Period` minutes apart. A repetition lasts
// at most until the next start; one without a duration lasts that long.
struct TRepetition {
    std::int64_t Period, Window, Step;
};

// Keeps Period a multiple of 1440, Window within 1..Period and, for a positive interval, Step at
// that interval. Without a repetition, Window and Step of 1 leave just the start minute itself. An
// interval of zero days counts as one.
TRepetition DailyRepetition(const TTriggerData& t) {
    const std::int64_t period = std::max<std::int64_t>(1, t.Details.DaysInterval) * 1440;
    if (t.RepetitionInterval <= 0) return {period, 1, 1};
    const std::int64_t duration = t.RepetitionDuration;
    return {period, duration <= 0 || duration > period ? period : duration, t.RepetitionInterval};
}

std::int64_t WeeksOf(const TTriggerData& t) { return std::max<std::int32_t>(1, t.Details.WeeksInterval); }

constexpr std::uint32_t kWeekdays = 0x7F;
constexpr std::uint32_t kMonths = 0xFFF;
constexpr std::uint32_t kMonthDays = 0x7FFFFFFF;

// Only bits inside the masks count, so a mask with nothing but higher bits set is refused like an
// empty one. An empty set would leave its crontab field blank.
void CheckDetails(const TTriggerData& t) {
    const TTriggerDetails& d = t.Details;
    switch (t.Kind) {
        case TTriggerType::ttWeekly:
            if ((d.DaysOfTheWeek & kWeekdays) == 0)
                throw ETaskScheduler("A weekly trigger needs at least one day of the week.");
            break;
        case TTriggerType::ttMonthlyDate:
        case TTriggerType::ttMonthlyDow:
            if ((d.Months & kMonths) == 0) throw ETaskScheduler("A monthly trigger needs at least one month.");
            if (t.Kind == TTriggerType::ttMonthlyDate && (d.Days & kMonthDays) == 0)
                throw ETaskScheduler("A monthly trigger needs at least one day of the month.");
            if (t.Kind == TTriggerType::ttMonthlyDow && (d.DaysOfTheWeek & kWeekdays) == 0)
                throw ETaskScheduler("A monthly trigger needs at least one day of the week.");
            if (t.Kind == TTriggerType::ttMonthlyDow && (d.WhichWeek < 1 || d.WhichWeek > 5))
                throw ETaskScheduler("The week of a monthly trigger must be First, Second, Third, Fourth or Last.");
            break;
        default: break;
    }
}

// The values each crontab field takes, field 0 first.
struct TFieldSets {
    // Minute and hour start empty and are filled in; the day and month sets start full, so one
    // that a trigger does not restrict comes out as "*".
    std::vector<bool> Minute = std::vector<bool>(60), Hour = std::vector<bool>(24), DayOfMonth = std::vector<bool>(31, true),
                      Month = std::vector<bool>(12, true), DayOfWeek = std::vector<bool>(7, true);

    static bool All(const std::vector<bool>& v) { return std::all_of(v.begin(), v.end(), [](bool b) { return b; }); }
    // Cron's rule: day of month and weekday join with OR when both are restricted.
    bool DayFires(std::int64_t day) const {
        int y, m, d;
        DateOf(day, y, m, d);
        // When one of the two sets is full, its test is true every day and the AND leaves the
        // other to decide.
        const bool byDate = DayOfMonth[d - 1], byWeekday = DayOfWeek[WeekdayOf(day)];
        return Month[m - 1] && (!All(DayOfMonth) && !All(DayOfWeek) ? byDate || byWeekday : byDate && byWeekday);
    }
    bool TimeFires(std::int64_t minuteOfDay) const { return Minute[minuteOfDay % 60] && Hour[minuteOfDay / 60]; }
};

// Bit 0 becomes element 0, whatever value that element stands for; FieldText adds the field's
// lowest value later. Count must not exceed 32, the width of the mask.
std::vector<bool> SetOfBits(std::uint32_t mask, int count) {
    std::vector<bool> taken(count);
    for (int i = 0; i < count; ++i) taken[i] = (mask & (1u << i)) != 0;
    return taken;
}

// A crontab field: "*" when every value is taken, else the list of them.
std::string FieldText(const std::vector<bool>& taken, int lo) {
    // The star matters for more than brevity: cron applies its OR rule by whether the day fields
    // are restricted. Otherwise elements 0 and 2 with a lowest value of 1 give "1,3".
    if (TFieldSets::All(taken)) return "*";
    std::string text;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (!taken[i]) continue;
        if (!text.empty()) text += ",";
        text += std::to_string(static_cast<int>(i) + lo);
    }
    return text;
}

// Minute and hour fields of a daily trigger; true when their product is
// exactly its minutes of the day.
bool DailyTimeFields(const TTriggerData& t, const TRepetition& rep, TFieldSets& f) {
    std::vector<bool> ofDay(1440);
    // The minutes of the day repeat after at most 1440 steps.
    for (std::int64_t j = 0; j * rep.Step < rep.Window && j < 1440; ++j) {
        const auto m = static_cast<int>((t.StartMinute + j * rep.Step) % 1440);
        ofDay[m] = f.Minute[m % 60] = f.Hour[m / 60] = true;
    }
    const auto count = [](const std::vector<bool>& v) { return std::count(v.begin(), v.end(), true); };
    // The product of the fields always contains the wanted minutes, so equal counts mean equal
    // sets. Runs at 8:00 and 9:30 give minutes 0 and 30 and hours 8 and 9; that product has four
    // times, not two, so the fields are not exact.
    return count(ofDay) == count(f.Minute) * count(f.Hour);
}

// True when fields and check fire in a minute from `from` to before `to`.
bool FiresBetween(const TFieldSets& f, const TRunCheck& check, std::int64_t from, std::int64_t to) {
    // Beyond a year and a month every schedule fires somewhere.
    if (to - from > 400 * 1440) return true;
    for (std::int64_t day = FloorDiv(from, 1440); day * 1440 < to; ++day) {
        if (!f.DayFires(day)) continue;
        // The first and last day are cut to the range, so `from` itself is tested and `to` is not.
        for (std::int64_t m = std::max(from, day * 1440); m < std::min(to, day * 1440 + 1440); ++m)
            if (f.TimeFires(m - day * 1440) && check.Passes(m)) return true;
    }
    return false;
}

}  // namespace

// Each part is skipped when its field is unset: zero for Year, Period and WhichWeek, negative for
// NotBefore. ShellExpression must apply the same conditions.
bool TRunCheck::Passes(std::int64_t minute) const {
    const std::int64_t day = FloorDiv(minute, 1440);
    if (Year != 0) {
        int y, m, d;
        DateOf(day, y, m, d);
        if (y != Year) return false;
    }
    if (NotBefore >= 0 && minute < NotBefore) return false;
    if (Period > 0) {
        const std::int64_t x = minute - Origin;
        // Minutes before Origin are refused first, which also keeps the remainders from being
        // negative. With a Period of 2880 and a Window and Step of 1, minutes 0 and 2880 after
        // Origin pass and 1440 does not.
        if (x < 0 || x % Period >= Window || x % Period % Step != 0) return false;
    }
    if (WhichWeek != 0) {
        int dayOfMonth;
        const int daysInMonth = DaysInMonthOfDay(day, dayOfMonth);
        if (!InWhichWeek(WhichWeek, dayOfMonth, daysInMonth)) return false;
    }
    return true;
}

// Writes the tests of Passes over the shell variables y, M, d and dim. The clauses hold no OR, so
// they can be joined with && without parentheses. With nothing to check the text is "1", which is
// true in shell arithmetic.
std::string TRunCheck::ShellExpression() const {
    std::vector<std::string> clauses;
    if (Year != 0) clauses.push_back("y == " + std::to_string(Year));
    if (NotBefore >= 0) clauses.push_back("M >= " + std::to_string(NotBefore));
    if (Period > 0) {
        const std::string o = std::to_string(Origin), p = std::to_string(Period);
        clauses.push_back("M >= " + o + " && (M - " + o + ") % " + p + " < " + std::to_string(Window) +
                          " && (M - " + o + ") % " + p + " % " + std::to_string(Step) + " == 0");
    }
    if (WhichWeek == 5) {
        clauses.push_back("d + 7 > dim");
    } else if (WhichWeek != 0) {
        clauses.push_back("d > " + std::to_string(7 * (WhichWeek - 1)) + " && d <= " + std::to_string(7 * WhichWeek));
    }
    if (clauses.empty()) return "1";
    std::string text;
    for (const std::string& c : clauses) text += (text.empty() ? "" : " && ") + c;
    return text;
}

// Reads the clock once, so all parts belong to the same minute, and leaves the script unless date
// gave five words. D is the day number that DayOf gives, found by letting the year begin in March
// so that a leap day comes last: for 1970-01-01 the sum before the subtraction is 719468, which
// makes D 0. M then counts minutes as MinuteOf does, and dim is the length of the month.
std::string ShellClockLines() {
    // Two-digit parts get a leading 1 so that 08 does not read as octal.
    return "set -- $(date '+%Y %m %d %H %M')\n"
           "[ $# -eq 5 ] || exit 1\n"
           "y=$1\n"
           "mo=$((1$2 - 100))\n"
           "d=$((1$3 - 100))\n"
           "h=$((1$4 - 100))\n"
           "mi=$((1$5 - 100))\n"
           "yy=$((y - (mo <= 2)))\n"
           "D=$((365 * yy + yy / 4 - yy / 100 + yy / 400 + (153 * (mo > 2 ? mo - 3 : mo + 9) + 2) / 5 + d - 1 - 719468))\n"
           "M=$((D * 1440 + h * 60 + mi))\n"
           "dim=$((mo == 2 ? 28 + (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) : 30 + (mo + (mo > 7)) % 2))\n";
}

std::string TCronFields::Text() const {
    if (AtReboot) return "@reboot";
    return Minute + " " + Hour + " " + DayOfMonth + " " + Month + " " + DayOfWeek;
}

// StartMinute must lie in 0..1439, as it indexes the minute and hour sets. nowMinute only decides
// whether a later start needs a check.
TCronSchedule MakeCronSchedule(const TTriggerData& t, std::int64_t nowMinute) {
    CheckCronTriggerType(t.Kind);
    CheckDetails(t);
    TCronSchedule s;
    if (t.Kind == TTriggerType::ttAtStartup) {
        s.Fields.AtReboot = true;
        return s;
    }
    TFieldSets f;
    TRunCheck& c = s.Check;
    const std::int64_t start = t.BeginDay * 1440 + t.StartMinute;
    f.Minute[t.StartMinute % 60] = true;
    f.Hour[t.StartMinute / 60] = true;
    // Cron knows no start date: a start still to come is checked when the
    // fields would fire before it, unless a check below excludes those minutes.
    bool limitStart = true;
    const TTriggerDetails& d = t.Details;
    switch (t.Kind) {
        case TTriggerType::ttOnce: {
            int y, m, day;
            DateOf(t.BeginDay, y, m, day);
            // The weekday set stays full, so cron goes by the date alone: 15 March at 9:00 becomes
            // "0 9 15 3 *". The year check stops it from running again a year later.
            f.DayOfMonth = SetOfBits(1u << (day - 1), 31);
            f.Month = SetOfBits(1u << (m - 1), 12);
            c.Year = y;
            limitStart = false;
            break;
        }
        case TTriggerType::ttDaily: {
            const TRepetition rep = DailyRepetition(t);
            f.Minute.assign(60, false);
            f.Hour.assign(24, false);
            const bool exact = DailyTimeFields(t, rep, f);
            // Counting from the start settles both cases: times the fields cannot express exactly,
            // and days to skip. It also refuses everything before the start, so no separate start
            // limit is needed.
            if (!exact || rep.Period > 1440) {
                c.Origin = start;
                c.Period = rep.Period;
                c.Window = rep.Window;
                c.Step = rep.Step;
                limitStart = false;
            }
            break;
        }
        case TTriggerType::ttWeekly:
            f.DayOfWeek = SetOfBits(d.DaysOfTheWeek, 7);
            if (WeeksOf(t) > 1) {
                // Weeks count from the begin date.
                c.Origin = t.BeginDay * 1440;
                // An interval of 2 gives a Period of 20160 minutes with the first 10080 open, so
                // weeks are seven-day blocks from the begin date, not calendar weeks.
                c.Period = WeeksOf(t) * 7 * 1440;
                c.Window = 7 * 1440;
                limitStart = false;
            }
            break;
        case TTriggerType::ttMonthlyDate:
            f.DayOfMonth = SetOfBits(d.Days, 31);
            f.Month = SetOfBits(d.Months, 12);
            break;
        default:  // monthly by weekday
            // Cron joins day of month and weekday with OR: the week is checked.
            f.Month = SetOfBits(d.Months, 12);
            f.DayOfWeek = SetOfBits(d.DaysOfTheWeek, 7);
            c.WhichWeek = d.WhichWeek;
            break;
    }
    // Looks only at minutes after now and before the start. For a daily 9:00 run beginning
    // tomorrow, no limit is needed if it is 10:00 now, but at 8:00 today's 9:00 would fire too
    // early.
    if (limitStart && start > nowMinute && FiresBetween(f, c, nowMinute + 1, start)) c.NotBefore = start;
    s.Fields.Minute = FieldText(f.Minute, 0);
    s.Fields.Hour = FieldText(f.Hour, 0);
    s.Fields.DayOfMonth = FieldText(f.DayOfMonth, 1);
    s.Fields.Month = FieldText(f.Month, 1);
    s.Fields.DayOfWeek = FieldText(f.DayOfWeek, 0);
    return s;
}

// Returns the runs in ascending order, all inside the given day, and none before the begin date.
// Unlike MakeCronSchedule it does not validate the trigger.
std::vector<std::int64_t> RunMinutesOfDay(const TTriggerData& t, std::int64_t day) {
    std::vector<std::int64_t> runs;
    if (day < t.BeginDay) return runs;
    const TTriggerDetails& d = t.Details;
    const std::int64_t at = day * 1440 + t.StartMinute;
    const auto bit = [](std::uint32_t mask, int i) { return (mask & (1u << i)) != 0; };
    int y, m, dayOfMonth;
    DateOf(day, y, m, dayOfMonth);
    switch (t.Kind) {
        case TTriggerType::ttOnce:
            if (day == t.BeginDay) runs.push_back(at);
            break;
        case TTriggerType::ttDaily: {
            // Starts on earlier days can repeat into this one.
            const TRepetition rep = DailyRepetition(t);
            const std::int64_t dayStart = day * 1440, dayEnd = dayStart + 1440;
            // Goes back far enough for a window that crosses midnight: a start at 23:00 with a
            // window of 120 minutes begins the search two days back.
            for (std::int64_t from = day - (t.StartMinute + rep.Window) / 1440 - 1; from <= day; ++from) {
                if (from < t.BeginDay || (from - t.BeginDay) % (rep.Period / 1440) != 0) continue;
                const std::int64_t base = from * 1440 + t.StartMinute;
                // Rounds up to the first step that falls in this day. A start 60 minutes before
                // midnight with a step of 30 gives 2, so the first run is at 0:00.
                std::int64_t j = base >= dayStart ? 0 : (dayStart - base + rep.Step - 1) / rep.Step;
                for (; j * rep.Step < rep.Window && base + j * rep.Step < dayEnd; ++j)
                    runs.push_back(base + j * rep.Step);
            }
            std::sort(runs.begin(), runs.end());
            runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
            break;
        }
        case TTriggerType::ttWeekly:
            if ((day - t.BeginDay) / 7 % WeeksOf(t) == 0 && bit(d.DaysOfTheWeek, WeekdayOf(day))) runs.push_back(at);
            break;
        case TTriggerType::ttMonthlyDate:
            if (bit(d.Months, m - 1) && bit(d.Days, dayOfMonth - 1)) runs.push_back(at);
            break;
        case TTriggerType::ttMonthlyDow:
            if (bit(d.Months, m - 1) && bit(d.DaysOfTheWeek, WeekdayOf(day)) && d.WhichWeek >= 1 &&
                d.WhichWeek <= 5 && InWhichWeek(d.WhichWeek, dayOfMonth, DaysInMonth(y, m)))
                runs.push_back(at);
            break;
        default: break;
    }
    return runs;
}

// The result is strictly later than afterMinute, or -1 when there is none, as for kinds without a
// calendar time. Passing a result back in therefore moves on to the following run.
std::int64_t NextRunMinute(const TTriggerData& t, std::int64_t afterMinute) {
    std::int64_t days;  // how far ahead the next run can be
    switch (t.Kind) {
        case TTriggerType::ttOnce: {
            const std::int64_t start = t.BeginDay * 1440 + t.StartMinute;
            return start > afterMinute ? start : -1;
        }
        case TTriggerType::ttDaily: days = DailyRepetition(t).Period / 1440 + 2; break;
        case TTriggerType::ttWeekly: days = 7 * WeeksOf(t) + 7; break;
        case TTriggerType::ttMonthlyDate:
        case TTriggerType::ttMonthlyDow: days = 9 * 366; break;  // February 29th comes within 8 years
        default: return -1;
    }
    // The search includes the day of afterMinute itself, because a later run may still come that
    // day, but never starts before the begin date.
    const std::int64_t first = std::max(FloorDiv(afterMinute, 1440), t.BeginDay);
    for (std::int64_t day = first; day <= first + days; ++day) {
        for (std::int64_t run : RunMinutesOfDay(t, day))
            if (run > afterMinute) return run;
    }
    return -1;
}

}  // namespace qm
