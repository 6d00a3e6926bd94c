/*
 * Turns date and time texts either into rewritten texts or into TDateTime values. Normalize
 * resolves the chosen format (remembered per choice), detects or picks the format of the single
 * value, stores it in CurrentFormat, currentIndex_ and CurrentValue, runs at most one rewrite and
 * ends in the subclass's FinishValue, which is built from the Strip and Translate steps.
 * ParseDateTime instead splits the value by the groups of the format's pattern and encodes the
 * numbers. Both depend on lookup tables that Prepare fills on first use, and both share the work
 * buffers match_, upper_ and preparedText_, so a result that views them lasts only until the next
 * call.
 */
#include "foundation/UDateFormatParser.h"

#include <array>

#include "foundation/Exception.h"
#include "foundation/StrUtilsEx.h"
#include "foundation/UMathUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

using StrUtilsEx::FastStringReplace;
using StrUtilsEx::rfIgnoreCase;
using StrUtilsEx::rfReplaceAll;

// What a group of a detection pattern holds.
enum class TPart : std::uint8_t {
    // A group that is no date part still needs an entry, because entries are matched to regex
    // groups by position.
    None,
    Year4,
    Year2,
    Century,
    Month,
    MonthWord,
    Day,
    Hour,
    Minute,
    Second,
    Fraction
};

// A token outside the named list that has a capital F counts as a fraction. The rest become None,
// which ExtractPartsAt skips.
TPart PartOfToken(std::string_view token) {
    if (token == "YEAR_4_REG") return TPart::Year4;
    if (token == "YEAR_2_REG") return TPart::Year2;
    if (token == "MONTH_D_REG" || token == "MONTH_D_2_REG") return TPart::Month;
    if (token == "MONTH_W_REG") return TPart::MonthWord;
    if (token == "DAY_REG" || token == "DAY_2_REG") return TPart::Day;
    if (token == "HOUR_REG") return TPart::Hour;
    if (token == "MINUTE_REG") return TPart::Minute;
    if (token == "SECOND_REG") return TPart::Second;
    if (token.find('F') != std::string_view::npos) return TPart::Fraction;
    return TPart::None;
}

// The part of every group of one pattern, from the group texts of the pattern
// (each "(" up to the last ")" before the next "(").
std::vector<TPart> PartsOfPattern(std::string_view pattern) {
    std::vector<TPart> parts;
    bool afterSecond = false;
    for (std::size_t open = pattern.find('('); open != std::string_view::npos;) {
        const std::size_t next = pattern.find('(', open + 1);
        const std::string_view span =
            pattern.substr(open, next == std::string_view::npos ? next : next - open);
        // Cuts off the literal text after a group, so "(19|20)-" becomes "(19|20)" and can be
        // compared with the known fragments. The list must end up with one entry per capturing
        // group in pattern order: ExtractPartsAt reads entry g as group g + 1, and a missing entry
        // would shift the parts after it.
        const std::size_t close = span.rfind(')');
        if (close != std::string_view::npos) {
            const std::string_view group = span.substr(0, close + 1);
            TPart part = TPart::None;
            if (group == "(19|20)") {
                part = TPart::Century;
            } else {
                for (const auto& [regex, token] : DateRegexFragments())
                    if (group == regex) part = PartOfToken(token);
            }
            // Digits after the seconds are a fraction, whatever their width.
            if (afterSecond && (part == TPart::Year2 || group == R"((\d))")) part = TPart::Fraction;
            // Set after the fraction test above, so that the seconds group itself is not affected,
            // only the groups that follow it.
            if (part == TPart::Second) afterSecond = true;
            parts.push_back(part);
        }
        open = next;
    }
    return parts;
}

// Built once, on the first call, and shared by all parsers. Entry i belongs to entry i of
// TDateFormatDetector::Formats(), so the two must be indexed alike.
const std::vector<std::vector<TPart>>& PatternParts() {
    static const auto table = [] {
        std::vector<std::vector<TPart>> list;
        for (const TDateFormatEntry& e : TDateFormatDetector::Formats())
            list.push_back(PartsOfPattern(e.Pattern));
        return list;
    }();
    return table;
}

