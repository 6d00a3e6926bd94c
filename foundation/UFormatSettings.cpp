#include "foundation/UFormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <string_view>

namespace qm {

namespace {

TFormatSettings& Current() {
    static TFormatSettings settings;
    return settings;
}

// A separator as one ASCII character; a multi-byte one (a no-break space)
// becomes its nearest ASCII form.
char SeparatorChar(const char* text, char fallback) {
    if (text == nullptr || *text == '\0') return fallback;
    const std::string_view s(text);
    if (s.size() == 1) return s[0];
    if (s == "\xC2\xA0" || s == "\xE2\x80\xAF") return ' ';
    return fallback;
}

// strftime pattern → our date-time pattern.
std::string FromStrftime(std::string_view f, bool* hasAmPm = nullptr) {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        char c = f[++i];
        if ((c == 'E' || c == 'O') && i + 1 < f.size()) c = f[++i];
        switch (c) {
            case 'd': out += "dd"; break;
            case 'e': out += "d"; break;
            case 'm': out += "mm"; break;
            case 'b':
            case 'h': out += "mmm"; break;
            case 'B': out += "mmmm"; break;
            case 'y': out += "yy"; break;
            case 'Y': out += "yyyy"; break;
            case 'H': out += "hh"; break;
            case 'k': out += "h"; break;
            case 'I': out += "hh"; break;
            case 'l': out += "h"; break;
            case 'M': out += "nn"; break;
            case 'S': out += "ss"; break;
            case 'p':
                out += "AMPM";
                if (hasAmPm) *hasAmPm = true;
                break;
            case 'a': out += "ddd"; break;
            case 'A': out += "dddd"; break;
            case 'T': out += "hh:nn:ss"; break;
            case 'R': out += "hh:nn"; break;
            case 'D': out += "mm/dd/yy"; break;
            case 'F': out += "yyyy-mm-dd"; break;
            case '%': out += '%'; break;
            default: break;
        }
    }
    return out;
}

char FirstOf(std::string_view pattern, std::string_view candidates, char fallback) {
    for (char c : pattern)
        if (candidates.find(c) != std::string_view::npos) return c;
    return fallback;
}

}  // namespace

TFormatSettings TFormatSettings::FromLocale(const std::string& localeName) {
    TFormatSettings s;
    // Only the categories read below: the rest (character classes above all) would be loaded from
    // disk and dropped again at every start.
    int categories = LC_NUMERIC_MASK | LC_TIME_MASK | LC_MONETARY_MASK;
#ifdef LC_PAPER_MASK
    categories |= LC_PAPER_MASK;
#endif
    locale_t loc = newlocale(categories, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return s;

    s.DecimalSeparator = SeparatorChar(nl_langinfo_l(RADIXCHAR, loc), '.');
    s.ThousandSeparator = SeparatorChar(nl_langinfo_l(THOUSEP, loc), s.DecimalSeparator == ',' ? '.' : ',');
    if (s.ThousandSeparator == s.DecimalSeparator)
        s.ThousandSeparator = s.DecimalSeparator == ',' ? '.' : ',';

    // POSIX has no list separator: the one that cannot be the decimal separator.
    s.ListSeparator = s.DecimalSeparator == ',' ? ';' : ',';
#ifdef _NL_PAPER_HEIGHT
    // glibc answers this item with the number in place of a text pointer.
    const auto height = reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, loc));
    s.PaperSize = PaperSizeFromHeight(static_cast<int>(height));
#endif

    std::string dateFmt = FromStrftime(nl_langinfo_l(D_FMT, loc));
    // Dates written with this format must keep their century: the C locale's
    // two-digit year would turn 1999 and 2099 into the same text.
    if (dateFmt.find("yyyy") == std::string::npos) {
        const std::size_t yy = dateFmt.find("yy");
        if (yy != std::string::npos) dateFmt.replace(yy, 2, "yyyy");
    }
    if (!dateFmt.empty()) {
        s.ShortDateFormat = dateFmt;
        s.DateSeparator = FirstOf(dateFmt, "/-.", '/');
        // Patterns keep "/" as the placeholder of the date separator.
        for (char& c : s.ShortDateFormat)
            if (c == s.DateSeparator) c = '/';
    }
    bool amPm = false;
    const std::string timeFmt = FromStrftime(nl_langinfo_l(T_FMT, loc), &amPm);
    if (!timeFmt.empty()) {
        s.LongTimeFormat = timeFmt;
        s.TimeSeparator = FirstOf(timeFmt, ":.", ':');
        for (char& c : s.LongTimeFormat)
            if (c == s.TimeSeparator) c = ':';
        s.ShortTimeFormat = amPm ? "h:nn AMPM" : "hh:nn";
    }
    const char* am = nl_langinfo_l(AM_STR, loc);
    const char* pm = nl_langinfo_l(PM_STR, loc);
    if (am && *am) s.TimeAMString = am;
    if (pm && *pm) s.TimePMString = pm;

    static const nl_item abMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                      ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    static const nl_item mon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                    MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    static const nl_item abDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    static const nl_item day[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = nl_langinfo_l(abMon[i], loc);
        s.LongMonthNames[i] = nl_langinfo_l(mon[i], loc);
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = nl_langinfo_l(abDay[i], loc);
        s.LongDayNames[i] = nl_langinfo_l(day[i], loc);
    }
    const char* currency = nl_langinfo_l(CRNCYSTR, loc);
    // The first character tells where the symbol goes.
    if (currency && currency[0] && currency[1]) s.CurrencyString = currency + 1;
    freelocale(loc);
    return s;
}

char TFormatSettings::LocaleDecimalSeparator(const std::string& localeName) {
    const locale_t loc = newlocale(LC_NUMERIC_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return Default().DecimalSeparator;
    const char separator = SeparatorChar(nl_langinfo_l(RADIXCHAR, loc), '.');
    freelocale(loc);
    return separator;
}

unsigned char TFormatSettings::PaperSizeFromHeight(int heightMm) {
    switch (heightMm) {
        case 0: return 0;
        case 279: return 1;  // US letter
        case 356: return 5;  // US legal
        case 420: return 8;  // A3
        default: return 9;   // A4 and the rest
    }
}

const TFormatSettings& FormatSettings() {
    return Current();
}

void SetFormatSettings(const TFormatSettings& settings) {
    Current() = settings;
}

}  // namespace qm
