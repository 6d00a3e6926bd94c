#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/model/XLSCellAreas97.h"
#include "excel/xls/BIFF_Escher.h"
#include "excel/xls/BIFF_RecordStorage.h"

// The .xls side of each sheet: the records the model does not hold, the
// drawing and feature stores in their BIFF form, merged and selected areas,
// the pane, and the settings that live inside the kept records.
namespace qm {

class TBIFFFileManager;
class TXLSStream;

// ---- feature stores of .xls files: each keeps the records it is given, in
// file order, and writes them back unchanged ----

class TBIFFKeptRecords {
public:
    virtual ~TBIFFKeptRecords() = default;
    void Clear() { Records.Clear(); }
    bool HasData() const { return Records.Count() > 0; }
    void Add(std::uint16_t id, std::uint16_t length, const void* data) {
        Records.Append(std::make_unique<TBIFFRecord>(id, length, data));
    }
    void Write(TXLSStream& stream) const { Records.WriteAll(stream); }
    TBaseRecordStorage Records;
};

// CONDFMT with its CF records.
class TConditionalFormats : public TBIFFKeptRecords {};
// DVAL with its DV records.
class TDataValidations : public TBIFFKeptRecords {};
// FILTERMODE, AUTOFILTERINFO and the AUTOFILTER records.
class TAutoFilters : public TBIFFKeptRecords {};

// Chart sheets: each chart substream whole, from its BOF to its EOF.
class TSheetCharts {
public:
    struct TChart {
        std::string Name;
        int32_t Number = 0;  // substream number in the file
        TBaseRecordStorage Records;
    };
    // Reads the substream whose BOF (with its data) was just read, up to and
    // including its EOF; nested substreams are kept whole.
    void ReadChart(TXLSStream& stream, std::string_view name, const std::uint8_t* bof, std::uint16_t bofLength,
                   int32_t number);
    void Clear() { Charts.clear(); }
    int32_t Count() const { return static_cast<int32_t>(Charts.size()); }
    std::vector<std::unique_ptr<TChart>> Charts;
};

// ---- sheet settings ----

enum THiddenState : std::uint8_t { hsVisible, hsHidden, hsVeryHidden };
enum TSheetProtection : std::uint8_t {
    spEditObjects,
    spEditScenarios,
    spEditCellFormatting,
    spEditColumnFormatting,
    spEditRowFormatting,
    spInsertColumns,
    spInsertRows,
    spInsertHyperlinks,
    spDeleteColumns,
    spDeleteRows,
    spSelectLockedCells,
    spSortCellRange,
    spEditAutoFileters,
    spEditPivotTables,
    spSelectUnlockedCells
};
using TSheetProtections = TSet<TSheetProtection>;
inline constexpr TSheetProtections AllSheetProtections = TSheetProtections::FromBits(0x7FFF);

enum TSheetOption : std::uint8_t {
    soGridlines,
    soRowColHeadings,
    soProtected,
    soR1C1Mode,
    soIteration,
    soShowFormulas,
    soFrozenPanes,
    soShowZeros
};
using TSheetOptions = TSet<TSheetOption>;
enum TWorkspaceOption : std::uint8_t {
    woShowAutoBreaks,
    woApplyStyles,
    woRowSumsBelow,
    woColSumsRight,
    woFitToPage,
    woOutlineSymbols
};
using TWorkspaceOptions = TSet<TWorkspaceOption>;
enum TPaneType : std::uint8_t { ptNone, ptFrozen, ptSplit };

class TPane {
public:
    void Clear();
    TPaneType PaneType = ptNone;
    int32_t SplitColX = 0;
    int32_t SplitRowY = 0;
    int32_t LeftCol = 0;
    int32_t TopRow = 0;
    std::uint8_t ActivePane = 3;
    TBaseRecordStorage KeptRecords;
};

class TSelectedAreas : public TCellAreas97 {
public:
    // Appends the single-cell area and makes it the active cell.
    void AddCell(int32_t col, int32_t row);
    // Leaves only the first area, as the single cell, and activates it.
    void Move(int32_t col, int32_t row);
    int32_t ActiveCol = 0;
    int32_t ActiveRow = 0;
};

class TSheets;

class TBasicSheet {
public:
    explicit TBasicSheet(TSheets* collection, int32_t id) : Collection(collection), ID(id) {}
    virtual ~TBasicSheet() = default;
    const std::string& GetName() const { return name_; }
    // A change in letter case only is not stored; another sheet's name (in any
    // case) raises `Sheet name "<value>" allready exists`.
    void SetName(std::string_view value);
    int32_t GetIndex() const;