const TRegex& FractionRegex() {
    // Group 1 is the separator with one to nine digits, and an AM/PM text may follow:
    // "12:30:45.123 PM" gives ".123". A time without a fraction matches too, as "12:30:45" gives
    // ":45", so a match alone does not prove that there is a fraction.
    static const TRegex regex(R"(([\:|\.]\d{1,9})\s?[A|a|P|p]?[M|m]?$)");
    return regex;
}

// A trailing offset. It starts with a sign or follows a blank, so that the
// seconds, fraction digits or year at the end of a value are never taken for one.
const TRegex& TimeZoneRegex() {
    static const TRegex regex(R"((?:(?<=\s)|(?=[+|-]))[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)");
    return regex;
}

// A whole time (hours, minutes, seconds) right before a fraction.
const TRegex& TimeBeforeFractionRegex() {
    static const TRegex regex(R"(\d{1,2}[:.]\d{1,2}[:.]\d{1,2}$)");
    return regex;
}

// In lower case, because MonthWordToNumber compares these with a folded word. The position is the
// month number minus one.
const std::array<std::string, 12> kEnglishLongMonths{"january",   "february", "march",    "april",
                                                     "may",       "june",     "july",     "august",
                                                     "september", "october",  "november", "december"};

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// Only s is folded, so upperPart has to be given in ASCII capitals or it will not be found. An
// empty part is found in any text, and a part longer than s in none.
bool ContainsNoCase(std::string_view s, std::string_view upperPart) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i + upperPart.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < upperPart.size() && upper(s[i + k]) == upperPart[k]) ++k;
        if (k == upperPart.size()) return true;
    }
    return false;
}

// Formats are marked by their exact text: the same choice always gives the same text.
bool Marked(const std::vector<std::string>& marks, const std::string& format) {
    for (const std::string& m : marks)
        if (m == format) return true;
    return false;
}

void RemoveFirst(std::string& s, std::string_view part) {
    if (part.empty()) return;
    const std::size_t at = s.find(part);
    if (at != std::string::npos) s.erase(at, part.size());
}

bool IsExcelFormat(std::string_view format) {
    return format == "Excel DateTime" || format == "Excel Date" || format == "Excel Time";
}

// The text inside ISODate("..."), the marker in any case; false without both marks.
bool ISODateInner(std::string_view value, std::string_view& inner) {
    const std::string upper = UUtf8::AsciiUpper(value);
    const std::size_t open = upper.find("ISODATE(\"");
    if (open == std::string::npos) return false;
    // 9 is the length of the marker ISODATE(" with its bracket and quote. The positions found in
    // the capital copy are used on the original value, which keeps the case of the inner text.
    // Nothing between the quotes still returns true, with an empty inner text.
    const std::size_t from = open + 9;
    const std::size_t close = upper.find("\")", from);
    if (close == std::string::npos) return false;
    inner = value.substr(from, close - from);
    return true;
}

std::string NotADate(std::string_view value) {
    std::string message(1, '\'');
    message.append(value);
    return message.append("' is not a valid date and time");
}

int ToInt(std::string_view text, int fallback) {
    std::int32_t v;
    return UMathUtil::TryTextToInt32(text, v) ? v : fallback;
}

}  // namespace

// The format tables are not built here, because they need the virtual TranslateFormat and
// RegisterRewriteFormats, and a call from a base constructor would not reach the subclass. Prepare
// does it on first use.
TDateFormatParser::TDateFormatParser(const TFormatSettings& settings) : Translator(settings) {
    SetFormatSettings(settings);
}

void TDateFormatParser::SetFormatSettings(const TFormatSettings& settings) {
    settings_ = settings;
    Translator = TDateLocaleTranslator(settings);
    for (std::size_t i = 0; i < 12; ++i) {
        monthNames_[i] = {TDateLocaleTranslator::EnglishMonths()[i], kEnglishLongMonths[i],
                          FoldCase(settings.ShortMonthNames[i]), FoldCase(settings.LongMonthNames[i])};
    }
    // The scanners were made from the old settings, so they are dropped and ReadLocalDateTime
    // makes new ones. The marks go as well, since they tell which local texts of the old settings
    // were met. The tables of Prepare stay.
    localDate_.reset();
    localDateTime_.reset();
    ClearLocaleMarks();
}

