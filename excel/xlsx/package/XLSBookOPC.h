#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "excel/base/XLSClasses.h"
#include "excel/xlsx/package/XLSBookZIP.h"

namespace qm {

// An Open Packaging Conventions package (ECMA-376 Part 2) as a tree of parts connected by
// relationships, with the package's content types, over a ZIP archive.

class TOPCContainer;
class TOPCItem;
using TOPCItemList = std::vector<TOPCItem*>;

// One part, or one external target, as a node of the relationship tree.
class TOPCItem {
public:
    static constexpr const char* RootType = "__ROOT__";

    TOPCItem(TOPCContainer* container, TOPCItem* parent);
    TOPCItem(const TOPCItem&) = delete;
    TOPCItem& operator=(const TOPCItem&) = delete;

    TOPCContainer* Container;
    TOPCItem* Parent;
    int32_t Index;       // position in the parent's children; -1 for the root
    int32_t OpenMode = 0;  // 0 closed, 1 open for reading, 2 open for writing
    std::string Path;      // folder part of the target
    std::string FileName;  // file part of the target; the whole target of an external item
    std::string Type;      // relationship type
    int32_t Internal = 1;  // 0 for an external target
    bool Used = false;
    std::unique_ptr<TMemoryStream> Bytes;  // kept when unread parts are collected
    std::string ContentType;               // likewise

    std::string GetId() const;
    std::string GetTarget() const;
    // The part name inside the package, without a leading '/': the targets up the tree joined,
    // "." and ".." segments resolved.
    std::string GetFullName() const;
    std::string GetPath() const;
    std::string GetRelsName() const;
    // An internal part whose name stays inside the package: not above its root, and without a
    // drive, a server share, a NUL or a '\'. Any other internal part counts as missing.
    bool IsInside() const;
    void SetTarget(std::string_view target);
    // "rId" and the first free number from the child count + 1 on.
    std::string NextId() const;

    // The child whose target is target, or a new one open for writing (under id when that is
    // given and free).
    TOPCItem* AddChild(std::string_view type, std::string_view target, std::string_view id = {});
    // Always a new external child.
    TOPCItem* AddExternalChild(std::string_view type, std::string_view target);
    // A child read from a relationships part, under its own Id.
    TOPCItem* AddRead(std::string_view id, std::string_view type, std::string_view target, bool internal);

    int32_t Count() const { return static_cast<int32_t>(children_.size()); }
    // Raises "List index out of bounds (<i>)".
    TOPCItem* GetItems(int32_t index) const;
    // Ids compare without regard to case, types and targets exactly.
    TOPCItem* FindChildById(std::string_view id) const;
    TOPCItem* FindChildByTarget(std::string_view target) const;
    bool FindChildrenOfType(std::string_view type, TOPCItemList& list, bool clear) const;
    // nullptr when there is none; raises "OPC: only one item of type <type> excpected" for two.
    TOPCItem* FindSingleChildOfType(std::string_view type) const;
    std::string GetChildTarget(std::string_view id) const;
    void MarkUsed() { Used = true; }
    void MarkUsedTree();
    void SetClosed() { OpenMode = 0; }
    // Frees the kept bytes and all children.
    void Clear();

private:
    TOPCItem* Append(std::string id, std::unique_ptr<TOPCItem> child);

    std::vector<std::pair<std::string, std::unique_ptr<TOPCItem>>> children_;
    std::unordered_map<std::string, int32_t> ids_;  // lower-case Id -> first child with it
};

class TOPC_ContentType {
public:
    explicit TOPC_ContentType(std::string contentType) : ContentType(std::move(contentType)) {}
    virtual ~TOPC_ContentType() = default;
    std::string ContentType;
};

class TOPC_ContentTypeDefault : public TOPC_ContentType {
public:
    TOPC_ContentTypeDefault(std::string extension, std::string contentType)
        : TOPC_ContentType(std::move(contentType)), Extension(std::move(extension)) {}
    std::string Extension;
};

class TOPC_ContentTypeOverride : public TOPC_ContentType {
public:
    TOPC_ContentTypeOverride(std::string partName, std::string contentType)
        : TOPC_ContentType(std::move(contentType)), PartName(std::move(partName)) {}
    std::string PartName;
};

// The entries of [Content_Types].xml in the order they were added.
class TOPC_ContentTypes {
public:
    // Selects the default set of a workbook package.
    bool WorkbookDefaults = false;

