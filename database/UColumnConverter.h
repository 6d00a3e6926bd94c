#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UDateTime.h"
#include "foundation/UFieldType.h"
#include "foundation/UNumberFormatParser.h"
#include "foundation/UValue.h"

namespace qm {

class TSqlCreator;

// How a written column's source text becomes the value a statement binds,
// decided once per run from the destination's field type and declared type.
enum class TColumnRoad {
    Text,
    Lob,      // text as it stands
    Boolean,
    Integer,  // a 64-bit integer, never a double
    Decimal,  // exact decimal text with a decimal point: NUMBER, DECIMAL, NUMERIC
    Float,    // a double: REAL, FLOAT, DOUBLE, BINARY_DOUBLE
    Date      // normalised date text, or a date-time value when asked for
};

// The per-run value conversion of every write executor and of the SQL file
// writer: source texts to bound values or SQL literals, column by column.
// Prepare after the SQL creator is prepared. Each number is read by its own
// text; what a column's values show of their decimal separator settles the
// texts that could be read two ways (TNumberFormatParser::ReadNumber).
class TColumnConverter {
public:
    // Reads the prepared creator's columns; the creator must outlive the run.
    // datesAsValues: date columns give date-time values (the bulk loader).
    void Prepare(TSqlCreator& creator, bool datesAsValues = false);

    std::size_t Count() const { return columns_.size(); }
    TColumnRoad Road(std::size_t column) const { return columns_.at(column).Road; }
    TFieldType FieldType(std::size_t column) const { return columns_.at(column).Type; }
    // The data type a parameter of the column declares for its NULLs.
    TFieldType ParamType(std::size_t column) const;

    // "null", "(null)" or the column's NULL-if text.
    bool IsNullText(std::size_t column, std::string_view text) const;
    // The value to bind: NULL for a null text; an integer, exact decimal
    // text or double by the column's road. Raises EConvertError for a text
    // that is no number of the column's kind or does not fit it.
    TValue Value(std::size_t column, std::string_view text);
    // Value into a slot that is rewritten row after row: a text keeps the
    // slot's buffer. On a raise the slot is left as it was or NULL.
    void ValueInto(std::size_t column, std::string_view text, TValue& out);
    // A number handed over as a number binds as the number its text would give: an integer or
    // a float column whose values read plainly, with no NULL-if text.
    bool TakesNumber(std::size_t column) const;
    // ValueInto of the text the number has with '.' as its decimal separator (the shortest that
    // reads back as the number), without making the text; false, with out as it was, for a
    // number whose text would take another road (an exponent, an integer column's fraction).
    bool NumberInto(std::size_t column, double number, TValue& out);
    // The value of the text is the text as it stands (a text or LOB column, no null text), so
    // that it may be bound where it lies.
    bool TakesTextAsItStands(std::size_t column, std::string_view text) const {
        const TColumnRoad road = columns_.at(column).Road;
        return (road == TColumnRoad::Text || road == TColumnRoad::Lob) && !IsNullText(column, text);
    }
    // The column's value as an SQL literal; whole when it takes the place of
    // the parameter's whole expression (a NULL or current date for a date).
    std::string Literal(std::size_t column, const std::string& text, bool& whole);

    TDateTime ParseDate(std::size_t column, const std::string& text);
    // Empty, "-", "--", "null", "N/A" and the zero dates.
    static bool IsNullDateValue(std::string_view text);

private:
    struct TColumn {
        TFieldType Type = ftUnknown;
        TColumnRoad Road = TColumnRoad::Text;
        std::string Name;
        std::string NullIf;
        std::string DateFormat;  // the chosen format of a date column, read once
        TNumberFormat Format = nfUndefined;  // a Boolean column's, from its first value
        TNumberConvention Convention;
        bool DecimalAsDouble = false;  // a decimal the database keeps as a double (SQLite's)
    };
    // A decimal that SQLite keeps as a number: the integer or the double its text names.
    static void BindDecimalAsNumber(const TColumn& c, std::string_view number, TValue& out);
    // The column's number text with a decimal point; empty for a null number.
    // A view of the text itself when the column's format leaves it as it is,
    // else of `converted`.
    std::string_view NumberText(TColumn& c, std::string_view text, bool reduceParentheses,
                                std::string& converted);
    std::int64_t IntegerOf(const TColumn& c, std::string_view number) const;
    // The double of a number text; raises for a text of no number and for one beyond the
    // range of a double, which would be stored as an infinity.
    static double FloatOf(const TColumn& c, std::string_view number);
    // A plain number ("-12.5", "7") is what it says, without a step of ReadNumber: true
    // unless the column's values have made such a text ambiguous.
    static bool PlainStands(const TColumn& c) { return !c.Convention.Hex && c.Convention.Decimal != ','; }
    std::string converted_;  // NumberText's buffer, reused value after value

    TSqlCreator* creator_ = nullptr;
    std::vector<TColumn> columns_;
    TNumberFormatParser numberParser_;
    bool datesAsValues_ = false;
    bool postgres_ = false;
};

}  // namespace qm