void TDateFormatParser::Prepare() {
    if (prepared_) return;
    // Set before the work starts, so that a virtual method called below which comes back to
    // Prepare returns at once instead of recursing. Such a call sees tables that are only partly
    // filled.
    prepared_ = true;
    defaultDBFormat_ = TranslateFormat("yyyy-mm-dd hh24:mi:ss");
    formatDisplayList_.Add("Auto Detect");
    const auto& formats = TDateFormatDetector::Formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        formatIndex_.emplace(FoldCase(formats[i].Format), static_cast<int>(i));
        std::string db = TranslateFormat(formats[i].Format);
        // Several generic formats can translate to one database mask, so each mask collects a list
        // of indexes. They are added in table order, which makes the first index the one preferred
        // by GenericOf and FormatIndex.
        foldedDbFormats_[FoldCase(db)].push_back(static_cast<int>(i));
        dbFormats_[db].push_back(static_cast<int>(i));
        formatDisplayList_.Add(std::move(db));
    }
    // Must run before the loop below, which stores for each table index whether its format was
    // registered. Normalize reads those flags and would skip RewriteValue if they were taken too
    // early.
    RegisterRewriteFormats();
    for (const TDateFormatEntry& e : formats) rewriteByIndex_.push_back(IsRewriteFormat(e.Format));
}

const TStringList& TDateFormatParser::FormatDisplayList() {
    Prepare();
    return formatDisplayList_;
}

void TDateFormatParser::AddRewriteFormat(std::string_view format) {
    rewriteFormats_.insert(FoldCase(format));
}

bool TDateFormatParser::IsRewriteFormat(std::string_view format) {
    return !rewriteFormats_.empty() && rewriteFormats_.count(FoldCase(format)) > 0;
}

// Looks for a generic name first, then for a database mask in its exact case, then in any case.
// The returned span points into the maps, which are filled only in Prepare, so it stays valid
// while the parser lives.
std::span<const int> TDateFormatParser::FormatIndexes(std::string_view format) {
    Prepare();
    const std::string folded = FoldCase(format);
    if (const auto it = formatIndex_.find(folded); it != formatIndex_.end()) return {&it->second, 1};
    // The exact mask first: Mysql masks differ by case alone ("%y" and "%Y").
    if (const auto it = dbFormats_.find(std::string(format)); it != dbFormats_.end()) return it->second;
    if (const auto it = foldedDbFormats_.find(folded); it != foldedDbFormats_.end()) return it->second;
    return {};
}

// A format that no table knows comes back unchanged. When several formats share the mask, the
// first in table order stands for them.
std::string TDateFormatParser::GenericOf(std::string_view format) {
    const std::span<const int> indexes = FormatIndexes(format);
    return indexes.empty() ? std::string(format)
                           : TDateFormatDetector::Formats()[static_cast<std::size_t>(indexes[0])].Format;
}

int TDateFormatParser::FormatIndex(std::string_view format) {
    // Remembers the last lookup, as callers tend to ask for the same format value after value. An
    // empty text does not use the memory, because lastIndexFormat_ is also empty before the first
    // lookup.
    if (format == lastIndexFormat_ && !lastIndexFormat_.empty()) return lastIndex_;
    const std::span<const int> indexes = FormatIndexes(format);
    lastIndexFormat_.assign(format);
    lastIndex_ = indexes.empty() ? -1 : indexes[0];
    return lastIndex_;
}

int TDateFormatParser::FirstMatching(std::string_view value, std::span<const int> indexes) {
    PrepareUpper(value);
    for (int i : indexes)
        if (TDateFormatDetector::Regex(static_cast<std::size_t>(i)).IsMatch(upper_)) return i;
    return -1;
}

