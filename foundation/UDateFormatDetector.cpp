/*
 * Finds which of a fixed list of date and time patterns a text fits. Each template is expanded
 * once into a strict regex and a looser shape regex, kept in one table that all detectors share.
 * Detection trims and unquotes the value, puts it in capitals, turns its digits into 0 to get a
 * shape, and tries the strict regexes of the rules that accept this shape, in table order. The
 * first hit gives the index, and its groups stay for LastMatch. A detector changes its own members
 * without a lock, so two threads must not use one at the same time.
 */
#include "foundation/UDateFormatDetector.h"

namespace qm {

namespace {

// A named piece of a pattern in two forms. Both forms hold exactly one capturing group, so the
// groups of an expanded pattern follow the order of its placeholders, with the groups written
// directly in a template counted among them.
struct TFragment {
    // Must begin with a capital letter A to Z, since Expand tells a placeholder from a repeat
    // count such as {3} by that letter.
    const char* Name;
    const char* Regex;
    // Accepts at least what Regex accepts once every digit is written as 0;
    // used on the shape of a value to skip patterns that cannot match it.
    const char* Shape;
};

// The regex texts all differ, so a text names one part: MINUTE_REG and SECOND_REG both accept 0 to
// 59 but are spelt differently. The "_2_" month and day forms demand two digits, for patterns
// without separators, where optional digits would leave the borders open. A Shape that is too wide
// costs only a wasted match, while one that is too narrow silently keeps its rules from being
// tried. The pieces check ranges, not the calendar: 31/02/2024 is still found as dd/mm/yyyy.
const TFragment kFragments[] = {
    {"YEAR_4_REG", R"((\d{4}))", R"((\d{4}))"},
    {"YEAR_2_REG", R"((\d{2}))", R"((\d{2}))"},
    {"MONTH_D_REG", R"((1[0-2]|0?[0-9]))", R"((\d{1,2}))"},
    {"MONTH_D_2_REG", R"((1[0-2]|0[0-9]))", R"((\d{2}))"},
    {"MONTH_W_REG", R"(([^\d\s\-\\]*))", R"(([^\d\s\-\\]*))"},
    // "[1|2]" also takes a bar, as the pattern is written.
    {"DAY_REG", R"(([1|2][0-9]|3[0-1]|0?[0-9]))", R"(([|\d]?\d))"},
    {"DAY_2_REG", R"(([1|2][0-9]|3[0-1]|0[0-9]))", R"(([|\d]\d))"},
    {"HOUR_REG", R"((2[0-4]|1[0-9]|0?[0-9]))", R"((\d{1,2}))"},
    {"MINUTE_REG", R"(([0-5]?[0-9]))", R"((\d{1,2}))"},
    {"SECOND_REG", R"((0?[0-9]|[1-5][0-9]))", R"((\d{1,2}))"},
    {"F3_REG", R"((\d{3}))", R"((\d{3}))"},
    {"F6_REG", R"((\d{6}))", R"((\d{6}))"},
    {"F7_REG", R"((\d{7}))", R"((\d{7}))"},
    {"F9_REG", R"((\d{9}))", R"((\d{9}))"},
    // Not a date part: the century of "yyyymmdd" and "yyyymm".
    {"CENTURY", R"((19|20))", R"((\d\d))"},
};

// Pattern templates: {NAME} stands for the fragment of that name.
const std::pair<const char*, const char*> kTemplates[] = {
    {R"(^{DAY_REG}/{MONTH_W_REG}/{YEAR_4_REG}:{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "dd/mon/yyyy:hh24:mi:ss TZR"},
    {R"(^{MONTH_W_REG}\s+{DAY_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}([^\d\s]*)$)",
     "mon dd yyyy hh:miAM"},
    {R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_4_REG}$)", "mm/dd/yyyy"},
    {R"(^{YEAR_4_REG}\.{MONTH_D_REG}\.{DAY_REG}$)", "yyyy.mm.dd"},
    {R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}$)", "dd/mm/yyyy"},
    {R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_4_REG}$)", "dd.mm.yyyy"},
    {R"(^{DAY_REG}-{MONTH_D_REG}-{YEAR_4_REG}$)", "dd-mm-yyyy"},
    {R"(^{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_4_REG}$)", "dd mon yyyy"},
    {R"(^{MONTH_W_REG}\s+{DAY_REG},\s+{YEAR_4_REG}$)", "mon dd, yyyy"},
    {R"(^{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)", "hh24:mi:ss"},
    {R"(^{MONTH_W_REG}\s+{DAY_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}:{F3_REG}([^\d\s]*)$)",
     "mon dd yyyy hh:mi:ss:fffAM"},
    {R"(^{MONTH_D_REG}-{DAY_REG}-{YEAR_4_REG}$)", "mm-dd-yyyy"},
    {R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}$)", "yyyy/mm/dd"},
    {R"(^{CENTURY}{YEAR_2_REG}{MONTH_D_2_REG}{DAY_2_REG}$)", "yyyymmdd"},
    {R"(^{YEAR_4_REG}{MONTH_D_2_REG}{DAY_2_REG}{HOUR_REG}{MINUTE_REG}{SECOND_REG}$)", "yyyymmddhh24miss"},
    {R"(^{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}:{F3_REG}$)",
     "dd mon yyyy hh24:mi:ss:fff"},
    {R"(^{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}:{F3_REG}$)", "hh24:mi:ss:fff"},
    {R"(^{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+([^\d\s]*)$)", "hh24:mi:ss AM"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy-mm-dd hh24:mi:ss"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}$)", "yyyy-mm-dd hh24:mi"},
    {R"(^{YEAR_4_REG}{MONTH_D_2_REG}{DAY_2_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyymmdd hh24:mi:ss"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.(\d)$)",
     "yyyy-mm-dd hh24:mi:ss.f"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{YEAR_2_REG}$)",
     "yyyy-mm-dd hh24:mi:ss.ff"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}$)",
     "yyyy-mm-dd hh24:mi:ss.fff"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}$)",
     "yyyy-mm-ddThh24:mi:ss.fff"},
    {R"(^{YEAR_4_REG}.{MONTH_D_REG}.{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}$)",
     "yyyy.mm.dd hh24:mi:ss.fff"},
    {R"(^{YEAR_4_REG}\s+{MONTH_D_REG}\s+{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy mm dd hh24:mi:ss"},
    {R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_2_REG}$)", "mm/dd/yy"},
    {R"(^{YEAR_2_REG}\.{MONTH_D_REG}\.{DAY_REG}$)", "yy.mm.dd"},
    {R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_2_REG}$)", "dd/mm/yy"},
    {R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_2_REG}$)", "dd.mm.yy"},
    {R"(^{DAY_REG}-{MONTH_D_REG}-{YEAR_2_REG}$)", "dd-mm-yy"},
    {R"(^{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_2_REG}$)", "dd mon yy"},
    {R"(^{MONTH_W_REG}\s+{DAY_REG},\s+{YEAR_2_REG}$)", "mon dd, yy"},
    {R"(^{MONTH_D_REG}-{DAY_REG}-{YEAR_2_REG}$)", "mm-dd-yy"},
    {R"(^{YEAR_2_REG}/{MONTH_D_REG}/{DAY_REG}$)", "yy/mm/dd"},
    {R"(^{YEAR_2_REG}{MONTH_D_2_REG}{DAY_2_REG}$)", "yymmdd"},
    {R"(^{CENTURY}{YEAR_2_REG}{MONTH_D_2_REG}$)", "yyyymm"},
    {R"(^{YEAR_4_REG}-{MONTH_D_2_REG}$)", "yyyy-mm"},
    {R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_2_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+([^\d\s]*)$)",
     "mm/dd/yy hh:mi:ss AM"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}$)", "yyyy-mm-dd"},
    {R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "dd/mm/yyyy hh24:mi:ss"},
    {R"(^{MONTH_D_REG}\.{DAY_REG}\.{YEAR_4_REG}\s+{HOUR_REG}\.{MINUTE_REG}\.{SECOND_REG}$)",
     "mm.dd.yyyy hh24.mi.ss"},
    {R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}$)", "yyyy/mm/dd hh24:mi"},
    {R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}$)", "dd/mm/yyyy hh24:mi"},
    {R"(^{DAY_REG}-{MONTH_W_REG}-{YEAR_2_REG}$)", "dd-mon-yy"},
    {R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}\s+([^\d\s]*)\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy/mm/dd AM hh:mi:ss"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+([^\d\s]*)\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy-mm-dd AM hh:mi:ss"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}-{HOUR_REG}\.{MINUTE_REG}\.{SECOND_REG}\.{F6_REG}$)",
     "yyyy-mm-dd-hh24.mi.ss.ffffff"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F6_REG}$)",
     "yyyy-mm-dd hh24:mi:ss.ffffff"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F7_REG}$)",
     "yyyy-mm-dd hh24:mi:ss.fffffff"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F9_REG}$)",
     "yyyy-mm-dd hh24:mi:ss.fffffffff"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F7_REG}\s+[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "yyyy-mm-dd hh24:mi:ss.fffffff TZR"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F6_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "yyyy-mm-dd hh24:mi:ss.ffffffTZR"},
    {R"(^\w{3},\s+{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_4_REG}$)", "dy, dd mon yyyy"},
    {R"(^\w{3},\s+{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "dy, dd mon yyyy hh24:mi:ss TZR"},
    {R"(^\w{3}\s+{MONTH_W_REG}\s+{DAY_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+(GMT)[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "dy mon dd yyyy hh24:mi:ss GMTTZR"},
    {R"(^\w{3}\s+{MONTH_W_REG}\s+{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+[+|-]?{HOUR_REG}:?{MINUTE_REG}?\s+{YEAR_4_REG}$)",
     "dy mon dd hh24:mi:ss TZR yyyy"},
    {R"(^ISODATE)", "ISODate"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "yyyy-mm-dd hh24:mi:ssTZR"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}Z$)",
     "yyyy-mm-dd hh24:mi:ssZ"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}Z$)",
     "yyyy-mm-ddThh24:mi:ssZ"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}Z$)",
     "yyyy-mm-ddThh24:mi:ss.fffZ"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F6_REG}Z$)",
     "yyyy-mm-ddThh24:mi:ss.ffffffZ"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F6_REG}$)",
     "yyyy-mm-ddThh24:mi:ss.ffffff"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy-mm-ddThh24:mi:ss"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "yyyy-mm-ddThh24:mi:ssTZR"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "yyyy-mm-ddThh24:mi:ss.fffTZR"},
    {R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_4_REG}\.$)", "dd.mm.yyyy."},
    {R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "dd.mm.yyyy hh24:mi:ss"},
    {R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy/mm/dd hh24:mi:ss"},
    {R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+([^\d\s]*)$)",
     "mm/dd/yyyy hh:mi:ss AM"},
    {R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+([^\d\s]*)$)",
     "dd/mm/yyyy hh:mi:ss AM"},
    {R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_2_REG}\s+{HOUR_REG}:{MINUTE_REG}\s+([^\d\s]*)$)", "mm/dd/yy hh:mi AM"},
    {R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}\s+{HOUR_REG}\.{MINUTE_REG}$)", "dd/mm/yyyy hh24.mi"},
    {R"(^{YEAR_4_REG}_{MONTH_D_REG}_{DAY_REG}_{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy_mm_dd_hh24:mi:ss"},
    {R"(^{YEAR_4_REG}_{MONTH_D_REG}_{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy_mm_dd hh24:mi:ss"},
    {R"(^{YEAR_4_REG}_{MONTH_D_REG}_{DAY_REG}\s+{HOUR_REG}_{MINUTE_REG}_{SECOND_REG}$)",
     "yyyy_mm_dd hh24_mi_ss"},
    {R"(^{YEAR_4_REG}:{MONTH_D_REG}:{DAY_REG}$)", "yyyy:mm:dd"},
    {R"(^{YEAR_4_REG}:{MONTH_D_REG}:{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)",
     "yyyy:mm:dd hh24:mi:ss"},
    {R"(^{YEAR_4_REG}:{MONTH_D_REG}:{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)",
     "yyyy:mm:dd hh24:mi:ssTZR"},
    {R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+(UTC)$)",
     "yyyy-mm-dd hh24:mi:ss UTC"},
    {R"(^0\.(\d*)$)", "Excel Time"},
    {R"(^(\d{1,5})$)", "Excel Date"},
    {R"(^(\d{1,5})\.(\d*)$)", "Excel DateTime"},
};

