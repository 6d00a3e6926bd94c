#pragma once
#include <array>
#include <cstdint>

#include "foundation/UDateTime.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QWidget;

namespace qm {

class TTrigger;

// The trigger panels the new-task wizard and the task properties share: one
// time, daily, weekly and the month boxes of monthly, bound by name.
class TTriggerPanels {
public:
    explicit TTriggerPanels(QWidget* form);

    // Every date and time picker.
    void SetAllPickers(TDateTime moment);
    // Only the panel of the kind shows; none for kinds without one.
    void ShowPanelOf(int kind);

    // "Every d&ay" against "&Every", and the repetition box.
    void rbEveryDayClick();
    void rbEveryClick();
    void chkRepeatTaskClick();

    std::uint32_t WeekdayMask() const;
    void SetWeekdayMask(std::uint32_t mask);
    std::uint32_t MonthMask() const;
    void SetMonthMask(std::uint32_t mask);

    // The daily panel into the trigger. With repetition the duration is set to
    // a day only when `setDuration`; without it both become a day.
    void SaveDaily(TTrigger& trigger, bool setDuration) const;
    // The trigger into the daily panel.
    void ShowDaily(const TTrigger& trigger);

    QWidget *pnlOneTimeOnly, *pnlDaily, *pnlWeekly, *pnlMonthly;
    QTimeEdit *dtStartTimeOnce, *dtStartTimeDaily, *dtStartTimeWeekly, *dtStartTimeMonthly;
    QDateEdit *dtStartDateOnce, *dtStartDateDaily;
    QRadioButton *rbEveryDay, *rbEvery;
    QCheckBox* chkRepeatTask;
    QSpinBox *edtIntervalMinutesOrHours, *edtIntervalDaily, *seWeekInterval;
    QComboBox* cbbIntervalUnit;
    QLabel* lblDays;
    std::array<QCheckBox*, 7> Weekdays;  // Sunday first: bit i
    std::array<QCheckBox*, 12> Months;   // January first: bit i
};

// The picker's date or time as a date-time value, and back.
TDateTime PickerDate(const QDateEdit* edit);
TDateTime PickerTime(const QTimeEdit* edit);
void SetPickerDate(QDateEdit* edit, TDateTime value);
void SetPickerTime(QTimeEdit* edit, TDateTime value);

}  // namespace qm
