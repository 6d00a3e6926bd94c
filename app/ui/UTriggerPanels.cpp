/*
 * Carries schedule settings between trigger objects and the widgets of a form: dates, times,
 * weekday and month masks, and the daily panel in both directions. The widget pointers must be set
 * before Wire, which connects the rules for enabling the daily controls and applies them once.
 * SaveDaily writes the daily controls to a trigger and ShowDaily fills them from one, with
 * repetition counted in minutes on the trigger's side and shown as minutes or hours.
 */
#include "app/ui/UTriggerPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <algorithm>
#include <cmath>

#include "services/scheduler/UTaskTrigger.h"

namespace qm {

namespace {
// Minutes in a day, 24 * 60, the unit the repetition interval and duration are given in.
constexpr int kDay = 1440;
}  // namespace

TDateTime PickerDate(const QDateEdit* edit) {
    const QDate d = edit->date();
    return EncodeDate(d.year(), d.month(), d.day());
}

// Seconds are dropped here and in SetPickerTime, so 14:35:50 becomes 14:35:00.
TDateTime PickerTime(const QTimeEdit* edit) {
    const QTime t = edit->time();
    return EncodeTime(t.hour(), t.minute(), 0, 0);
}

void SetPickerDate(QDateEdit* edit, TDateTime value) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    edit->setDate(QDate(y, m, d));
}

void SetPickerTime(QTimeEdit* edit, TDateTime value) {
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(value, h, n, s, ms);
    edit->setTime(QTime(h, n));
}

// Each connection ends with its widget, but the lambdas hold this, so the object must stay at its
// address while the widgets can still emit. The last call sets the enabled states for the
// every-day mode; it does not check the radio button.
void TTriggerPanels::Wire() {
    QObject::connect(rbEveryDay, &QRadioButton::clicked, rbEveryDay, [this] { rbEveryDayClick(); });
    QObject::connect(rbEvery, &QRadioButton::clicked, rbEvery, [this] { rbEveryClick(); });
    // toggled also fires when code changes the box, while the radio buttons' clicked comes from
    // the user alone. That is why ShowDaily calls their handlers itself.
    QObject::connect(chkRepeatTask, &QCheckBox::toggled, chkRepeatTask, [this] { chkRepeatTaskClick(); });
    rbEveryDayClick();
}

void TTriggerPanels::SetAllPickers(TDateTime moment) {
    for (QDateEdit* d : {dtStartDateOnce, dtStartDateDaily}) SetPickerDate(d, moment);
    for (QTimeEdit* t : {dtStartTimeOnce, dtStartTimeDaily, dtStartTimeWeekly, dtStartTimeMonthly})
        SetPickerTime(t, moment);
}

// The two monthly kinds share one panel. A kind outside those tested hides all four.
void TTriggerPanels::ShowPanelOf(int kind) {
    pnlOneTimeOnly->setVisible(kind == static_cast<int>(TTriggerType::ttOnce));
    pnlDaily->setVisible(kind == static_cast<int>(TTriggerType::ttDaily));
    pnlWeekly->setVisible(kind == static_cast<int>(TTriggerType::ttWeekly));
    pnlMonthly->setVisible(kind == static_cast<int>(TTriggerType::ttMonthlyDate) ||
                           kind == static_cast<int>(TTriggerType::ttMonthlyDow));
}

void TTriggerPanels::rbEveryDayClick() {
    edtIntervalDaily->setEnabled(false);
    lblDays->setEnabled(false);
    chkRepeatTask->setEnabled(true);
    cbbIntervalUnit->setEnabled(true);
    // Comes last because it tests whether chkRepeatTask is enabled. Run before that box is
    // switched on, it would leave the number box disabled after a change from the other mode.
    chkRepeatTaskClick();
}

// The repeat box is disabled but keeps its check mark, so going back to the every-day mode brings
// the number box back as it was.
void TTriggerPanels::rbEveryClick() {
    edtIntervalDaily->setEnabled(true);
    lblDays->setEnabled(true);
    chkRepeatTask->setEnabled(false);
    edtIntervalMinutesOrHours->setEnabled(false);
    cbbIntervalUnit->setEnabled(false);
}

void TTriggerPanels::chkRepeatTaskClick() {
    edtIntervalMinutesOrHours->setEnabled(chkRepeatTask->isEnabled() && chkRepeatTask->isChecked());
}