// Gives the strict pattern, or with shape set the loose one: ^{YEAR_4_REG}-{MONTH_D_2_REG}$
// becomes ^(\d{4})-(1[0-2]|0[0-9])$ or ^(\d{4})-(\d{2})$. Text outside placeholders goes unchanged
// into both, so a literal digit in a template has to be 0, as in the Excel Time rule; any other
// would never fit a shape. That is why the century 19 or 20 is a fragment. Literal letters are
// capitals because the value is raised before matching.
std::string Expand(std::string_view tmpl, bool shape) {
    std::string out;
    for (std::size_t i = 0; i < tmpl.size();) {
        // A brace followed by a digit, as in \w{3} or \d{1,5}, is regex syntax and is copied. A
        // placeholder needs its closing brace and a name from kFragments; an unknown name adds
        // nothing.
        if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] >= 'A' && tmpl[i + 1] <= 'Z') {
            const std::size_t close = tmpl.find('}', i);
            const std::string_view name = tmpl.substr(i + 1, close - i - 1);
            for (const TFragment& f : kFragments)
                if (name == f.Name) out += shape ? f.Shape : f.Regex;
            i = close + 1;
        } else {
            out += tmpl[i++];
        }
    }
    return out;
}

// Three parallel lists: position i in each belongs to row i of kTemplates, and this i is the index
// that detection returns.
struct TCompiledTable {
    std::vector<TDateFormatEntry> Entries;
    std::vector<TRegex> Regexes;
    std::vector<TRegex> Shapes;