    // Appended only when no default for the extension exists.
    void AddDefault(std::string_view extension, std::string_view contentType);
    // A '/' is put in front of a part name without one; appended only when the part has none.
    void AddOverride(std::string_view partName, std::string_view contentType);
    int32_t FindDefault(std::string_view extension) const;
    int32_t FindOverride(std::string_view partName) const;
    void AddDefaults();
    void Reset() { AddDefaults(); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TOPC_ContentType* GetItems(int32_t index) const;

private:
    std::vector<std::unique_ptr<TOPC_ContentType>> items_;
};

class TOPCContainer {
public:
    // Parts held whole in memory (relationships, content types, parts kept as bytes) are
    // refused above this size.
    static constexpr int64_t MaxPartInMemory = 256LL << 20;
    // Relationship descent stops at this depth, and after this many relationships parts.
    static constexpr int MaxDepth = 100;
    static constexpr int MaxRelationshipParts = 100000;

    TOPCContainer();
    virtual ~TOPCContainer();
    TOPCContainer(const TOPCContainer&) = delete;
    TOPCContainer& operator=(const TOPCContainer&) = delete;

    // Every part opened for reading is marked used.
    bool MarkUsedFlag = false;
    // Written as xmlns on every relationships part.
    std::string RelationshipsNamespace;
    TOPC_ContentTypes ContentTypes;

    TOPCItem& Root() { return *root_; }
    int32_t State() const { return state_; }
    // Frees the tree and resets the content types.
    virtual void Reset();

    // Raises "OPC is allready open", the archive's errors, and those of the XML parts.
    virtual void OpenRead(TStream& stream);
    virtual void OpenWrite(TStream& stream);
    // Writing: [Content_Types].xml, the relationships parts, the archive directory.
    virtual void Close();
    // Gives up a package being written (a failed save): its stream is not touched again.
    void Abandon();

    // With an id that the parent does not use yet, the new relationship keeps it.
    TOPCItem* AddItem(TOPCItem& parent, std::string_view type, std::string_view target,
                      std::string_view contentType = {}, std::string_view id = {});
    TOPCItem* AddExternalItem(TOPCItem& parent, std::string_view type, std::string_view target);
    // Raises `OPC Item is not of excpected type "<type>"` for a child of another type.
    TOPCItem* FindItem(TOPCItem& parent, std::string_view type, std::string_view id);
    TOPCItem* FindSingleItem(TOPCItem& parent, std::string_view type);
    // Raises "Can not find file <name> in ZIP" for a part the package lacks or that leaves it.
    std::unique_ptr<TStream> OpenItemStream(TOPCItem& item);
    // Raise "OPC Item is not opened for writing." unless the item was added for writing.
    TStream* CreateItemStream(TOPCItem& item);
    void CloseItemStream(TOPCItem& item, TStream* stream);
    void WriteItem(TOPCItem& item, TStream& stream);
    // Raises "Close on not open OPC Item.".
    void CloseItem(TOPCItem& item);
    std::unique_ptr<TStream> OpenContentTypesStream();
    // The package has (reading) or has been given (writing) a member of this name.
    bool HasPart(std::string_view name) { return zip_ && zip_->IndexOf(name) >= 0; }
    // Every part nobody read, with its bytes and content type. A part that does not read whole
    // (a damaged or lying member) keeps no bytes and is told to leftOut with the reason.
    using TLeftOutEvent = std::function<void(const std::string& part, const std::string& reason)>;
    void CollectUnreadItems(TOPCItemList& list, const TLeftOutEvent& leftOut = {});
    // The content type a part of the package read has: its override, else the package's own
    // default for its extension; empty without either.
    std::string ReadContentType(const std::string& fullName) const;

protected:
    TXLSZipArchiveIntf& Zip() { return *zip_; }

private:
    // The part's member, refused above MaxPartInMemory; nullptr when the package lacks it.
    std::unique_ptr<TStream> OpenWholePart(std::string_view name);
    void ReadRelationships(TOPCItem& item, int depth, std::vector<std::string>& path, int& parts);
    void WriteRelationships(TOPCItem& item);
    void WriteContentTypes();
    void CheckInside(const TOPCItem& item);

