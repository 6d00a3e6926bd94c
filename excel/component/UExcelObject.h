#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/UObject.h"
#include "foundation/URunHolder.h"
#include "foundation/UStringList.h"
#include "foundation/UValue.h"

namespace qm {

// Access to one workbook for the Excel source: the listed sheets with their row counts and
// first-row texts, and the cells of the current sheet. Rows and columns are 1-based here,
// sheet indexes 0-based.
class TExcelObject : public TObject {
    QM_CLASS(TExcelObject)
public:
    // Forgets what the previous workbook listed, opens the file and lists its sheets.
    void Open(const std::string& fileName);
    const std::string& CurrentSheetName() const;
    const TStringList& CurrentFirstRow() const;
    std::int32_t CurrentRowCount() const;
    void NextSheet() { SetCurrentSheet(CurrentSheetIndex + 1); }
    // A first-row text ending with "ID", "NAME" or "DATE" (ASCII letters upper-cased) looks
    // like a field name.
    bool GuessHeader() const;

    virtual void OpenFile() = 0;
    // Whether the listed sheet at the index is dropped once every sheet is counted.
    virtual bool IsSheetSkipped(std::int32_t index) = 0;
    virtual void LoadSheetNames() = 0;
    virtual void AfterLoadSheetNames() {}
    virtual std::int32_t GetSheetRowCount(std::int32_t index) = 0;
    virtual TStringList GetSheetFirstRow(std::int32_t index) = 0;
    virtual void SetCurrentSheet(std::int32_t index) = 0;
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    virtual TValue GetValue(std::int32_t row, std::int32_t column) = 0;
    virtual std::string GetText(std::int32_t row, std::int32_t column) = 0;
    // What the source hands on: the cell as the workbook shows it.
    virtual std::string GetFormattedText(std::int32_t row, std::int32_t column) = 0;
    // GetFormattedText appended to out.
    virtual void AppendFormattedText(std::int32_t row, std::int32_t column, std::string& out) {
        out += GetFormattedText(row, column);
    }
    // AppendFormattedText; or, returning true with out as it was, the text as a view of the
    // workbook's own bytes, where it stands there as it is and stays until the workbook is
    // opened again (a long text).
    virtual bool AppendOrViewFormattedText(std::int32_t row, std::int32_t column, std::string& out,
                                           std::string_view& view) {
        (void)view;
        AppendFormattedText(row, column, out);
        return false;
    }

    // The number of a number cell whose text above is the General text of that number
    // (TXLSWorksheet::AppendGeneralText) with '.' as the decimal separator; false for any other.
    virtual bool GeneralNumber(std::int32_t row, std::int32_t column, double& number) {
        (void)row, (void)column, (void)number;
        return false;
    }

    // The serial of a date cell whose text above is AppendIsoDateText's of it: a number in a
    // "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" format (withTime), 1904 dates counted from 1900;
    // false for any other.
    virtual bool IsoDate(std::int32_t row, std::int32_t column, double& serial, bool& withTime) {
        (void)row, (void)column, (void)serial, (void)withTime;
        return false;
    }

    // A GeneralNumber cell's number as its 8 bytes appended to out (true), an IsoDate cell's
    // serial as AppendIsoDateRaw gives it (true); any other cell's AppendFormattedText (false).
    virtual bool AppendNumberOrText(std::int32_t row, std::int32_t column, std::string& out);

    // A serial whose day, with the time rounded to the second, lies from 1900-03-01 to
    // 9999-12-31: where the Excel count of days and the calendar's agree, four digits a year.
    static bool IsIsoDateSerial(double serial);
    // "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" of an IsIsoDateSerial serial, as a date format
    // shows it: the time rounded to the second, 23:59:59.5 the next day.
    static void AppendIsoDateText(std::string& out, double serial, bool withTime);
    // The raw form of an IsoDate: the serial's 8 bytes and 'D' (a date) or 'T' (with its time).
    static void AppendIsoDateRaw(std::string& out, double serial, bool withTime);

    std::string FileName;
    // Where what Open reads of the file is kept for the rest of the run (the reader's holder);
    // none: the current run's holder, if any.
    std::shared_ptr<TRunHolder> Holder;
    std::int32_t CurrentSheetIndex = 0;
    TStringList SheetNames;
    std::int32_t TotalRows = 0;
    std::map<std::string, std::int32_t> RowCounts;  // by exact sheet name
    std::map<std::string, TStringList> FirstRows;   // by exact sheet name

private:
    void LoadInfo();
};

}  // namespace qm
