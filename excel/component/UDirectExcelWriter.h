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

class TMemoryStream;
class TWorkbookWriter;

// The Excel destination on the workbook component. What the rows go into is chosen when the
// workbook is opened, and written by one of two workbook writers: the model writer opens the
// workbook (or makes it from the built-in empty one), puts the rows into its model, and saves it
// in one go through a temporary file, so a failed run leaves the previous file as it was; the
// stream writer writes a new workbook as its rows arrive, an .xlsx into its package
// (TXLSXStreamBook), an .xls into a spool that the workbook is written from
// (TXLSBiffStreamBook), and puts it in place at the end just the same. This class keeps what
// both share: the sheet names, the header row and the values' conversion.
class TDirectExcelWriter : public TExcelWriter {
    QM_CLASS(TDirectExcelWriter)
public:
    TDirectExcelWriter();
    ~TDirectExcelWriter() override;

    // The run writes a new workbook row by row rather than through the model.
    bool IsStreamed() const { return streamed_; }

    // False: a new .xlsx (.xls) workbook goes through the model too.
    bool StreamNewXlsx = true;
    bool StreamNewXls = true;
    // A number column: a number handed over as such is the number cell its text would make.
    bool TakesTypedNumber(int column) override;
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
    bool WriteNumberCell(int index, double value) override;
    void EndRow() override;
    void OpenWorkbook() override;
    void CloseWorkbook() override;
    void DiscardWorkbook() override;

private:
    void RefreshSheetNames();
    int32_t SheetIndexOf(const std::string& name) const;

    std::unique_ptr<TWorkbookWriter> workbook_;
    bool streamed_ = false;
    std::vector<bool> numeric_;    // by column
    std::vector<bool> cutWarned_;  // by column: a text was cut to fit a cell and said so
    bool xmlBased_ = false;        // an .xlsx: its texts are XML text
    TXmlTextWarnings textWarnings_{"bytes that are not UTF-8 are written as U+FFFD, control characters as _xHHHH_"};
};

}  // namespace qm