    int32_t state_ = 0;
    std::unique_ptr<TXLSZipArchiveIntf> zip_;
    std::unique_ptr<TOPCItem> root_;
    // The defaults of the package read, as it gives them: extension (lower case), content type.
    std::vector<std::pair<std::string, std::string>> readDefaults_;
};

}  // namespace qm

namespace qm {

// Where each part of a SpreadsheetML package lives: its name pattern, relationship type,
// content type and the part it hangs under.
class TOPC_XLSX : public TOPCContainer {
public:
    // Relationship types: R (office document), P (package) and X (2011 Office extensions).
    static const std::string R_officeDocument, R_worksheet, R_chartsheet, R_sharedStrings, R_styles, R_theme,
        R_connections, R_externalLink, R_externalLinkPath, R_drawing, R_vmlDrawing, R_comments, R_table,
        R_queryTable, R_pivotTable, R_pivotCacheDefinition, R_pivotCacheRecords, R_printerSettings, R_image,
        R_chart, R_hyperlink, R_extendedProperties, P_coreProperties, X_chartColorStyle, X_chartStyle;
    static const std::string PackageRelationshipsNamespace;

    TOPC_XLSX();

    // Raises "Can not find workbook in OPC" and "More than one workbook in OPC".
    void OpenRead(TStream& stream) override;
    // Printer settings are numbered from 1 again; the other counters keep counting.
    void OpenWrite(TStream& stream) override;
    void Close() override;
    void Reset() override;

    TOPCItem* Workbook() const { return workbook_; }
    TOPCItem* CurrentSheet() const { return sheet_; }
    TOPCItem* CurrentDrawing() const { return drawing_; }
    TOPCItem* CurrentTable() const { return table_; }
    int32_t ChartCount() const { return charts_; }

    // Adding parts (writing). Raises "OPC workbook is open" for a second workbook and
    // "OPC Workbook is not open." for shared strings, styles and connections without one.
    // With a content type, that one instead of the plain workbook's (a macro-enabled workbook).
    TOPCItem* AddWorkbook(std::string_view contentType = {});
    TOPCItem* AddWorksheet(int32_t n);
    TOPCItem* AddChartsheet(int32_t n);
    TOPCItem* AddSharedStrings();
    TOPCItem* AddStyles();
    TOPCItem* AddConnections();
    TOPCItem* AddTheme(TStream& stream, int32_t n);
    TOPCItem* AddExternalLink(int32_t n);
    TOPCItem* AddExternalLinkPath(TOPCItem& item, std::string_view target);
    TOPCItem* AddPivotCacheDefinition(TOPCItem* item, int32_t n);
    TOPCItem* AddPivotCacheRecords(TOPCItem& item, int32_t n);
    TOPCItem* AddPivotTable();
    TOPCItem* AddDrawing(TOPCItem& item, int32_t n);
    TOPCItem* AddVmlDrawing(TOPCItem& item, int32_t n);
    TOPCItem* AddComments(TOPCItem& item, int32_t n);
    TOPCItem* AddTable(TOPCItem& item);
    TOPCItem* AddQueryTable(TOPCItem& item);
    // Writes the part and returns its relationship Id.
    std::string AddPrinterSettings(TOPCItem& item, TStream& stream);
    TOPCItem* AddHyperlink(TOPCItem& item, std::string_view target);
    TOPCItem* AddChart();
    TOPCItem* AddChartColors(TOPCItem& item);
    TOPCItem* AddChartStyle(TOPCItem& item);
    TOPCItem* AddImage(int32_t n, std::string_view extension);
    TOPCItem* AddAppProperties(TStream& stream);
    TOPCItem* AddCoreProperties(TStream& stream);

