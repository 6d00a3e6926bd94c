#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssCommon.h"
#include "excel/model/XssList.h"
#include "excel/model/XssUtils.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"

// The format-neutral model of what a workbook holds above its sheets.
namespace qm {

class TXssFileVersion {
public:
    void Clear() { *this = TXssFileVersion(); }
    // Each setter keeps the current value when given an empty text.
    void SetAppName(std::string_view text) { SetIfAny(appName, text); }
    void SetLastEdited(std::string_view text) { SetIfAny(lastEdited, text); }
    void SetLowestEdited(std::string_view text) { SetIfAny(lowestEdited, text); }
    void SetRupBuild(std::string_view text) { SetIfAny(rupBuild, text); }
    void SetCodeName(std::string_view text) { SetIfAny(codeName, text); }

    std::string appName = "xl";
    std::string lastEdited = "4";
    std::string lowestEdited = "4";
    std::string rupBuild = "5246";
    std::string codeName;

private:
    static void SetIfAny(std::string& field, std::string_view text) {
        if (!text.empty()) field = text;
    }
};

struct TXssFileSharing {
    void Clear() { *this = TXssFileSharing(); }
    bool readOnlyRecommended = false;
    std::string userName;
    int32_t reservationPassword = 0;  // the 16-bit hash as stored
    // The hashed password of later editions, kept as text, never computed or checked.
    std::string algorithmName, hashValue, saltValue, spinCount;
};

struct TXssWorkbookPr {
    void Clear() { *this = TXssWorkbookPr(); }
    bool date1904 = false;
    std::uint8_t showObjects = 0;  // all, placeholders, none
    bool showBorderUnselectedTables = true;
    bool filterPrivacy = false;
    bool promptedSolutions = false;
    bool showInkAnnotation = true;
    bool backupFile = false;
    bool saveExternalLinkValues = true;
    std::uint8_t updateLinks = 0;  // userSet, never, always
    std::string codeName;
    bool hidePivotFieldList = false;
    bool showPivotChartFilter = false;
    bool allowRefreshQuery = false;
    bool publishItems = false;
    bool checkCompatibility = false;
    bool autoCompressPictures = true;
    bool refreshAllConnections = false;
    int32_t defaultThemeVersion = 124226;
};

struct TXssWorkbookProtection {
    void Clear() { *this = TXssWorkbookProtection(); }
    int32_t workbookPassword = 0;
    int32_t revisionsPassword = 0;
    bool lockStructure = false;
    bool lockWindows = false;
    bool lockRevision = false;
    // The hashed passwords of later editions, kept as text, never computed or checked.
    std::string revisionsAlgorithmName, revisionsHashValue, revisionsSaltValue, revisionsSpinCount;
    std::string workbookAlgorithmName, workbookHashValue, workbookSaltValue, workbookSpinCount;
};

struct TXssBookView {
    std::uint8_t visibility = 0;  // visible, hidden, veryHidden
    bool minimized = false;
    bool showHorizontalScroll = true;
    bool showVerticalScroll = true;
    bool showSheetTabs = true;
    int32_t xWindow = 0;  // twips
    int32_t yWindow = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t tabRatio = 600;
    int32_t firstSheet = 0;
    int32_t activeTab = 0;
    bool autoFilterDateGrouping = true;
};

class TXssBookViews : public TXssList<TXssBookView> {
public:
    // Empties the list; with addDefault one default view is appended and returned.
    TXssBookView* Reset(bool addDefault);
};

// One entry of the workbook's sheet list.
struct TXssSheet {
    std::string name;
    int32_t sheetId = -1;
    std::uint8_t state = 0;  // visible, hidden, veryHidden
    std::string rId;
};

class TXssSheets : public TXssList<TXssSheet> {};

class TXssFunctionGroups {
public:
    void Clear() {
        builtInGroupCount = 16;
        names_.clear();
    }
    void Add(std::string_view name) { names_.emplace_back(name); }
    int32_t Count() const { return static_cast<int32_t>(names_.size()); }
    const std::string& GetItems(int32_t index) const {
        if (static_cast<std::uint32_t>(index) >= names_.size()) throw EListError(index);
        return names_[static_cast<std::size_t>(index)];
    }
    int32_t builtInGroupCount = 16;

private:
    std::vector<std::string> names_;
};

struct TXssCalcPr {
    void Clear() { *this = TXssCalcPr(); }
    int32_t calcId = 125725;
    std::uint8_t calcMode = 1;  // manual, auto, autoNoTable
    bool fullCalcOnLoad = false;
    std::uint8_t refMode = 0;  // A1, R1C1
    bool iterate = false;
    int32_t iterateCount = 100;
    double iterateDelta = 0.001;
    bool fullPrecision = true;
    bool calcCompleted = true;
    bool calcOnSave = true;
    bool concurrentCalc = true;
    int32_t concurrentManualCount = 0;
    bool forceFullCalc = false;
};

struct TXssCustomWorkbookView {
    std::string name;
    std::string guid;
    bool autoUpdate = false;
    int32_t mergeInterval = 0;
    bool changesSavedWin = false;
    bool onlySync = false;
    bool personalView = false;
    bool includePrintSettings = true;
    bool includeHiddenRowCol = true;
    bool maximized = false;
    bool minimized = false;
    bool showHorizontalScroll = true;
    bool showVerticalScroll = true;
    bool showSheetTabs = true;
    int32_t xWindow = 0;
    int32_t yWindow = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t tabRatio = 600;
    int32_t activeSheetId = 0;
    bool showFormulaBar = true;
    bool showStatusbar = true;
    std::uint8_t showComments = 1;  // commNone, commIndicator, commIndAndComment
    std::uint8_t showObjects = 0;
};

class TXssCustomWorkbookViews : public TXssList<TXssCustomWorkbookView> {};

struct TXssSmartTagPr {
    void Clear() { *this = TXssSmartTagPr(); }
    bool embed = false;
    std::uint8_t show = 0;  // all, none, noIndicator
};

struct TXssSmartTagType {
    std::string namespaceUri;
    std::string name;
    std::string url;
};

class TXssSmartTagTypes : public TXssList<TXssSmartTagType> {};

struct TXssWebPublishing {
    void Clear() { *this = TXssWebPublishing(); }
    bool css = true;
    bool thicket = true;
    bool longFileNames = true;
    bool vml = false;
    bool allowPng = false;
    std::uint8_t targetScreenSize = 3;  // 800x600
    int32_t dpi = 96;
    int32_t codePage = 0;
};

struct TXssFileRecoveryPr {
    bool autoRecover = true;
    bool crashSave = false;
    bool dataExtractLoad = false;
    bool repairLoad = false;
};

class TXssFileRecoveryPrs : public TXssList<TXssFileRecoveryPr> {};

struct TXssWebPublishObject {
    int32_t id = 0;
    std::string divId;
    std::string sourceObject;
    std::string destinationFile;
    std::string title;
    bool autoRepublish = false;
};

class TXssWebPublishObjects : public TXssList<TXssWebPublishObject> {};

// Built-in kinds of a defined name.
enum TXssBuiltInName : std::uint8_t {
    bnConsolidateArea,
    bnExtract,
    bnDatabase,
    bnCriteria,
    bnPrintArea,
    bnPrintTitles,
    bnSheetTitle,
    bnFilterDatabase,
    bnNone
};

class TXssDefinedName : public TObject {
    QM_CLASS(TXssDefinedName)
public:
    static constexpr std::string_view BuiltInPrefix = "_xlnm.";
    // The texts of the built-in kinds, by kind.
    static const std::string_view BuiltInNames[8];

