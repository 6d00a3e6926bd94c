#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/model/XLSCellAreas.h"
#include "excel/model/XLSCellMMU.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssList.h"
#include "excel/model/XssModelStores.h"
#include "excel/model/XssSheetElements.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"

// The format-neutral model of a worksheet and the workbook's list of them.
namespace qm {

class TXssDataSST;
class TXssDataStyleSheet;
class TXssXF;

// One range of columns with the same settings.
class TXssColumn {
public:
    // Flags bits.
    static constexpr std::uint8_t Hidden = 1, BestFit = 2, CustomWidth = 4, Phonetic = 8, Collapsed = 16;

    void Clear();
    void Assign(const TXssColumn& other);

    int32_t min = 0;  // 0-based
    int32_t max = 0;
    double width = 0;
    TXssXF* style = nullptr;  // not owned, no use taken
    int32_t outlineLevel = 0;
    std::uint8_t Flags = 0;
};

// In the order the ranges were added.
class TXssColumns : public TXssList<TXssColumn> {
public:
    TXssColumn* Add(TXssXF* style);
};

// An area kept in its own record.
class TXssAreaItem : public TCellArea {
    QM_CLASS(TXssAreaItem)
public:
    int32_t GetCol1() const override { return Area.Col1; }
    int32_t GetRow1() const override { return Area.Row1; }
    int32_t GetCol2() const override { return Area.Col2; }
    int32_t GetRow2() const override { return Area.Row2; }
    void SetCol1(int32_t v) override { Area.Col1 = v; }
    void SetRow1(int32_t v) override { Area.Row1 = v; }
    void SetCol2(int32_t v) override { Area.Col2 = v; }
    void SetRow2(int32_t v) override { Area.Row2 = v; }
    TXLSCellAreaRec Area;
};

class TXssHyperlink : public TXssAreaItem {
    QM_CLASS(TXssHyperlink)
public:
    // `owner`: the list the hyperlink belongs to.
    explicit TXssHyperlink(TObject* owner = nullptr) : Owner(owner) {}

    // Called whenever the address is set.
    virtual void AddressChanged() {}

    void Clear();
    void SetAddress(std::string_view text);

    TObject* Owner;  // borrowed
    std::uint8_t HyperlinkType = 0;  // none, URL, file, UNC path, place in this workbook
    std::string Display;
    std::string Address;
    std::string Location;
    std::string ToolTip;
    std::string TargetFrame;
    std::string TextMark;
    std::uint8_t AddressKind = 0;  // URL 1, file 2, UNC path 3, place in this workbook 4
};

class TXssHyperlinks : public TObject, public TCellAreas {
    QM_CLASS(TXssHyperlinks)
public:
    explicit TXssHyperlinks(TXLSClassFactory* classFactory) : ClassFactory(classFactory) {}
    std::unique_ptr<TCellArea> CreateItem() override;
    // A cleared hyperlink of the factory's class, appended.
    TXssHyperlink* Add();
    TXssHyperlink* GetItems(int32_t index) const {
        return static_cast<TXssHyperlink*>(TCellAreas::GetItems(index));
    }
    TXLSClassFactory* ClassFactory;  // borrowed
};

class TXssMergedCell : public TXssAreaItem {
    QM_CLASS(TXssMergedCell)
};

class TXssMergedCells : public TObject, public TSolidCellAreas {
    QM_CLASS(TXssMergedCells)
public:
    explicit TXssMergedCells(TXLSClassFactory* classFactory) : ClassFactory(classFactory) {}
    std::unique_ptr<TCellArea> CreateItem() override;
    // Appends the area as it is; overlap is not tested here.
    TXssMergedCell* Add(const TXLSCellAreaRec& area);
    TXssMergedCell* GetItems(int32_t index) const {
        return static_cast<TXssMergedCell*>(TSolidCellAreas::GetItems(index));
    }
    TXLSClassFactory* ClassFactory;  // borrowed
};

class TXssPane {
public:
    void Clear() { *this = TXssPane(); }
    double xSplit = 0;
    double ySplit = 0;
    TXLSCellAreaRec topLeftCell;
    std::uint8_t activePane = 3;  // bottomRight, topRight, bottomLeft, topLeft
    std::uint8_t state = 0;       // split, frozen, frozenSplit
    bool HasPane = false;         // writers write a pane only when set
};

class TXssSelection {
public:
    TXssSelection() { Clear(); }
    // Selects and activates A1.
    void Clear();
    std::uint8_t pane = 3;
    TXLSCellAreaRec activeCell;
    int32_t activeCellId = 0;
    TCellAreas sqref;
};

class TXssSelections : public TXssList<TXssSelection> {};

class TXssSheetView {
public:
    void Clear();
    bool windowProtection = false;
    bool showFormulas = false;
    bool showGridLines = true;
    bool showRowColHeaders = true;
    bool showZeros = true;
    bool rightToLeft = false;
    bool tabSelected = false;
    bool showRuler = true;
    bool showOutlineSymbols = true;
    bool defaultGridColor = true;
    bool showWhiteSpace = true;
    std::uint8_t view = 0;  // normal, pageBreakPreview, pageLayout
    TXLSCellAreaRec topLeftCell;
    int32_t colorId = 64;
    int32_t zoomScale = 100;
    int32_t zoomScaleNormal = 0;
    int32_t zoomScaleSheetLayoutView = 0;
    int32_t zoomScalePageLayoutView = 0;
    int32_t workbookViewId = 0;
    bool zoomToFit = false;  // chartsheets
    TXssPane Pane;
    TXssSelections Selections;
    TXssPivotSelections PivotSelections;
};

class TXssSheetViews : public TXssList<TXssSheetView> {};

struct TXssOutlinePr {
    bool applyStyles = false;
    bool summaryBelow = true;
    bool summaryRight = true;
    bool showOutlineSymbols = true;
};

struct TXssPageSetupPr {
    bool autoPageBreaks = true;
    bool fitToPage = false;
};

class TXssSheetPr {
public:
    TXssSheetPr() { Clear(); }
    void Clear();
    bool syncHorizontal = false;
    bool syncVertical = false;
    TXLSCellAreaRec syncRef;
    bool transitionEvaluation = false;
    bool transitionEntry = false;
    bool published = true;
    std::string codeName;
    bool filterMode = false;
    bool enableFormatConditionsCalculation = true;
    TXssColor tabColor;  // written only when its type is not xcctUnassigned
    TXssOutlinePr OutlinePr;
    TXssPageSetupPr PageSetUpPr;
};

struct TXssSheetFormatPr {
    void Clear() { *this = TXssSheetFormatPr(); }
    int32_t baseColWidth = 8;
    double defaultColWidth = 0;   // character widths
    double defaultRowHeight = 0;  // twips
    bool customHeight = false;
    bool zeroHeight = false;
    bool thickTop = false;
    bool thickBottom = false;
    int32_t outlineLevelRow = 0;
    int32_t outlineLevelCol = 0;
};

struct TXssSheetCalcPr {
    void Clear() { fullCalcOnLoad = false; }
    bool fullCalcOnLoad = false;
};

class TXssDataWorksheet : public TIndexObject {
    QM_CLASS(TXssDataWorksheet)
public:
    TXssDataWorksheet(TXLSClassFactory* classFactory, int32_t index, TXssDataSST& sharedStrings,
                      TXssDataStyleSheet& styleSheet);
    ~TXssDataWorksheet() override;