    TCompiledTable() {
        // Row order decides between rules that fit the same text. 03/04/2024 fits both mm/dd/yyyy
        // and dd/mm/yyyy and gets the former, which stands first. 201105 is taken as yymmdd, while
        // 202401 fails there on month 24 and falls through to yyyymm. Excel Time must stay before
        // Excel DateTime, which also accepts 0.5.
        for (const auto& [tmpl, format] : kTemplates) {
            Entries.push_back({Expand(tmpl, false), format});
            Regexes.emplace_back(Entries.back().Pattern);
            Shapes.emplace_back(Expand(tmpl, true));
        }
    }
};

const TCompiledTable& Table() {
    // Built at the first call, which pays for compiling all the patterns; the language makes this
    // initialisation thread-safe, and the table is constant afterwards.
    static const TCompiledTable table;
    return table;
}

bool IsBlankOrControl(char c) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and would be cut
    // off as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

// A value enclosed in `quote` loses it, doubled inner quotes becoming single;
// an unclosed quote leaves the value as it is.
void DequoteInPlace(std::string& s, char quote) {
    if (s.empty() || s[0] != quote) return;
    // The result is built apart, so that s is still whole when no closing quote turns up.
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] != quote) {
            out += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == quote) {
            out += quote;
            ++i;
        } else {
            // The first quote that is not doubled closes the value, and whatever follows it is
            // dropped: "10:20:30" x gives 10:20:30.
            s = std::move(out);
            return;
        }
    }
}