    // Opening parts (reading): a read stream the caller frees, nullptr for an absent part where
    // that is allowed.
    std::unique_ptr<TStream> OpenWorkbook();
    std::unique_ptr<TStream> OpenWorksheet(std::string_view id);
    std::unique_ptr<TStream> OpenChartsheet(std::string_view id);
    std::unique_ptr<TStream> OpenSharedStrings();
    std::unique_ptr<TStream> OpenStyles();
    std::unique_ptr<TStream> OpenConnections();
    std::unique_ptr<TStream> OpenCoreProperties();
    std::unique_ptr<TStream> OpenExternalLink(std::string_view id);
    std::unique_ptr<TStream> OpenPivotCacheDefinition(std::string_view id);
    std::unique_ptr<TStream> OpenPivotCacheRecords(std::string_view defId, std::string_view id);
    std::unique_ptr<TStream> OpenPivotTable(std::string_view id);
    std::unique_ptr<TStream> OpenSheetComments(std::string_view id);
    std::unique_ptr<TStream> OpenDrawing(std::string_view id);
    std::unique_ptr<TStream> OpenVmlDrawing(std::string_view id);
    std::unique_ptr<TStream> OpenPrinterSettings(std::string_view id);
    std::unique_ptr<TStream> OpenTable(std::string_view id);
    std::unique_ptr<TStream> OpenQueryTable();
    std::unique_ptr<TStream> OpenImage(std::string_view id, std::string& target);
    std::unique_ptr<TStream> OpenChart(std::string_view id);
    TOPCItem* FindChart(std::string_view id);
    std::unique_ptr<TStream> OpenChartColors(TOPCItem& item, std::string_view id);
    std::unique_ptr<TStream> OpenChartStyle(TOPCItem& item, std::string_view id);

    void CloseSheet();
    void CloseDrawing();
    void CloseTable();
    bool IsChartsheet(std::string_view id);
    // Raises "Can not find worksheet in OPC" for a sheet the workbook lacks.
    std::string GetSheetRelTarget(std::string_view sheetId, std::string_view id);
    // Append to the list (which is not cleared); true when it is not empty.
    bool GetDrawingImageIds(std::vector<std::string>& list);
    bool GetSheetPivotTableIds(std::vector<std::string>& list);
    // Raises "OPC Workbook is not open." without a workbook item.
    void CheckWorkbook() const;

private:
    TOPCItem* AddWithStream(TOPCItem& parent, const std::string& type, const std::string& target,
                            std::string_view contentType, TStream& stream);
    // The part's stream; the item is closed again unless keepOpen.
    std::unique_ptr<TStream> OpenFound(TOPCItem* item, bool keepOpen = false);
    std::unique_ptr<TStream> OpenById(TOPCItem* parent, const std::string& type, std::string_view id,
                                      const std::string& missing);
    std::unique_ptr<TStream> OpenSingle(TOPCItem* parent, const std::string& type);
    void AppendIds(TOPCItem* parent, const std::string& type, std::vector<std::string>& list);
    // The parents that parts hang under, raising when they are not there.
    TOPCItem& WorkbookItem() const;
    TOPCItem& SheetItem() const;
    TOPCItem& DrawingItem() const;

    TOPCItemList search_;
    TOPCItem* workbook_ = nullptr;
    TOPCItem* sheet_ = nullptr;
    TOPCItem* drawing_ = nullptr;
    TOPCItem* table_ = nullptr;
    int32_t printerSettings_ = 0;
    int32_t charts_ = 0;
    int32_t tables_ = 0;
    int32_t queryTables_ = 0;
    int32_t pivotTables_ = 0;
};

}  // namespace qm