// Changes only a to z, so a byte position in upper_ is the same position in the returned text.
// ExtractPartsAt relies on this when it matches in upper_ and cuts the parts from the original.
// The next call overwrites upper_, and the returned view can point into preparedText_.
std::string_view TDateFormatParser::PrepareUpper(std::string_view value) {
    const std::string_view text = TDateFormatDetector::PrepareValue(value, preparedText_);
    upper_.assign(text);
    for (char& c : upper_)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void TDateFormatParser::ClearLocaleMarks() {
    localMonthFormats_.clear();
    localAMPMFormats_.clear();
}

std::string TDateFormatParser::GetDefaultDBFormat() {
    Prepare();
    return defaultDBFormat_;
}

const std::string& TDateFormatParser::DetectFormat(std::string_view value) {
    // A new detection starts without the local month and AM/PM marks of earlier values. Normalize
    // asks the detector directly instead, so the marks it gathers last from value to value.
    ClearLocaleMarks();
    return Detector.Detect(value);
}

std::string TDateFormatParser::DetectDBFormat(std::string_view value) {
    const std::string format = TranslateFormat(DetectFormat(value));
    // The detector's failure text has gone through TranslateFormat too, so this test needs a
    // translation that leaves that text readable apart from its case.
    if (UUtf8::AsciiUpper(format) == "CANNOT DETECT") return GetDefaultDBFormat();
    return format;
}

std::string TDateFormatParser::DetectColumnDBFormat(const TSampleRows& rows, std::ptrdiff_t column) {
    const std::string fallback = GetDefaultDBFormat();
    std::string result = fallback;
    // The first row decides whether the column exists. Later rows that are shorter are skipped in
    // the loop.
    if (!rows.empty() && column >= 0 && static_cast<std::size_t>(column) < rows[0].size()) {
        const auto col = static_cast<std::size_t>(column);
        for (const auto& row : rows) {
            if (col >= row.size() || row[col].empty() || UUtf8::SameTextAscii(row[col], "N/A")) continue;
            // Each usable row replaces the result of the one before, so the last one decides, even
            // if it could not be detected and an earlier one could.
            result = DetectFormat(row[col]);
        }
    }
    if (UUtf8::AsciiUpper(result) == "CANNOT DETECT") return fallback;
    // The default is already in database form, so only another result is translated.
    if (result != fallback) result = TranslateFormat(result);
    return result;
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& rows, std::ptrdiff_t column) {
    if (rows.empty() || column < 0 || static_cast<std::size_t>(column) >= rows[0].size())
        return "CANNOT DETECT";
    const auto col = static_cast<std::size_t>(column);
    const std::string* last = nullptr;
    // Unlike DetectColumnDBFormat, this does not skip "N/A", and only the last non-empty value is
    // given to the detector.
    for (const auto& row : rows)
        if (col < row.size() && !row[col].empty()) last = &row[col];
    return last == nullptr ? "CANNOT DETECT" : DetectFormat(*last);
}

std::string TDateFormatParser::ToDBFormat(std::string_view format) {
    if (ContainsNoCase(format, "ISODATE"))
        return TranslateFormat(FastStringReplace(format, "ISODate", "yyyy-mm-ddThh24:mi:ss.fffTZR",
                                                 rfReplaceAll | rfIgnoreCase));
    return TranslateFormat(format);
}

// In this base a database format is the same text as the generic one. Prepare stores what an
// override returns, so the override must give the same answer for a format throughout the life of
// the parser.
std::string TDateFormatParser::TranslateFormat(std::string_view format) {
    return std::string(format);
}

std::string TDateFormatParser::GetDateParamFormat(std::string_view format, TFieldType) {
    return std::string(format);
}

const std::string& TDateFormatParser::Normalize(std::string_view value, std::string_view chosenFormat) {
    CurrentValue.assign(value);
    // An empty value returns before any step, so FinishValue does not run and CurrentFormat and
    // ChosenFormat still belong to the value before.
    if (value.empty()) return CurrentValue;
    Prepare();
    // A column's format stays the same value after value: copied when it changes.
    if (ChosenFormat != chosenFormat) ChosenFormat.assign(chosenFormat);
    const TResolvedChoice& choice = Resolve(chosenFormat);
    bool rewrite;
    const int detected = choice.Detects ? Detector.DetectIndex(value) : -1;
    if (detected >= 0) {
        CurrentFormat = TDateFormatDetector::Formats()[static_cast<std::size_t>(detected)].Format;
        currentIndex_ = detected;
        rewrite = rewriteByIndex_[static_cast<std::size_t>(detected)];
    } else {
        // A chosen format, or "Cannot Detect" for a value that is no date.
        CurrentFormat = choice.Resolved;
        currentIndex_ = choice.ResolvedIndex;
        rewrite = choice.IsRewrite;
        // A mask that several formats share: the one the value has.
        const int own = choice.Alternatives.empty() ? -1 : FirstMatching(value, choice.Alternatives);
        if (own >= 0) {
            CurrentFormat = TDateFormatDetector::Formats()[static_cast<std::size_t>(own)].Format;
            currentIndex_ = own;
            rewrite = rewriteByIndex_[static_cast<std::size_t>(own)];
        }
    }
    // At most one branch runs. A registered format wins over the serial number conversion, and
    // RewriteUnchosen is reached only with an empty choice. FinishValue follows in each case, so
    // it also sees the text made from a serial number.
    if (rewrite)
        RewriteValue();
    else if (IsExcelFormat(CurrentFormat))
        ExcelSerialToText();
    else if (chosenFormat.empty())
        RewriteUnchosen();
    FinishValue();
    return CurrentValue;
}

// The returned reference points into resolved_, which can move or be cleared when another choice
// is added, so it must not be kept across a further call.
const TDateFormatParser::TResolvedChoice& TDateFormatParser::Resolve(std::string_view chosenFormat) {
    for (const TResolvedChoice& choice : resolved_)
        if (choice.Chosen == chosenFormat) return choice;
    // A column keeps its choice: many different ones are no load's columns.
    if (resolved_.size() == 64) resolved_.clear();
    TResolvedChoice& choice = resolved_.emplace_back();
    choice.Chosen.assign(chosenFormat);
    choice.Detects = UUtf8::SameTextAscii(chosenFormat, DetectPerRecord);
    choice.Resolved = choice.Detects ? TDateFormatDetector::CannotDetect : GenericOf(chosenFormat);
    choice.IsRewrite = IsRewriteFormat(choice.Resolved);
    choice.ResolvedIndex = FormatIndex(choice.Resolved);
    // With a single index ResolvedIndex already says everything, and an empty list spares
    // Normalize a pattern match per value.
    if (!choice.Detects) {
        const std::span<const int> indexes = FormatIndexes(chosenFormat);
        if (indexes.size() > 1) choice.Alternatives.assign(indexes.begin(), indexes.end());
    }
    return choice;
}

// ---- steps of FinishValue ----

void TDateFormatParser::StripFraction() {
    // Letter case matters: a lower-case "f" is the fraction mark. "ISODate" has none in its name
    // but its values can carry a fraction, so it is tested separately.
    if (!Contains(CurrentFormat, "f") && !Contains(CurrentFormat, "ISODate")) return;
    if (!FractionRegex().Match(CurrentValue, match_)) return;
    const std::string fraction(match_.Group(1));
    // Only digits after the seconds: a value whose fraction is gone already
    // keeps its seconds.
    if (TimeBeforeFractionRegex().IsMatch(std::string_view(CurrentValue).substr(0, match_.Start(1))))
        RemoveFirst(CurrentValue, fraction);
}

// Removes a numeric offset that stands between the time and a four-digit year: "Thu Oct 05
// 10:00:00 +0200 2023" becomes "Thu Oct 05 10:00:00 2023". It returns false and leaves the value
// alone when the last word is not four digits or the word before it is no offset, and
// StripTimeZone then tries the end of the text.
bool TDateFormatParser::StripZoneBeforeYear() {
    if (!Contains(CurrentFormat, "TZR yyyy")) return false;
    const std::size_t last = CurrentValue.rfind(' ');
    if (last == std::string::npos || last == 0 || CurrentValue.size() - last - 1 != 4) return false;
    for (std::size_t i = last + 1; i < CurrentValue.size(); ++i)
        if (CurrentValue[i] < '0' || CurrentValue[i] > '9') return false;
    const std::size_t before = CurrentValue.rfind(' ', last - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    static const TRegex zone(R"(^[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)");
    if (!zone.IsMatch(std::string_view(CurrentValue).substr(start, last - start))) return false;
    // The length runs from the offset up to and including the blank after it, so exactly one blank
    // is left before the year.
    CurrentValue.erase(start, last + 1 - start);
    return true;
}

void TDateFormatParser::StripTimeZone() {
    // The format has to announce a zone before the pattern is tried, since the pattern alone would
    // also match the "-02" at the end of "2020-01-02".
    if (!Contains(CurrentFormat, "TZR") && !Contains(CurrentFormat, "ISODate")) return;
    // A zone in front of the year: the trailing-zone pattern would take the
    // year for an offset.
    if (!StripZoneBeforeYear() && TimeZoneRegex().Match(CurrentValue, match_))
        RemoveFirst(CurrentValue, std::string(match_.Group(0)));
    for (std::string_view zone : {"GMT", "UTC"}) {
        if (CurrentValue.size() >= 3 &&
            std::string_view(CurrentValue).substr(CurrentValue.size() - 3) == zone)
            CurrentValue.resize(CurrentValue.find(zone));
    }
}

void TDateFormatParser::UnwrapISODate() {
    if (!Contains(CurrentFormat, "ISODate")) return;
    // A value without both markers stays as it is rather than becoming empty.
    std::string_view inner;
    // inner views CurrentValue itself, so a separate string is made first and then moved in.
    if (ISODateInner(CurrentValue, inner)) CurrentValue = std::string(inner);
}

void TDateFormatParser::ReplaceTSeparator() {
    // Only the ISO separator between the date and the time: a "T" of a month
    // or weekday name ("OCT", "THU") stays.
    for (std::size_t i = 1; i + 1 < CurrentValue.size(); ++i) {
        // Needs a digit on both sides, as in "2020-01-02T03:04", which becomes "2020-01-02 03:04".
        // The loop starts at 1 and stops one short of the end, so both neighbours exist.
        if (CurrentValue[i] == 'T' && CurrentValue[i - 1] >= '0' && CurrentValue[i - 1] <= '9' &&
            CurrentValue[i + 1] >= '0' && CurrentValue[i + 1] <= '9') {
            CurrentValue[i] = ' ';
            return;
        }
    }
}

void TDateFormatParser::StripTrailingZ() {
    // Looks at no format, so a capital Z at the end of any value is removed, and just one of them.
    if (!CurrentValue.empty() && CurrentValue.back() == 'Z') CurrentValue.pop_back();
}

void TDateFormatParser::StripWeekday() {
    if (!Contains(CurrentFormat, "dy")) return;
    // With "dy," the weekday ends at the first comma, otherwise at the first blank. "Thu, 05 Oct
    // 2023" becomes "05 Oct 2023", as the blanks around the rest are trimmed below.
    const char separator = Contains(CurrentFormat, "dy,") ? ',' : ' ';
    const std::size_t at = CurrentValue.find(separator);
    // A value without the separator keeps its text instead of losing it all.
    if (at == std::string::npos) return;
    std::string_view rest = std::string_view(CurrentValue).substr(at + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    CurrentValue = std::string(rest);
}

void TDateFormatParser::TranslateLocalAMPM() {
    // Once a local text has been met for a format, the format is marked and its later values are
    // replaced without being searched first. The inner test keeps the mark from being added twice.
    if (Marked(localAMPMFormats_, CurrentFormat) ||
        (Contains(CurrentFormat, "AM") && Translator.HasLocalAMPM(CurrentValue))) {
        if (!Marked(localAMPMFormats_, CurrentFormat)) localAMPMFormats_.push_back(CurrentFormat);
        CurrentValue = Translator.ReplaceLocalAMPM(CurrentValue);
    }
}

void TDateFormatParser::TranslateLocalMonth() {
    // Works with marks as TranslateLocalAMPM does, but in a list of its own, and finds the month
    // mask in any case ("Mon", "MONTH").
    if (Marked(localMonthFormats_, CurrentFormat) ||
        (ContainsNoCase(CurrentFormat, "MON") && Translator.HasLocalMonth(CurrentValue))) {
        if (!Marked(localMonthFormats_, CurrentFormat)) localMonthFormats_.push_back(CurrentFormat);
        CurrentValue = Translator.ReplaceLocalMonths(CurrentValue);
    }
}

void TDateFormatParser::MonthNameToNumber() {
    if (ContainsNoCase(CurrentFormat, "MON")) CurrentValue = Translator.MonthNamesToNumbers(CurrentValue);
}

void TDateFormatParser::ExcelSerialToText() {
    double serial;
    // Tries the decimal separator of the settings first and then a point, so a serial number
    // written with a point is read under settings that use a comma.
    if (!UMathUtil::TryTextToFloat(CurrentValue, settings_.DecimalSeparator, serial) &&
        !UMathUtil::TryTextToFloat(CurrentValue, '.', serial))
        throw EConvertError(NotADate(CurrentValue));
    // The text decides, not the number: "45000" gives a date alone, while "45000.0" gives a date
    // with a time. A serial below 1 has no day part and gives only the time.
    const bool hasFraction =
        Contains(CurrentValue, ".") || CurrentValue.find(settings_.DecimalSeparator) != std::string::npos;
    const char* pattern = serial < 1 ? "hh:nn:ss" : hasFraction ? "yyyy-mm-dd hh:nn:ss" : "yyyy-mm-dd";
    CurrentValue = FormatDateTime(pattern, serial, settings_);
}

// ---- reading values ----

int TDateFormatParser::MonthWordToNumber(std::string_view word) const {
    const std::string folded = FoldCase(word);
    for (std::size_t i = 0; i < 12; ++i)
        for (const std::string& name : monthNames_[i])
            if (folded == name) return static_cast<int>(i) + 1;
    // Words with more around the name ("Oct."), as the local translation reads them.
    const int n = ToInt(Translator.MonthNamesToNumbers(word), 0);
    // Zero stands for a word that names no month, and a number outside 1 to 12 is treated the same
    // way.
    return n >= 1 && n <= 12 ? n : 0;
}

bool TDateFormatParser::ReadLocalDateTime(std::string_view text, TDateTime& value) {
    if (!localDate_) {
        localDate_ = std::make_unique<TDateTimeScanner>(settings_.ShortDateFormat, settings_);
        localDateTime_ = std::make_unique<TDateTimeScanner>(
            settings_.ShortDateFormat + " " + settings_.LongTimeFormat, settings_);
    }
    // The date alone is tried first, and the longer form only if that fails. value is meaningful
    // only when the result is true.
    return localDate_->TryScan(text, value) || localDateTime_->TryScan(text, value);
}

bool TDateFormatParser::ExtractParts(std::string_view value, std::string_view format, TDateTextParts& parts) {
    // While a value is being rewritten its index is already known, which saves the lookup. Other
    // formats are looked up.
    return ExtractPartsAt(value, format == CurrentFormat ? currentIndex_ : FormatIndex(format), parts);
}

bool TDateFormatParser::ExtractPartsAt(std::string_view value, int index, TDateTextParts& parts) {
    parts.Year.clear();
    parts.Month.clear();
    // Clears what an earlier value left, so that a part the pattern does not have stays empty and
    // a false result carries no old texts.
    parts.Day = parts.Hour = parts.Minute = parts.Second = parts.Fraction = {};
    if (index < 0) return false;
    // Matched in capitals as the detector does; the parts come from the text
    // itself (same byte positions), so local month names keep their case.
    const std::string_view text = PrepareUpper(value);
    // A value just detected by this rule has its groups already.
    const TRegexMatch* m = Detector.LastMatch(index, upper_);
    if (m == nullptr) {
        if (!TDateFormatDetector::Regex(static_cast<std::size_t>(index)).Match(upper_, match_)) return false;
        m = &match_;
    }
    const std::vector<TPart>& groups = PatternParts()[static_cast<std::size_t>(index)];
    std::string_view century;
    bool hasHour = false, hasMinute = false;
    // Group 0 is the whole match, so entry g describes group g + 1. A group that took no part in
    // the match is skipped and leaves its part empty.
    for (std::size_t g = 0; g < groups.size() && g + 1 < m->Count(); ++g) {
        const std::size_t start = m->Start(g + 1);
        if (start == std::string_view::npos) continue;
        std::string_view part = text.substr(start, m->Group(g + 1).size());
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        switch (groups[g]) {
            case TPart::Year4: parts.Year.assign(part); break;
            case TPart::Century: century = part; break;
            case TPart::Year2:
                // A century group has to come before the two digits to count: "19" and "98" give
                // "1998". Without one the year is put in the 2000s, so "98" gives "2098".
                parts.Year.assign(century.empty() ? std::string_view("20") : century).append(part);
                break;
            case TPart::Month: parts.Month.assign(part); break;
            case TPart::MonthWord: {
                const int n = MonthWordToNumber(part);
                // An unknown word is kept as the translator returns it rather than left empty,
                // because ParseDateTime takes an empty month for January.
                parts.Month = n > 0 ? std::to_string(n) : Translator.MonthNamesToNumbers(part);
                break;
            }
            case TPart::Day: parts.Day = part; break;
            case TPart::Hour:
                // The first hour and the first minute count. Without the flags a later group built
                // from the same fragment would overwrite the time.
                if (!hasHour) parts.Hour = part, hasHour = true;
                break;
            case TPart::Minute:
                if (!hasMinute) parts.Minute = part, hasMinute = true;
                break;
            case TPart::Second: parts.Second = part; break;
            case TPart::Fraction: parts.Fraction = part; break;
            case TPart::None: break;
        }
    }
    return true;
}

TDateTime TDateFormatParser::ParseDateTime(std::string_view value, std::string_view format) {
    const std::span<const int> indexes = FormatIndexes(format);
    const std::string& generic =
        indexes.empty() ? std::string()
                        : TDateFormatDetector::Formats()[static_cast<std::size_t>(indexes[0])].Format;
    if (IsExcelFormat(generic)) {
        double serial;
        if (UMathUtil::TryTextToFloat(value, settings_.DecimalSeparator, serial) ||
            UMathUtil::TryTextToFloat(value, '.', serial))
            return serial;
        throw EConvertError(NotADate(value));
    }
    if (generic == "ISODate") {
        std::string_view inner;
        if (!ISODateInner(value, inner)) throw EConvertError(NotADate(value));
        const std::string& innerFormat = Detector.Detect(inner);
        // A second ISODate inside the first is refused. The call below therefore goes one level
        // deep and cannot recurse without end.
        if (innerFormat == "ISODate" || innerFormat == TDateFormatDetector::CannotDetect)
            throw EConvertError(NotADate(value));
        return ParseDateTime(inner, std::string(innerFormat));
    }

    // A mask that several formats share reads by the first the value has.
    TDateTextParts p;
    bool found = false;
    // Stops at the first format that fits. An unknown format has no indexes, so the loop does not
    // run and the value is refused below.
    for (std::size_t i = 0; i < indexes.size() && !found; ++i) found = ExtractPartsAt(value, indexes[i], p);
    if (!found) throw EConvertError(NotADate(value));
    TDateParts d;
    // Parts that the format lacks get the defaults 1900, January, the first and midnight. "10:20"
    // read by a format of hours and minutes is therefore 10:20 on 1 January 1900.
    d.Year = ToInt(p.Year, 1900);
    d.Month = p.Month.empty() ? 1 : ToInt(p.Month, 0);  // a word that names no month is no date
    d.Day = ToInt(p.Day, 1);
    d.Hour = ToInt(p.Hour, 0);
    d.Minute = ToInt(p.Minute, 0);
    d.Second = ToInt(p.Second, 0);
    // Fraction digits count from the point: ".5" is 500 ms.
    std::string ms(p.Fraction.substr(0, 3));
    // The digits are padded on the right to thousandths, and those after the third were cut off
    // without rounding: "5" gives 500 and "123456" gives 123. An empty text is left so and counts
    // as 0.
    if (!ms.empty()) ms.append(3 - ms.size(), '0');
    d.MilliSecond = ToInt(ms, 0);
    // The local AM/PM texts count as well ("nachm." is PM in German).
    const std::string upper = UUtf8::AsciiUpper(
        Translator.HasLocalAMPM(value) ? Translator.ReplaceLocalAMPM(value) : std::string(value));
    if (Contains(upper, "PM")) {
        // 12 PM stays 12, 1 to 11 PM become 13 to 23, and an hour already above 12 is not raised
        // again. In the branch below 12 AM becomes 0.
        if (d.Hour >= 1 && d.Hour <= 11) d.Hour += 12;
    } else if (d.Hour == 12 && Contains(upper, "AM")) {
        d.Hour = 0;
    }
    TDateTime date, time;
    if (!TryEncodeDate(d.Year, d.Month, d.Day, date)) throw EConvertError("Invalid argument to date encode");
    if (!TryEncodeTime(d.Hour, d.Minute, d.Second, d.MilliSecond, time))
        throw EConvertError("Invalid argument to time encode");
    // In a TDateTime the fraction counts forward in time even when the day is negative, so it must
    // move away from zero. Day -1 at 06:00 is -1.25, whereas adding would give -0.75, which reads
    // as 18:00 on day 0.
    return date >= 0 ? date + time : date - time;
}

}  // namespace qm