    TSheets* Collection;
    int32_t ID;  // running number in the collection, never reused

protected:
    std::string name_;
    friend class TSheets;
};

class TSheet : public TBasicSheet {
public:
    TSheet(TSheets* collection, int32_t id);
    TSheet(const TSheet&) = delete;
    TSheet& operator=(const TSheet&) = delete;

    // Everything but Hidden, RecalcFormulas and the name back to a new sheet's state.
    void Clear(int32_t index);
    // From the stored DIMENSIONS record; only for versions up to BIFF8.
    void ReadDimensions(TExcelVersion version);
    // "Object is not TSheet" for any other source.
    void Assign(const TBasicSheet& source);
    std::string GetDisplayName() const { return GetName(); }

    std::uint16_t GetDefaultColWidth() const;
    void SetDefaultColWidth(std::uint16_t value);
    TSheetOptions GetOptions() const;
    void SetOptions(TSheetOptions value);
    TWorkspaceOptions GetWorkspaceOptions() const;
    void SetWorkspaceOptions(TWorkspaceOptions value);
    std::uint16_t GetZoom() const;
    void SetZoom(std::uint16_t value);
    std::uint16_t GetZoomPreview() const;
    void SetZoomPreview(std::uint16_t value);

    // Called by Drawing for every shape it reads: a shape with a client anchor goes to the store
    // of its kind (pictures, notes, text boxes, controls, charts); others are left alone.
    void ShapeRead(const TDrwShape& shape);
    // Adds delta to the name index that the link formula of every button and list box refers
    // to, after a name before it was deleted; other references are not touched.
    void ShiftControlRefs(int32_t delta);

    TRecordStorageSheet RecordStore;
    bool RecordsLoaded = false;
    bool RecalcFormulas = true;
    TMergedCells MergedCells;
    TDataValidations Validations;
    TPane Pane;
    TDrawingObjects DrawingObjects;
    TControlObjects ControlsObjects;
    TDrwCharts Charts;
    TEscherDrawing Drawing;
    TConditionalFormats ConditionalFormats;
    TAutoFilters AutoFilters;
    TSelectedAreas SelectedAreas;
    THiddenState Hidden = hsVisible;
    TSheetProtections SheetProtection = AllSheetProtections;
    std::uint8_t SheetType = 0;
    std::uint8_t TabColor = 64;
    int32_t FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
    TBaseRecordStorage ExtraRecords;

private:
    // Word of a kept record, 0 when the record is shorter.
    std::uint16_t RecordWord(std::uint16_t id, int32_t offset) const;
    void SetRecordWord(std::uint16_t id, int32_t offset, std::uint16_t value);
};

class TSheets {
public:
    explicit TSheets(TBIFFFileManager* fileManager = nullptr) : FileManager(fileManager) {}
    TSheets(const TSheets&) = delete;
    TSheets& operator=(const TSheets&) = delete;

    TSheet* Add(std::uint8_t sheetType);
    TSheet* Insert(int32_t index);
    void Delete(int32_t index, bool keepOne);
    void Clear();
    void Reset();
    TSheet* GetSheet(int32_t index) const;
    TSheet* operator[](int32_t index) const { return GetSheet(index); }
    // The first sheet of that name, ignoring case; nullptr when none.
    TSheet* Find(std::string_view name) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    int32_t IndexOf(const TBasicSheet* sheet) const;

    TBIFFFileManager* FileManager;  // borrowed
    // Tell the formula handler that external-sheet references shift.
    std::function<void(int32_t index)> OnSheetInserted;
    std::function<void(int32_t index)> OnSheetDeleted;

private:
    std::unique_ptr<TSheet> NewSheet();
    std::vector<std::unique_ptr<TSheet>> items_;
    int32_t nextId_ = 0;
};

}  // namespace qm
