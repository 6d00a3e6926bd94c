#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/component/UExcelWriter.h"
#include "foundation/UStringList.h"
#include "foundation/UXmlTextWarnings.h"

namespace qm {

class TXLSBook;
class TXLSWorksheet;
class TStreamedWorkbook;
class TMemoryStream;

// The Excel destination on the workbook component: the workbook is opened (or made from the
// built-in empty one), the rows go into its model, and AfterWork saves it in one go through a
// temporary file, so a failed run leaves the previous file as it was. A new workbook is
// streamed instead: the rows of an .xlsx go into the package as they arrive (TXLSXStreamBook),
// those of an .xls into a spool that the workbook is written from (TXLSBiffStreamBook); either is
// put in place at the end just the same.
class TDirectExcelWriter : public TExcelWriter {
    QM_CLASS(TDirectExcelWriter)
public:
    TDirectExcelWriter();
    ~TDirectExcelWriter() override;

    TXLSBook* Workbook() const { return Book.get(); }
    // The run writes a new workbook row by row rather than through the model.
    bool IsStreamed() const { return Stream != nullptr; }

    std::unique_ptr<TXLSBook> Book;
    std::unique_ptr<TStreamedWorkbook> Stream;
    // False: a new .xlsx (.xls) workbook goes through the model too.
    bool StreamNewXlsx = true;
    bool StreamNewXls = true;
    TStringList SheetNames;
    int32_t TargetSheetIndex = -1;
    // Tests damage the saved bytes here, before they are read back and put in place.
    static std::function<void(TMemoryStream& written)> OnSaved;

protected:
    void PrepareAppend() override;
    void DeleteSheet() override;
    void AddSheet() override;
    void DeleteAllSheets() override;
    void SelectTargetSheet() override;
    void WriteCell(int index, std::string_view text) override;
    void EndRow() override;
    void OpenWorkbook() override;
    void CloseWorkbook() override;
    void DiscardWorkbook() override;

private:
    void RefreshSheetNames();
    // Reads the saved bytes with our own reader: the sheets, their names and their row counts
    // must be those of the model, else the run fails and the file stays as it was.
    void CheckWritten(TMemoryStream& written);
    int32_t SheetIndexOf(const std::string& name) const;

    TXLSWorksheet* target_ = nullptr;
    std::vector<bool> numeric_;  // by column
    std::vector<bool> cutWarned_;  // by column: a text was cut to fit a cell and said so
    bool xmlBased_ = false;        // an .xlsx: its texts are XML text
    TXmlTextWarnings textWarnings_{"bytes that are not UTF-8 are written as U+FFFD, control characters as _xHHHH_"};
};

}  // namespace qm
