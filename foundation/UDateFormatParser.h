#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/UDateFormatDetector.h"
#include "foundation/UDateLocaleTranslator.h"
#include "foundation/UDateTime.h"
#include "foundation/UDateTimeScanner.h"
#include "foundation/UFieldType.h"
#include "foundation/UFormatSettings.h"
#include "foundation/UObject.h"
#include "foundation/URegex.h"
#include "foundation/UStringList.h"

namespace qm {

// Sample rows of a source: one list of texts per row, by column position.
using TSampleRows = std::vector<std::vector<std::string>>;

// Detects date formats and rewrites date texts so that one database kind
// reads them. A generic format is a name of the detector's table
// ("yyyy-mm-dd hh24:mi:ss"); a database format is what TranslateFormat makes
// of it for the kind. Each database kind has a subclass; this base is the
// kind-less parser. Stateful while it rewrites: one owner, one thread.
class TDateFormatParser : public TObject {
    QM_CLASS(TDateFormatParser)

public:
    // The chosen format that detects every value by itself.
    static inline const std::string DetectPerRecord = "detect per record";

    explicit TDateFormatParser(const TFormatSettings& settings = FormatSettings());

    // Locale texts (AM/PM, month names) and the decimal separator of numbers.
    void SetFormatSettings(const TFormatSettings& settings);
    const TFormatSettings& GetFormatSettings() const { return settings_; }

    void ClearLocaleMarks();
    std::string GetDefaultDBFormat();
    const std::string& DetectFormat(std::string_view value);
    std::string DetectDBFormat(std::string_view value);
    // The format of the last value of the column that is neither empty nor
    // "N/A", in database form; the kind's default when there is none.
    std::string DetectColumnDBFormat(const TSampleRows& rows, std::ptrdiff_t column);
    // The generic format of the last non-empty value; "CANNOT DETECT" when none.
    std::string DetectColumnFormat(const TSampleRows& rows, std::ptrdiff_t column);
    // "ISODate" formats stand for "yyyy-mm-ddThh24:mi:ss.fffTZR"; then TranslateFormat.
    std::string ToDBFormat(std::string_view format);
    // The value rewritten so that the kind reads it by the chosen format (a
    // database format, a generic format or "detect per record").
    std::string NormalizeValue(std::string_view value, std::string_view chosenFormat) {
        return Normalize(value, chosenFormat);
    }
    // NormalizeValue without a copy: the text stays valid until the next call.
    const std::string& Normalize(std::string_view value, std::string_view chosenFormat);
    // The value read by a generic (or database) format. Raises EConvertError
    // when the value does not have that format or names no valid date-time.
    TDateTime ParseDateTime(std::string_view value, std::string_view format);

    virtual std::string TranslateFormat(std::string_view format);
    // The text the SQL creator puts around a date parameter of the field type:
    // an expression holding "ParamName", or a bare mask.
    virtual std::string GetDateParamFormat(std::string_view format, TFieldType fieldType);

    // "Auto Detect" and then every database format, in the detector's order.
    const TStringList& FormatDisplayList();

protected:
    // Adds generic formats whose values need RewriteValue.
    virtual void RegisterRewriteFormats() {}
    // Kind-specific rewrite of CurrentValue for a registered format.
    virtual void RewriteValue() {}
    // The last rewrite of CurrentValue, built from the steps below.
    virtual void FinishValue() {}
    // Rewrites CurrentValue of a column for which no format was chosen: the base keeps it, as
    // the kind reads it by its own rules.
    virtual void RewriteUnchosen() {}

    void AddRewriteFormat(std::string_view format);
    bool IsRewriteFormat(std::string_view format);

    // Steps on CurrentValue, each guided by CurrentFormat.
    void StripFraction();
    void StripTimeZone();
    void UnwrapISODate();
    void ReplaceTSeparator();
    void StripTrailingZ();
    void StripWeekday();
    void TranslateLocalAMPM();
    void TranslateLocalMonth();
    void MonthNameToNumber();
    void ExcelSerialToText();

    // The date and time parts of a value by the pattern of a generic format,
    // as texts; false when the value does not have that format. The views
    // point into the value (or a work buffer): they hold until the value
    // changes or ExtractParts runs again.
    struct TDateTextParts {
        std::string Year, Month;
        std::string_view Day, Hour, Minute, Second, Fraction;
    };
    bool ExtractParts(std::string_view value, std::string_view format, TDateTextParts& parts);
    bool ExtractPartsAt(std::string_view value, int index, TDateTextParts& parts);
    // A month word ("Oct", "October", a local name) as 1..12; 0 when it names none.
    int MonthWordToNumber(std::string_view word) const;
    // A text in the settings' own short date form, alone or followed by a blank and the long
    // time form, as TryScanDateTime reads it.
    bool ReadLocalDateTime(std::string_view text, TDateTime& value);

    std::string ChosenFormat;   // as given to NormalizeValue
    std::string CurrentFormat;  // generic format of the value being rewritten
    std::string CurrentValue;   // the value being rewritten
    TDateFormatDetector Detector;
    TDateLocaleTranslator Translator;

private:
    void Prepare();
    bool StripZoneBeforeYear();
    // Index of a generic format (or of the generic format of a database
    // format) in the detector's table; -1 when none.
    int FormatIndex(std::string_view format);
    std::string GenericOf(std::string_view format);
    // Indexes of the generic formats a format stands for: itself when it is
    // one, else every format the kind translates to it (Mysql writes every
    // fraction width as "%f"), in table order; empty for none.
    std::span<const int> FormatIndexes(std::string_view format);
    // The first of the indexes whose pattern the value matches; -1 for none.
    int FirstMatching(std::string_view value, std::span<const int> indexes);
    // The value as the patterns see it, in upper_; returns it in its own case.
    std::string_view PrepareUpper(std::string_view value);

    TFormatSettings settings_;
    bool prepared_ = false;
    std::string defaultDBFormat_;
    // database format (exact / folded) -> indexes of its generic formats
    std::unordered_map<std::string, std::vector<int>> dbFormats_, foldedDbFormats_;
    // folded generic format -> index in the detector's table
    std::unordered_map<std::string, int> formatIndex_;
    // folded names of the formats that need RewriteValue
    std::unordered_set<std::string> rewriteFormats_;
    std::vector<bool> rewriteByIndex_;
    // Formats for which a local month name / AM-PM text has been met.
    std::vector<std::string> localMonthFormats_, localAMPMFormats_;
    TStringList formatDisplayList_;
    TRegexMatch match_;
    std::string preparedText_, upper_;  // work buffers of ExtractParts
    // What each chosen format resolved to: the columns of a load repeat
    // their few choices, the empty one included, value after value.
    struct TResolvedChoice {
        std::string Chosen, Resolved;
        bool IsRewrite = false;
        bool Detects = false;  // the choice is "detect per record"
        int ResolvedIndex = -1;
        std::vector<int> Alternatives;  // every format a shared mask stands for
    };
    const TResolvedChoice& Resolve(std::string_view chosenFormat);
    std::vector<TResolvedChoice> resolved_;
    // Index of CurrentFormat in the detector's table (-1 for none).
    int currentIndex_ = -1;
    // Per month: English short and long name, local short and long name, folded.
    std::array<std::array<std::string, 4>, 12> monthNames_;
    // The scanners of ReadLocalDateTime, read on first use.
    std::unique_ptr<TDateTimeScanner> localDate_, localDateTime_;
    // The last format looked up by FormatIndex.
    std::string lastIndexFormat_;
    int lastIndex_ = -1;
};

}  // namespace qm