    void Clear();
    // A text naming one of the eight kinds leaves the name empty and sets
    // BuiltIn; any other text, "_xlnm." ones included, is kept whole.
    void SetName(std::string_view text);
    void SetContent(std::string_view text) { Content = text; }
    // The text the name stands for; the component's subclass gives the text
    // of the compiled tokens.
    virtual std::string GetContent() const { return Content; }
    const std::uint8_t* Ptgs() const { return PtgsData.empty() ? nullptr : PtgsData.data(); }
    int32_t PtgsSize() const { return static_cast<int32_t>(PtgsData.size()); }
    void SetPtgs(const std::uint8_t* ptgs, int32_t size) { PtgsData.assign(ptgs, ptgs + size); }

    std::string name;
    std::string comment, customMenu, description, help, statusBar;
    int32_t localSheetId = -1;  // -1: workbook-global
    bool hidden = false;
    bool function = false;
    bool vbProcedure = false;
    bool xlm = false;
    int32_t functionGroupId = 0;
    std::string shortcutKey;
    bool publishToServer = false;
    bool workbookParameter = false;
    std::uint8_t BuiltIn = bnNone;
    std::string Content;
    std::uint8_t RefKind = 0;  // 0 other formula, 1 one cell, 2 one area, 3 error
    int32_t RefSheet = 0;
    TXLSCellAreaRec RefArea{0, 0, 0, 0};
    std::vector<std::uint8_t> PtgsData;
    bool Deleted = false;
    std::uint8_t RawBuiltIn = 0;  // a BIFF built-in code without a kind here
};

class TXssDefinedNames : public TObject {
    QM_CLASS(TXssDefinedNames)
public:
    explicit TXssDefinedNames(TXLSClassFactory* classFactory) : ClassFactory(classFactory) {}

