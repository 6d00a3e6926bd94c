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
// time, daily, weekly and the month boxes of monthly, taken from the form's
// generated members (both forms name them alike).
class TTriggerPanels {
public:
    template <class TFormUi>
    explicit TTriggerPanels(const TFormUi& ui)
        : pnlOneTimeOnly(ui.pnlOneTimeOnly),
          pnlDaily(ui.pnlDaily),
          pnlWeekly(ui.pnlWeekly),
          pnlMonthly(ui.pnlMonthly),
          dtStartTimeOnce(ui.dtStartTimeOnce),
          dtStartTimeDaily(ui.dtStartTimeDaily),
          dtStartTimeWeekly(ui.dtStartTimeWeekly),
          dtStartTimeMonthly(ui.dtStartTimeMonthly),
          dtStartDateOnce(ui.dtStartDateOnce),
          dtStartDateDaily(ui.dtStartDateDaily),
          rbEveryDay(ui.rbEveryDay),
          rbEvery(ui.rbEvery),
          chkRepeatTask(ui.chkRepeatTask),
          edtIntervalMinutesOrHours(ui.edtIntervalMinutesOrHours),
          edtIntervalDaily(ui.edtIntervalDaily),
          seWeekInterval(ui.seWeekInterval),
          cbbIntervalUnit(ui.cbbIntervalUnit),
          lblDays(ui.lblDays),
          Weekdays{{ui.ckbSunday, ui.ckbMonday, ui.ckbTuesday, ui.ckbWednesday, ui.ckbThursday, ui.ckbFriday,
                    ui.ckbSaturday}},
          Months{{ui.ckbJan, ui.ckbFeb, ui.ckbMar, ui.ckbApr, ui.ckbMay, ui.ckbJun,
                  ui.ckbJul, ui.ckbAug, ui.ckbSep, ui.ckbOct, ui.ckbNov, ui.ckbDec}} {
        Wire();
    }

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

private:
    // The radio buttons and the repetition box to their handlers.
    void Wire();
};

// The picker's date or time as a date-time value, and back.
TDateTime PickerDate(const QDateEdit* edit);
TDateTime PickerTime(const QTimeEdit* edit);
void SetPickerDate(QDateEdit* edit, TDateTime value);
void SetPickerTime(QTimeEdit* edit, TDateTime value);

}  // namespace qm