// Shapes met in one detector; past this many the cache starts afresh, so odd
// input cannot make it grow without bound.
constexpr std::size_t kMaxShapes = 4096;
// Counted in bytes of the prepared value; a shape of exactly 64 is still cached.
constexpr std::size_t kMaxCachedLength = 64;

}  // namespace

// Pairs of regex text and name, in the order of kFragments. CENTURY is left out because its group
// is no date part of its own.
const std::vector<std::pair<std::string, std::string>>& DateRegexFragments() {
    static const auto fragments = [] {
        std::vector<std::pair<std::string, std::string>> list;
        for (const TFragment& f : kFragments)
            if (std::string_view(f.Name) != "CENTURY") list.emplace_back(f.Regex, f.Name);
        return list;
    }();
    return fragments;
}

const std::vector<TDateFormatEntry>& TDateFormatDetector::Formats() {
    return Table().Entries;
}

// An index outside the table raises std::out_of_range.
const TRegex& TDateFormatDetector::Regex(std::size_t i) {
    return Table().Regexes.at(i);
}

// Returns the rules worth trying for work_, which must already be prepared and in capitals. The
// reference points into the cache or to uncached_, so it holds only until the next call.
const std::vector<std::uint8_t>& TDateFormatDetector::Candidates() {
    shape_.assign(work_);
    // Only digits are levelled, so 13/05/2024 and 03/04/2024 share the shape 00/00/0000, whereas
    // texts with different month names have separate shapes.
    for (char& c : shape_)
        if (c >= '0' && c <= '9') c = '0';
    auto it = candidates_.find(shape_);
    // The cached list may be empty: a shape that no rule accepts is then turned down without
    // running a regex.
    if (it != candidates_.end()) return it->second;
    std::vector<std::uint8_t> list;
    const TCompiledTable& table = Table();
    // Ascending order keeps the table's first-match rule intact. An index is stored in one byte,
    // so the table must not grow beyond 256 rules.
    for (std::size_t i = 0; i < table.Shapes.size(); ++i)
        if (table.Shapes[i].IsMatch(shape_)) list.push_back(static_cast<std::uint8_t>(i));
    // Long texts are hardly ever dates and would make the cache big.
    if (shape_.size() > kMaxCachedLength) return uncached_ = std::move(list);
    // Clearing comes before the insertion, so the new entry survives and the cache never exceeds
    // kMaxShapes entries.
    if (candidates_.size() >= kMaxShapes) candidates_.clear();
    return candidates_.emplace(shape_, std::move(list)).first->second;
}