// Bit i stands for Weekdays[i], so boxes 0 and 2 give 1 + 4 = 5. The order of the array therefore
// fixes what a mask means.
std::uint32_t TTriggerPanels::WeekdayMask() const {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < Weekdays.size(); ++i)
        if (Weekdays[i]->isChecked()) mask |= 1u << i;
    return mask;
}

// Every box is set or cleared, so nothing of an earlier mask remains; bits beyond the array are
// ignored.
void TTriggerPanels::SetWeekdayMask(std::uint32_t mask) {
    for (std::size_t i = 0; i < Weekdays.size(); ++i) Weekdays[i]->setChecked((mask & (1u << i)) != 0);
}

// Built like the weekday mask: boxes 1 and 3 give 2 + 8 = 10.
std::uint32_t TTriggerPanels::MonthMask() const {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < Months.size(); ++i)
        if (Months[i]->isChecked()) mask |= 1u << i;
    return mask;
}

void TTriggerPanels::SetMonthMask(std::uint32_t mask) {
    for (std::size_t i = 0; i < Months.size(); ++i) Months[i]->setChecked((mask & (1u << i)) != 0);
}

// With setDuration false, a repeating task leaves the trigger's duration as it is, for a caller
// that sets it elsewhere.
void TTriggerPanels::SaveDaily(TTrigger& trigger, bool setDuration) const {
    trigger.SetStartTime(PickerTime(dtStartTimeDaily));
    trigger.SetBeginDate(PickerDate(dtStartDateDaily));
    TTriggerDetails details;
    if (rbEveryDay->isChecked()) {
        details.DaysInterval = 1;
        if (chkRepeatTask->isChecked()) {
            const int number = edtIntervalMinutesOrHours->value();
            // Index 1 of the unit box means hours: 3 is stored as 180 minutes. With another index,
            // the number is stored unchanged.
            trigger.SetRepetitionInterval(cbbIntervalUnit->currentIndex() == 1 ? number * 60 : number);
            if (setDuration) trigger.SetRepetitionDuration(kDay);
        } else {
            trigger.SetRepetitionInterval(kDay);
            trigger.SetRepetitionDuration(kDay);
        }
    } else {
        details.DaysInterval = edtIntervalDaily->value();
    }
    trigger.SetDetails(details);
}

void TTriggerPanels::ShowDaily(const TTrigger& trigger) {
    SetPickerDate(dtStartDateDaily, trigger.StartDateTime());
    SetPickerTime(dtStartTimeDaily, trigger.StartDateTime());
    // Cleared first, because the return for the other mode would otherwise leave the check of a
    // trigger shown before.
    chkRepeatTask->setChecked(false);
    const std::int32_t days = trigger.Details().DaysInterval;
    // Any value but 1, zero included, is shown in the every-so-many-days mode.
    if (days != 1) {
        rbEvery->setChecked(true);
        rbEveryClick();
        edtIntervalDaily->setValue(days);
        return;
    }
    rbEveryDay->setChecked(true);
    rbEveryDayClick();
    const std::int32_t interval = trigger.RepetitionInterval();
    if (interval == 0) return;
    chkRepeatTask->setChecked(true);
    // Whole hours are shown as hours, the rest as minutes: 120 becomes 2 hours, while 90 stays 90
    // minutes.
    if (interval % 60 != 0) {
        cbbIntervalUnit->setCurrentIndex(0);
        // A stored interval above the box's range is shown as it is, not cut.
        edtIntervalMinutesOrHours->setMaximum(std::max(edtIntervalMinutesOrHours->maximum(), interval));
        edtIntervalMinutesOrHours->setValue(interval);
    } else {
        cbbIntervalUnit->setCurrentIndex(1);
        // The remainder is zero here, so the division is exact, as in 180 / 60.0 = 3, and lround
        // only turns it into an integer.
        const int hours = static_cast<int>(std::lround(interval / 60.0));
        // setValue() cuts to the maximum, so the limit is raised first: with a maximum of 30, 48
        // hours would show as 30. The higher limit stays for triggers shown later.
        edtIntervalMinutesOrHours->setMaximum(std::max(edtIntervalMinutesOrHours->maximum(), hours));
        edtIntervalMinutesOrHours->setValue(hours);
    }
}

}  // namespace qm