    TXssDefinedName* AddName(std::string_view name, int32_t localSheetId);
    TXssDefinedName* AddBuiltIn(std::uint8_t kind, int32_t localSheetId);
    // A name local to the sheet hides a global one of the same text; -1 when none.
    int32_t Find(std::string_view name, int32_t sheetIndex);
    int32_t FindLocal(std::string_view name, int32_t sheetIndex) const;
    TXssDefinedName* GetItems(int32_t index) const {
        if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
        return items_[static_cast<std::size_t>(index)].get();
    }
    TXssDefinedName* operator[](int32_t index) const { return GetItems(index); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Clear();
    // Marks the entry deleted: lookups skip it and the next add reuses it.
    void MarkDeleted(int32_t index);
    // Sets a new text (built-in kinds as SetName) and keeps the lookups right.
    void Rename(int32_t index, std::string_view name);
    // Call after changing an entry's name, locality or deletion directly.
    void Changed() { IndexValid = false; }

    TXLSClassFactory* ClassFactory;  // borrowed
    bool IndexValid = false;

private:
    TXssDefinedName* NewName();
    void BuildIndex();

    std::vector<std::unique_ptr<TXssDefinedName>> items_;
    // Folded global names to the first live entry holding them.
    std::unordered_map<std::string, int32_t> index_;
};

class TXssDataWorkbook : public TXssData {
public:
    explicit TXssDataWorkbook(TXLSClassFactory* classFactory);
    ~TXssDataWorkbook() override;
    // Back to a new workbook's state; OleSize is kept.
    void Clear();

    TXssFileVersion FileVersion;
    TXssFileSharing FileSharing;
    TXssWorkbookPr WorkbookPr;
    TXssWorkbookProtection WorkbookProtection;
    TXssBookViews BookViews;
    TXssSheets Sheets;
    TXssFunctionGroups FunctionGroups;
    std::unique_ptr<TXssDefinedNames> DefinedNames;
    TXssCalcPr CalcPr;
    TXLSCellAreaRec OleSize{0, 0, 0, 0};
    TXssCustomWorkbookViews CustomWorkbookViews;
    TXLSPivotCacheDefinitions PivotCaches;
    TXssSmartTagPr SmartTagPr;
    TXssSmartTagTypes SmartTagTypes;
    TXssWebPublishing WebPublishing;
    TXssFileRecoveryPrs FileRecoveryPrs;
    TXssWebPublishObjects WebPublishObjects;
    TXgdSimpleDOM ExtLst;
    std::string UserName;
    TXLSClassFactory* ClassFactory;  // borrowed
};

}  // namespace qm