// The returned reference is to a static text or to an entry of the shared table, so it outlives
// the detector.
const std::string& TDateFormatDetector::Detect(std::string_view value) {
    const int i = DetectIndex(value);
    return i < 0 ? CannotDetect : Table().Entries[static_cast<std::size_t>(i)].Format;
}

// The result views either value or buffer and is valid only while that one is unchanged; buffer is
// written only when the trimmed value starts with a quote.
std::string_view TDateFormatDetector::PrepareValue(std::string_view value, std::string& buffer) {
    std::size_t b = 0, e = value.size();
    while (b < e && IsBlankOrControl(value[b])) ++b;
    while (e > b && IsBlankOrControl(value[e - 1])) --e;
    // Trimming happens before the quotes go, so blanks inside the quotes stay in the result.
    value = value.substr(b, e - b);
    if (value.empty() || (value[0] != '"' && value[0] != '\'')) return value;
    buffer.assign(value);
    // The order matters for nested quotes: "'x'" loses both pairs and gives x, while '"x"' loses
    // only the outer one.
    DequoteInPlace(buffer, '"');
    DequoteInPlace(buffer, '\'');
    return buffer;
}

// For 13/05/2024 the shape lets both mm/dd/yyyy and dd/mm/yyyy through; the strict regex of the
// first rejects month 13, so the index of the second is returned.
int TDateFormatDetector::DetectIndex(std::string_view value) {
    std::string_view v = PrepareValue(value, work_);
    if (v.empty()) return -1;
    // A value that began with a quote was already prepared inside work_; any other still views the
    // caller's text and is copied, because the next step changes it.
    if (v.data() != work_.data()) work_.assign(v);
    // Only ASCII letters are raised, independent of the locale; the bytes of other characters stay
    // as they are.
    for (char& c : work_)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

    const TCompiledTable& table = Table();
    for (std::uint8_t i : Candidates()) {
        // The groups land in match_, and the index recorded with them lets LastMatch tell whose
        // they are.
        if (table.Regexes[i].Match(work_, match_)) return lastIndex_ = i;
    }
    // Resetting the index keeps LastMatch from offering groups after a failed search.
    return lastIndex_ = -1;
}

// Spares the caller a second match. The text is compared as well as the index, since another value
// may have hit the same rule in between. The pointer is to a member that the next detection
// overwrites.
const TRegexMatch* TDateFormatDetector::LastMatch(int index, std::string_view matched) const {
    return index >= 0 && index == lastIndex_ && matched == work_ ? &match_ : nullptr;
}

}  // namespace qm
