#pragma once
#include <array>
#include <string>

namespace qm {

// Locale-dependent formats in one value. Filled from the POSIX locale once at
// start-up and passed explicitly where it matters, so tests can pin it.
// Nothing here touches process-wide locale state.
struct TFormatSettings {
    char DecimalSeparator = '.';   // in numbers: 1.5
    char ThousandSeparator = ',';  // digit groups: 1,000
    char DateSeparator = '/';      // stands for "/" in date patterns
    char TimeSeparator = ':';      // stands for ":" in time patterns
    char ListSeparator = ',';      // separates list items in user texts: ";" where the decimal separator is ","
    // The locale's paper as a spreadsheet paper-size number: 1 letter,
    // 5 legal, 8 A3, 9 any other; 0 when the locale does not say.
    unsigned char PaperSize = 0;
    std::string ShortDateFormat = "M/d/yyyy";
    std::string LongDateFormat = "dddd, MMMM d, yyyy";
    std::string ShortTimeFormat = "h:mm AMPM";
    std::string LongTimeFormat = "h:mm:ss AMPM";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string CurrencyString = "$";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    // Sunday first, as the day-of-week numbering of the date functions.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};

    // US English: the fixed set that tests pin.
    static TFormatSettings Default() { return {}; }
    // From a POSIX locale by name ("" = the environment's LC_* settings).
    // Unknown names give Default().
    static TFormatSettings FromLocale(const std::string& localeName = "");
    // FromLocale(localeName).DecimalSeparator, reading the numeric category alone.
    static char LocaleDecimalSeparator(const std::string& localeName = "");
    // The paper-size number of a paper height in millimetres (0: unknown).
    static unsigned char PaperSizeFromHeight(int heightMm);
};

// The process's settings: Default() until start-up calls SetFormatSettings.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

}  // namespace qm
