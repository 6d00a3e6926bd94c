#include "database/USqliteDateFormatParser.h"

#include "database/UDateRewrite.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "services/dac/UDataSet.h"

namespace qm {

using namespace UDateRewrite;

namespace {

// Two digits for a number below 10, so that the texts sort as dates.
std::string Pad2(std::string_view part) {
    if (part.size() == 1 && part[0] >= '0' && part[0] <= '9') return std::string(1, '0').append(part);
    if (part.size() == 2) return std::string(part);
    std::int32_t n;
    if (!UMathUtil::TryTextToInt32(part, n) || n < 0 || n > 99) return std::string(part);
    std::string out(n < 10 ? 1 : 0, '0');
    return out.append(std::to_string(n));
}

// "yyyy-mm-dd" or "yyyy-mm-dd hh:mi:ss" with every digit in place: the form
// the rewrite of those two formats writes.
bool IsWrittenForm(std::string_view value, std::string_view format) {
    std::string_view shape;
    if (format == "yyyy-mm-dd")
        shape = "dddd-dd-dd";
    else if (format == "yyyy-mm-dd hh24:mi:ss")
        shape = "dddd-dd-dd dd:dd:dd";
    if (shape.empty() || value.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? value[i] < '0' || value[i] > '9' : value[i] != shape[i]) return false;
    return true;
}

}  // namespace

void TSqliteDateFormatParser::RegisterRewriteFormats() {
    // Spreadsheet serials are turned into text by the base instead.
    for (const TDateFormatEntry& e : TDateFormatDetector::Formats()) {
        if (UUtf8::AsciiLower(e.Format).find("excel") == std::string::npos &&
            e.Format.find("yyyymm") == std::string::npos)
            AddRewriteFormat(e.Format);
    }
}

void TSqliteDateFormatParser::RewriteValue() {
    if (CurrentFormat == "ISODate" || IsWrittenForm(CurrentValue, CurrentFormat)) return;
    TranslateLocalAMPM();
    TranslateLocalMonth();
    TDateTextParts p;
    if (!ExtractParts(CurrentValue, CurrentFormat, p)) return;
    std::string hourText;  // a changed hour
    if (!p.Hour.empty()) {
        std::int32_t hour;
        const std::string upper = UUtf8::AsciiUpper(CurrentValue);
        if (UMathUtil::TryTextToInt32(p.Hour, hour)) {
            // 12 PM is noon and 12 AM midnight.
            if (upper.find("PM") != std::string::npos && hour >= 1 && hour <= 11)
                p.Hour = hourText = std::to_string(hour + 12);
            else if (upper.find("AM") != std::string::npos && hour == 12)
                p.Hour = hourText = std::to_string(0);
        }
    }
    std::string out;
    if (!p.Year.empty()) {
        out = p.Year;
        if (!p.Month.empty()) out.append(1, '-').append(Pad2(p.Month));
        if (!p.Day.empty()) out.append(1, '-').append(Pad2(p.Day));
    }
    if (!p.Hour.empty()) {
        if (!out.empty()) out += " ";
        out += Pad2(p.Hour);
        if (!p.Minute.empty()) {
            out.append(1, ':').append(Pad2(p.Minute));
            if (!p.Second.empty()) {
                out.append(1, ':').append(Pad2(p.Second));
                if (!p.Fraction.empty()) out.append(1, '.').append(p.Fraction);
            }
        }
    }
    CurrentValue = out;
}

void TSqliteDateFormatParser::RewriteUnchosen() {
    // SQLite keeps what it is given: a date in the locale's own text, the form unloads write,
    // would stay that text. It is stored in SQLite's form, so that it reads back as the date.
    // Trimmed without a copy: every date of such a column comes here.
    TDateTime value;
    if (ReadLocalDateTime(UStringUtil::TrimView(CurrentValue), value)) CurrentValue = DateTimeToIsoText(value);
}

void TSqliteDateFormatParser::FinishValue() {
    // Most values have nothing to trim: no copy for them.
    if (!CurrentValue.empty() && (static_cast<unsigned char>(CurrentValue.front()) <= ' ' ||
                                  static_cast<unsigned char>(CurrentValue.back()) <= ' '))
        CurrentValue = Trim(CurrentValue);
}

}  // namespace qm
