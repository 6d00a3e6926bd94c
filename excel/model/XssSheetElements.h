/*
 * Holds the settings and lists that a worksheet carries besides its cells, mostly as plain public
 * fields with their defaults as initialisers. Small groups reset themselves by assigning a fresh
 * value, while types that own streams, lists or nested objects clear member by member. Lists
 * either derive from TXssList or, for validations and conditional formats, from TXLSMoveCopyList,
 * whose items come from the class factory. Factories, differential formats and the sheet are
 * borrowed pointers and have to outlive the objects that refer to them. Where 0 is a real
 * enumeration value, a number outside the list, such as 255 or 4, stands for unset.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/base/XLSUtils.h"
#include "excel/model/XLSCellAreas.h"
#include "excel/model/XssList.h"
#include "excel/model/XssModelStores.h"
#include "excel/model/XssUtils.h"

// The worksheet's elements beyond cells, columns and views: page setup and
// printing, protection, what-if data, custom views, annotations, data
// validation, conditional formatting and pivot selections. Settings carry
// the SpreadsheetML attribute names and defaults; enumerations are the
// value's position in the schema's list.
namespace qm {

class TXLSClassFactory;
class TXssDXF;
// A declaration is enough here because the custom view holds the pane and the selection by
// pointer.
class TXssPane;
class TXssSelection;

// ---- page and print ----

class TXssPageSetup {
public:
    TXssPageSetup() = default;
    TXssPageSetup(const TXssPageSetup&) = delete;
    // With assignment deleted, Clear can't assign a fresh object as the smaller structs do. It
    // resets each field by name, so a new field needs its own line there.
    TXssPageSetup& operator=(const TXssPageSetup&) = delete;
    void Clear();
    // Takes the stream: its bytes from its position to its end become the printer
    // settings; raises the stream's errors (a damaged member).
    void SetPrinterSettings(std::unique_ptr<TStream> stream);

    int32_t paperSize = 0;  // 0: the manager's default paper size applies
    int32_t scale = 100;
    int32_t firstPageNumber = 1;
    int32_t fitToWidth = 1;
    int32_t fitToHeight = 1;
    // The number is the position in the list beside it, counted from 0: 1 means overThenDown.
    std::uint8_t pageOrder = 0;    // downThenOver, overThenDown
    std::uint8_t orientation = 0;  // default, portrait, landscape
    bool usePrinterDefaults = true;
    bool blackAndWhite = false;
    bool draft = false;
    std::uint8_t cellComments = 0;  // none, asDisplayed, atEnd
    // In SpreadsheetML this flag decides whether firstPageNumber is used or numbering is
    // automatic.
    bool useFirstPageNumber = false;
    std::uint8_t errors = 0;  // displayed, blank, dash, NA
    int32_t horizontalDpi = 600;
    int32_t verticalDpi = 600;
    int32_t copies = 1;
    // Owned, and null while there are no printer settings; Clear returns it to null.
    std::unique_ptr<TMemoryStream> PrinterSettings;
};

struct TXssPageMargins {
    // Assigning a fresh value takes the defaults from the initialisers below, so a field added
    // later is reset without further work.
    void Clear() { *this = TXssPageMargins(); }
    // Margins are in inches, as in SpreadsheetML.
    double left = 0.7;
    double right = 0.7;
    double top = 0.75;
    double bottom = 0.75;
    double header = 0.3;
    double footer = 0.3;
};

struct TXssHeaderFooter {
    void Clear() { *this = TXssHeaderFooter(); }
    // In SpreadsheetML the even texts apply only with this flag set, and the first-page texts only
    // with differentFirst; otherwise the odd texts serve those pages too.
    bool differentOddEven = false;
    bool differentFirst = false;
    bool scaleWithDoc = true;
    bool alignWithMargins = true;
    std::string oddHeader, oddFooter, evenHeader, evenFooter, firstHeader, firstFooter;
};

struct TXssPrintOptions {
    void Clear() { *this = TXssPrintOptions(); }
    bool horizontalCentered = false;
    bool verticalCentered = false;
    bool headings = false;
    bool gridLines = false;
    bool gridLinesSet = true;
};

struct TXssBreak {
    int32_t id = 0;
    int32_t min = 0;
    int32_t max = 0;
    bool man = false;
    bool pt = false;
};

class TXssPageBreaks : public TXssList<TXssBreak> {};

// ---- protection ----

struct TXssSheetProtection {
    void Clear() { *this = TXssSheetProtection(); }
    std::uint16_t password = 0;  // the 16-bit hash
    // The switch for the whole group: in SpreadsheetML the flags below take effect only while the
    // sheet is protected.
    bool sheet = false;
    bool objects = false;
    bool scenarios = false;
    // In SpreadsheetML true means the action is locked, not allowed. The defaults therefore forbid
    // formatting, inserting, deleting and sorting on a protected sheet, while selecting cells,
    // false by default, stays possible.
    bool formatCells = true;
    bool formatColumns = true;
    bool formatRows = true;
    bool insertColumns = true;
    bool insertRows = true;
    bool insertHyperlinks = true;
    bool deleteColumns = true;
    bool deleteRows = true;
    bool selectLockedCells = false;
    bool sort = true;
    bool autoFilter = true;
    bool pivotTables = true;
    bool selectUnlockedCells = false;
    // The hashed password of later editions, kept as text, never computed or checked.
    std::string algorithmName, hashValue, saltValue, spinCount;
};

struct TXssProtectedRange {
    int32_t password = 0;
    TCellAreas sqref;
    std::string name;
    std::string securityDescriptor;
    std::string algorithmName, hashValue, saltValue, spinCount;  // as on the sheet protection
};

class TXssProtectedRanges : public TXssList<TXssProtectedRange> {};

// ---- what-if analysis and consolidation ----

struct TXssInputCell {
    // Row comes before Col here, while XssUtils::RefStrToColRow takes the column first; AddRef
    // passes them by name, so the order of the fields does not matter to it.
    int32_t Row = 0;
    int32_t Col = 0;
    bool deleted = false;
    bool undone = false;
    std::string val;
    int32_t numFmtId = 0;
};

class Tx12InputCells : public TXssList<TXssInputCell> {
public:
    // A cell at the A1 position of the text.
    TXssInputCell* AddRef(std::string_view text);
};

struct TXssScenario {
    std::string name;
    bool locked = false;
    bool hidden = false;
    std::string user;
    std::string comment;
    Tx12InputCells InputCells;
};

class TXssScenarios : public TXssList<TXssScenario> {
public:
    // Frees the scenarios; sqref stays.
    void Clear() override {
        TXssList::Clear();
        // In SpreadsheetML current and show are positions in this list, so they go back to 0
        // together with the scenarios they pointed at.
        current = 0;
        show = 0;
    }
    int32_t current = 0;
    int32_t show = 0;
    TCellAreas sqref;
};

struct TXssDataRef {
    TXLSCellAreaRec ref;
    std::string name;
    std::string sheet;
    std::string rId;
};

class TXssDataRefs : public TXssList<TXssDataRef> {};

class TXssDataConsolidate {
public:
    void Clear() {
        // The defaults are repeated from the initialisers below; 8 has to stay the same in both
        // places.
        function = 8;
        leftLabels = topLabels = link = false;
        DataRefs.Clear();
    }
    std::uint8_t function = 8;  // sum
    bool leftLabels = false;
    bool topLabels = false;
    bool link = false;
    TXssDataRefs DataRefs;
};

struct TXssPhoneticPr {
    void Clear() { *this = TXssPhoneticPr(); }
    int32_t fontId = 0;  // the element is written only when not 0
    std::uint8_t type = 1;       // fullwidthKatakana
    std::uint8_t alignment = 1;  // left
};

// ---- custom sheet views ----

class TXssCustomSheetView {
public:
    // The factory is used at once to create the filter, so it must not be null.
    explicit TXssCustomSheetView(TXLSClassFactory* classFactory);
    // Declared without a body because Pane and Selection point to types that are incomplete here;
    // a destructor generated in the header would not compile wherever it had to delete them.
    ~TXssCustomSheetView();
    // Resets the pane, the selection and the filter in place instead of replacing them, so
    // pointers to them stay valid.
    void Clear();

    std::string guid;
    int32_t scale = 100;
    int32_t colorId = 64;
    bool showPageBreaks = false;
    bool showFormulas = false;
    bool showGridLines = true;
    bool showRowCol = true;
    bool outlineSymbols = true;
    bool zeroValues = true;
    bool fitToPage = false;
    bool printArea = false;
    bool filter = false;
    bool showAutoFilter = false;
    bool hiddenRows = false;
    bool hiddenColumns = false;
    std::uint8_t state = 0;
    bool filterUnique = false;
    std::uint8_t view = 0;
    bool showRuler = true;
    TXLSCellAreaRec topLeftCell;
    // Created by the constructor. Clear uses Pane, Selection and AutoFilter without a null check,
    // so none of them may be released or moved away while the view is in use.
    std::unique_ptr<TXssPane> Pane;
    std::unique_ptr<TXssSelection> Selection;
    TXssPageBreaks RowBreaks;
    TXssPageBreaks ColBreaks;
    TXssPageMargins PageMargins;
    TXssPrintOptions PrintOptions;
    // Can't be copied, which makes the whole view uncopyable as well, as do the owned pointers.
    TXssPageSetup PageSetup;
    TXssHeaderFooter HeaderFooter;
    std::unique_ptr<TXssAutoFilter> AutoFilter;
};

class TXssCustomSheetViews : public TXssList<TXssCustomSheetView> {
public:
    explicit TXssCustomSheetViews(TXLSClassFactory* classFactory) : ClassFactory(classFactory) {}
    // Hides the Add of the base list because a view has no default constructor and needs the
    // factory. The list owns the new view and returns a borrowed pointer.
    TXssCustomSheetView* Add() { return Append(std::make_unique<TXssCustomSheetView>(ClassFactory)); }
    TXLSClassFactory* ClassFactory;  // borrowed
};

// ---- cell-level annotations ----

struct TXssIgnoredError {
    // The cells the flags apply to. In SpreadsheetML each flag that is true silences one kind of
    // error check there.
    TCellAreas sqref;
    bool evalError = false;
    bool twoDigitTextYear = false;
    bool numberStoredAsText = false;
    bool formula = false;
    bool formulaRange = false;
    bool unlockedFormula = false;
    bool emptyCellReference = false;
    bool listDataValidation = false;
    bool calculatedColumn = false;
};

class TXssIgnoredErrors : public TXssList<TXssIgnoredError> {};

struct TXssCellSmartTagPr {
    std::string key;
    std::string val;
};

// Smart tags nest as lists: TXssSmartTags holds one TXssCellSmartTags for a cell, that holds the
// cell's tags, and each tag is itself a list of key and value pairs.
class TXssCellSmartTag : public TXssList<TXssCellSmartTagPr> {
public:
    void Clear() override {
        // The base call removes the pairs; the tag's own fields have to be reset here, or a
        // cleared tag would keep its old type and flags.
        TXssList::Clear();
        type = 0;
        deleted = xmlBased = false;
    }
    int32_t type = 0;
    bool deleted = false;
    bool xmlBased = false;
};

class TXssCellSmartTags : public TXssList<TXssCellSmartTag> {
public:
    void Clear() override {
        TXssList::Clear();
        r.Clear();
    }
    // The cell that the tags in this list belong to; Clear resets it with them.
    TCellRef r;
};

class TXssSmartTags : public TXssList<TXssCellSmartTags> {};

struct TXssWebPublishItem {
    int32_t id = 0;
    std::string divId;
    std::uint8_t sourceType = 0;  // sheet
    TCellRef sourceRef;
    std::string sourceObject;
    std::string destinationFile;
    std::string title;
    bool autoRepublish = false;
};

class TXssWebPublishItems : public TXssList<TXssWebPublishItem> {};

struct TXssControl {
    int32_t shapeId = 0;
    std::string rId;
    std::string name;
};

class TXssControls : public TXssList<TXssControl> {};

struct TXssOleObject {
    std::string progId;
    std::uint8_t dvAspect = 0;  // DVASPECT_CONTENT
    std::string link;
    std::uint8_t oleUpdate = 0;  // OLEUPDATE_ALWAYS
    bool autoLoad = false;
    int32_t shapeId = 0;
    std::string rId;
};

class TXssOleObjects : public TXssList<TXssOleObject> {};

struct TXssCustomProperty {
    std::string name;
    std::string rId;
};

class TXssCustomProperties : public TXssList<TXssCustomProperty> {};

// ---- data validation ----

class TXssDataValidation : public TXLSMoveCopyItem {
    QM_CLASS(TXssDataValidation)
public:
    std::uint8_t type = 0;        // none
    std::uint8_t errorStyle = 0;  // stop
    std::uint8_t imeMode = 0;     // noControl
    std::uint8_t operator_ = 0;   // between
    bool allowBlank = false;
    // In SpreadsheetML the meaning is reversed: true hides the drop-down arrow of a list
    // validation.
    bool showDropDown = false;
    bool showInputMessage = false;
    bool showErrorMessage = false;
    std::string errorTitle;
    std::string error;
    std::string promptTitle;
    std::string prompt;
    TCellAreas sqref;
    // Both formulas are kept as text. In SpreadsheetML the second one matters only to operators
    // with two bounds, such as between.
    std::string formula1;
    std::string formula2;
};

class TXssDataValidations : public TXLSMoveCopyList {
    QM_CLASS(TXssDataValidations)
public:
    explicit TXssDataValidations(TXLSClassFactory* classFactory) : ClassFactory(classFactory) {}
    // A new item of the factory's class (kind 7).
    virtual TXssDataValidation* Add();
    // GetItem raises EListError for an index out of range. The cast is unchecked, so a derived
    // list that appends items itself must append only TXssDataValidation objects.
    TXssDataValidation* GetItems(int32_t index) const {
        return static_cast<TXssDataValidation*>(GetItem(index));
    }
    void Clear() override {
        // The base call frees the items; the prompt switch and the window position belong to this
        // list and are reset beside it.
        TXLSMoveCopyList::Clear();
        disablePrompts = false;
        xWindow = yWindow = 0;
    }
    TXLSClassFactory* ClassFactory;  // borrowed
    bool disablePrompts = false;
    int32_t xWindow = 0;
    int32_t yWindow = 0;
};

// ---- conditional formatting ----

// A compiled token buffer; empty = none.
using TXssPtgs = std::vector<std::uint8_t>;

struct TXssCfvo {
    std::uint8_t type = 0;  // num
    std::string val;
    // In SpreadsheetML true includes the threshold itself (greater than or equal), false leaves it
    // out (greater than).
    bool gte = true;
    TXssPtgs Ptgs;
};

class TXssCfvos : public TXssList<TXssCfvo> {};

class TXssColors {
public:
    void Add(const TXssColor& color) { items_.push_back(color); }
    // Returns a copy, so changing the result leaves the stored colour as it was.
    TXssColor GetItems(int32_t index) const {
        // The cast turns a negative index into a very large number, -1 into 4294967295, so one
        // comparison rejects both ends of the range.
        if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
        return items_[static_cast<std::size_t>(index)];
    }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<TXssColor> items_;
};

struct TXssColorScale {
    void Clear() {
        Cfvos.Clear();
        Colors.Clear();
    }
    // In SpreadsheetML thresholds and colours pair up by position, the first colour with the first
    // threshold. The two lists are filled separately and nothing here compares their counts.
    TXssCfvos Cfvos;
    TXssColors Colors;
};

class TXssDataBar {
public:
    // Clear is called because the initialisers alone don't mark the colour as unassigned; without
    // it a new bar and a cleared bar could differ.
    TXssDataBar() { Clear(); }
    void Clear();
    // In SpreadsheetML both lengths are percentages of the cell width, so the shortest bar takes
    // 10 and the longest 90 percent.
    int32_t minLength = 10;
    int32_t maxLength = 90;
    bool showValue = true;
    TXssColor color;
    TXssCfvo Min;
    TXssCfvo Max;
};

class TXssIconSet {
public:
    void Clear() {
        // Has to match the initialiser below, so that a cleared icon set equals a new one.
        iconSet = 3;
        showValue = percent = true;
        reverse = false;
        Cfvos.Clear();
    }
    std::uint8_t iconSet = 3;  // 3TrafficLights1
    bool showValue = true;
    bool percent = true;
    bool reverse = false;
    TXssCfvos Cfvos;
};

class TXssCfRule {
public:
    // Needed because 0 is a real value for type, operator_ and timePeriod: it is the first entry
    // of the schema's list.
    static constexpr std::uint8_t Unset = 255;

    // "Index out of range" outside 0..2.
    const std::string& GetFormulas(int32_t index) const;
    // Sets the text and drops the slot's compiled tokens.
    void SerFormulas(int32_t index, std::string_view value);
    // Gives the slot's buffer itself, so the caller fills it in place. Set the text first:
    // SerFormulas on the same slot empties the buffer. An index outside 0..2 throws.
    TXssPtgs& Ptgs(int32_t index);
    // The size in bytes; 0 means the slot has no compiled tokens.
    int32_t PtgsSz(int32_t index) const;

    std::uint8_t type = Unset;
    TXssDXF* dxf = nullptr;  // the style sheet's; not owned
    int32_t priority = 0;
    bool stopIfTrue = false;
    bool aboveAverage = true;
    bool percent = false;
    bool bottom = false;
    std::uint8_t operator_ = Unset;
    std::string text;
    std::uint8_t timePeriod = Unset;
    int32_t rank = 0;
    int32_t stdDev = 0;
    bool equalAverage = false;
    // The colour scale, the data bar and the icon set are present in every rule whatever its type,
    // so their presence says nothing about the kind of rule.
    TXssColorScale ColorScale;
    TXssDataBar DataBar;
    TXssIconSet IconSet;

private:
    static void CheckSlot(int32_t index);
    // Text and tokens share the index: ptgs_[1] belongs to formulas_[1]. CheckSlot has the bounds
    // 0 and 2 written out, so changing the array sizes means changing it too.
    std::string formulas_[3];
    TXssPtgs ptgs_[3];
};

class TXssCfRules : public TXssList<TXssCfRule> {};

class TXssConditionalFormatting : public TXLSMoveCopyItem {
    QM_CLASS(TXssConditionalFormatting)
public:
    // The cells that the rules below apply to, shared by all rules of this item.
    TCellAreas sqref;
    TXssCfRules CfRules;
};

class TXssConditionalFormattings : public TXLSMoveCopyList {
    QM_CLASS(TXssConditionalFormattings)
public:
    explicit TXssConditionalFormattings(TXLSClassFactory* classFactory) : ClassFactory(classFactory) {}
    virtual TXssConditionalFormatting* Add();
    // Follows the same rule as the validations: the index is checked by GetItem, the item's type
    // is not, so CreateItem overrides must return a TXssConditionalFormatting or a class derived
    // from it.
    TXssConditionalFormatting* GetItems(int32_t index) const {
        return static_cast<TXssConditionalFormatting*>(GetItem(index));
    }
    TXLSClassFactory* ClassFactory;  // borrowed
    // Borrowed. The constructor doesn't set it, so it is null until the owner assigns it.
    TObject* Sheet = nullptr;        // the owning worksheet

protected:
    // The workbook component's item class; the factory's kind 8 here.
    virtual std::unique_ptr<TXssConditionalFormatting> CreateItem();
};

// ---- pivot selections ----

class TXssPivotAreaReference {
public:
    int32_t field = 0;
    // True by default, unlike the flags after it.
    bool selected = true;
    bool byPosition = false, relative = false, defaultSubtotal = false, sumSubtotal = false,
         countASubtotal = false, avgSubtotal = false, maxSubtotal = false, minSubtotal = false,
         productSubtotal = false, countSubtotal = false, stdDevSubtotal = false, stdDevPSubtotal = false,
         varSubtotal = false, varPSubtotal = false;
    TIntegerList Items;  // its count is the element's count
};

class TXssPivotAreaReferences : public TXssList<TXssPivotAreaReference> {};

class TXssPivotArea {
public:
    // Puts every field back to the initial value given below and empties References; a field added
    // here needs a line there as well.
    void Clear();
    int32_t field = 0;
    std::uint8_t type = 1;  // normal
    bool dataOnly = true;
    bool labelOnly = false;
    bool grandRow = false;
    bool grandCol = false;
    bool cacheIndex = false;
    bool outline = true;
    TXLSCellAreaRec offset;
    bool collapsedLevelsAreSubtotals = false;
    // The four axes of the schema take 0 to 3, so 4 is the first number that can't be one of them.
    std::uint8_t axis = 4;  // unset
    int32_t fieldPosition = 0;
    TXssPivotAreaReferences References;
};

class TXssPivotSelection {
public:
    std::uint8_t pane = 3;  // topLeft
    bool showHeader = false;
    bool label = false;
    bool data = false;
    bool extendable = false;
    int32_t count = 0;
    std::uint8_t axis = 4;  // unset
    int32_t dimension = 0, start = 0, min = 0, max = 0, activeRow = 0, activeCol = 0, previousRow = 0,
            previousCol = 0, click = 0;
    std::string rId;
    // Held by value, so it exists for each selection, with the defaults of TXssPivotArea until it
    // is filled.
    TXssPivotArea PivotArea;
};

class TXssPivotSelections : public TXssList<TXssPivotSelection> {};

}  // namespace qm
