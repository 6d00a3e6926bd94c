#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssModelStores.h"
#include "excel/model/XssUtils.h"
#include "foundation/UDateTime.h"
#include "foundation/UFormatSettings.h"

// The root of the workbook model: owns its parts, carries the settings they
// share, and is the switchboard of the component's cell, progress and
// after-read events.
namespace qm {

class TXssDataSST;
class TXssDataStyleSheet;
class TXssFileData;
class TXgdSimpleDOM;
class TXssManager;

// The cell handed to the component's read and write handlers; one object is
// reused for every event, its text keeping its buffer.
class TXLSEventCell {
public:
    void ResetForWrite();
    void ClearValue();
    bool IsActive() const { return HasCell && !Stop; }

    void SetAsBoolean(bool value);
    void SetAsError(TXssCellError value);
    void SetAsFloat(double value);
    void SetAsString(std::string_view value);
    // Call before the result: the result setters then give formula types.
    void SetFormula(std::string_view text);
    TXLSCellType GetCellType() const { return CellType; }
    bool GetAsBoolean() const { return BooleanValue; }
    TXssCellError GetAsError() const { return ErrorValue; }
    double GetAsFloat() const { return NumberValue; }
    const std::string& GetAsString() const { return TextValue; }
    const std::string& GetFormula() const { return FormulaText; }
    void SetCol(int32_t col) { Col = col; }
    void SetRow(int32_t row) { Row = row; }
    // Places the cell at an A1 text; false when it is no cell reference.
    bool SetRefText(std::string_view text) { return XssUtils::RefStrToColRow(text, Col, Row); }

    int32_t MaxCol = -1;  // furthest reached while writing
    int32_t MaxRow = -1;
    bool HasCell = false;
    bool Stop = false;  // set by a handler to end the events
    int32_t Col = 0;
    int32_t Row = 0;
    // The sheet a read event comes from.
    int32_t SheetIndex = -1;
    std::string SheetName;
    // The range the write events walk; the BIFF8 sheet limits from creation.
    int32_t FirstRow = 0;
    int32_t LastRow = 65535;
    int32_t FirstCol = 0;
    int32_t LastCol = 255;
    TXLSCellType CellType = xctNone;
    bool IsFormula = false;
    bool BooleanValue = false;
    TXssCellError ErrorValue = errUnknown;
    double NumberValue = 0;
    std::string TextValue;
    std::string FormulaText;

private:
    void SetType(TXLSCellType plain, TXLSCellType formula) { CellType = IsFormula ? formula : plain; }
};

using TCellReadWriteEvent = std::function<void(TXLSEventCell& cell)>;
// Kind (TXLSProgressType), state (0 begin, 1 work, 2 end), fraction done.
using TXssProgressEvent = std::function<void(std::uint8_t kind, std::uint8_t state, double fraction)>;
using TXssPasswordEvent = std::function<void(TXssManager& manager, std::string& password)>;
using TXssAfterReadEvent = std::function<void(TXssManager& manager)>;

// The created and modified times of the package's core properties.
class TXssDocProps {
public:
    explicit TXssDocProps(TXgdSimpleDOM& coreProperties) : CoreProperties(&coreProperties) {}
    // The W3CDTF time of dcterms:created as UTC; 0 when missing or unreadable.
    TDateTime GetCreated() const;
    // Nothing when the node is missing.
    void SetCreated(TDateTime time);
    void SetModified(TDateTime time);

    TXgdSimpleDOM* CoreProperties;  // borrowed from the file data
    bool UpdateTimes = true;

private:
    void SetTime(std::string_view path, TDateTime time);
};

class TXssManager {
public:
    // Locale facts come from the settings; the members are made by CreateMembers.
    TXssManager(TXLSClassFactory* classFactory, TXLSErrorManager* errors,
                const TFormatSettings& settings = FormatSettings());
    ~TXssManager();
    TXssManager(const TXssManager&) = delete;
    TXssManager& operator=(const TXssManager&) = delete;

    void CreateMembers();
    // Every part back to a new workbook's state; the caller then adds the
    // sheets (at most 255).
    void Clear(int32_t sheetCount);
    // Shared-string escaping is on from xvExcel2007.
    void SetVersion(TExcelVersion version);
    TExcelVersion GetVersion() const { return Version; }
    void BeginRead() { Reading = true; }
    // Applies the palette, indexes the shared strings, fires OnAfterRead.
    void AfterRead();
    // Compacts the styles, prepares the images and sets the document times.
    void BeforeWriteXLSX();
    // Position of the table in its sheet's list; -1 when none has the name.
    int32_t FindTable(std::string_view name, TXssTables*& tables, int32_t& sheetIndex) const;

    void BeginProgress(std::uint8_t kind, int32_t total);
    void ProgressStep(int32_t position);
    void EndProgress();

    void FireReadCellEvent() {
        if (OnReadCell) OnReadCell(*EventCell);
    }
    // Moves the event cell to the next position of its range and, unless
    // checkOnly, hands it to OnWriteCell.
    void FireWriteCellEvent(bool checkOnly);
    bool CheckEventCellMoved();

    // The current UTC time.
    static TDateTime UtcNow();

    TXssFileData& FileData() const { return *fileData_; }
    TXssDataStyleSheet& StyleSheet() const { return *styleSheet_; }
    TXssDataSST& SharedStrings() const { return *sharedStrings_; }
    TXssDataWorkbook& Workbook() const { return *workbook_; }
    TXssDataWorksheets& Worksheets() const { return *worksheets_; }
    TXssDataXLinks& XLinks() const { return *xlinks_; }
    TXssGraphicManager& Graphics() const { return *graphics_; }
    TXssDocProps& DocProps() const { return *docProps_; }
    TXLSEventCell& GetEventCell() const { return *EventCell; }

    TXLSErrorManager* Errors;  // borrowed
    TExcelVersion Version = xvNone;
    std::string FileName;
    std::string Password;
    TXssPasswordEvent OnPassword;
    // Objects of the BIFF file manager, set by the component after an .xls read.
    TObject* BIFFObject = nullptr;
    TObject* BIFFObject2 = nullptr;  // Clear forgets it
    bool Reading = false;
    char ArrayColSeparator = ',';  // "\" where the decimal separator is ","
    char ListSeparator = ',';
    bool SkipPassword = false;
    std::unique_ptr<TXLSEventCell> EventCell;
    TCellReadWriteEvent OnReadCell;
    TCellReadWriteEvent OnWriteCell;
    bool DirectRead = false;
    std::uint8_t PaperSize = 0;  // default of new sheets; 0 unknown
    TXLSClassFactory* ClassFactory;  // borrowed
    TXssProgressEvent OnProgress;
    std::uint8_t ProgressKind = 0;
    int32_t ProgressTotal = 0;
    TXssAfterReadEvent OnAfterRead;
    std::string SeriesText = "Series";
    // The clock of the document times; tests set their own.
    std::function<TDateTime()> Clock = &TXssManager::UtcNow;

private:
    std::unique_ptr<TXssFileData> fileData_;
    std::unique_ptr<TXssDataStyleSheet> styleSheet_;
    std::unique_ptr<TXssDataSST> sharedStrings_;
    std::unique_ptr<TXssDataWorkbook> workbook_;
    std::unique_ptr<TXssDataWorksheets> worksheets_;
    std::unique_ptr<TXssDataXLinks> xlinks_;
    std::unique_ptr<TXssGraphicManager> graphics_;
    std::unique_ptr<TXssDocProps> docProps_;
};

}  // namespace qm