    // The used area of the cells.
    TXLSCellAreaRec GetDimension() const;
    void SetDimension(const TXLSCellAreaRec& area);
    // The name as formula text needs it: quoted (quotes inside doubled)
    // unless every character is an ASCII letter or digit.
    std::string GetQuotedName() const;
    TXssSheetView* AddDefaultSheetView();

    TXLSClassFactory* ClassFactory;   // borrowed
    TXssDataSST* SharedStrings;       // borrowed
    TXssDataStyleSheet* StyleSheet;   // borrowed
    std::unique_ptr<TXLSCellMMU> Cells;
    TXssColumns Columns;
    std::unique_ptr<TXssComments> Comments;
    std::unique_ptr<TXssHyperlinks> Hyperlinks;
    std::unique_ptr<TXssMergedCells> MergedCells;
    std::unique_ptr<TXssAutoFilter> AutoFilter;
    std::unique_ptr<TXssCustomSheetViews> CustomSheetViews;
    TXssSheetViews SheetViews;
    TXLSPivotTables PivotTables;
    TXssSheetPr SheetPr;
    TXssSheetFormatPr SheetFormatPr;
    TXssSheetCalcPr SheetCalcPr;
    TXssSheetProtection SheetProtection;
    TXssProtectedRanges ProtectedRanges;
    TXssScenarios Scenarios;
    TXssSortState SortState;
    TXssDataConsolidate DataConsolidate;
    TXssPhoneticPr PhoneticPr;
    std::unique_ptr<TXssConditionalFormattings> ConditionalFormats;
    std::unique_ptr<TXssDataValidations> DataValidations;
    TXssPrintOptions PrintOptions;
    TXssPageMargins PageMargins;
    TXssPageSetup PageSetup;
    TXssHeaderFooter HeaderFooter;
    TXssPageBreaks RowBreaks;
    TXssPageBreaks ColBreaks;
    TXssCustomProperties CustomProperties;
    TCellRefs CellWatches;
    TXssIgnoredErrors IgnoredErrors;
    TXssSmartTags SmartTags;
    TXssOleObjects OleObjects;
    TXssControls Controls;
    TXssWebPublishItems WebPublishItems;
    std::unique_ptr<TXssTables> Tables;
    std::unique_ptr<TXssDrawing> Drawing;
    // The VML drawing of the comments' shapes, as read; a save fills an empty one.
    TXgdSimpleDOM Vml;
    TXgdSimpleDOM ExtLst;
    std::string Name;
    int32_t SheetId = 0;
    std::uint8_t State = 0;  // visible, hidden, veryHidden
    std::string RelId;
    bool IsChartSheet = false;
};

class TXssDataWorksheets : public TIndexObjectList {
public:
    TXssDataWorksheets(TXLSClassFactory* classFactory, TXssDataSST& sharedStrings, TXssDataStyleSheet& styleSheet)
        : ClassFactory(classFactory), SharedStrings(&sharedStrings), StyleSheet(&styleSheet) {}

    // SheetId below 0 takes the count before the add plus one.
    TXssDataWorksheet* Add(int32_t sheetId);
    // SheetId is the count before the insert plus one.
    TXssDataWorksheet* Insert(int32_t index);
    // Position of the sheet of that name, ignoring case; -1 when none.
    int32_t Find(std::string_view name) const;
    TXssDataWorksheet* GetItems(int32_t index) const {
        return static_cast<TXssDataWorksheet*>(TIndexObjectList::GetItems(index));
    }
    TXssDataWorksheet* operator[](int32_t index) const { return GetItems(index); }
    // Frees every sheet, empties the shared strings and resets the style sheet.
    void Clear();

    TXLSClassFactory* ClassFactory;  // borrowed
    TXssDataSST* SharedStrings;      // borrowed
    TXssDataStyleSheet* StyleSheet;  // borrowed

private:
    std::unique_ptr<TXssDataWorksheet> NewSheet(int32_t index);
};

}  // namespace qm
