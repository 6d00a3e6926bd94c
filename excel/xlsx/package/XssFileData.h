#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "excel/base/XLSUtils.h"
#include "excel/xlsx/package/XLSBookOPC.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"
#include "excel/xlsx/package/xgdParseContentType.h"
#include "excel/xlsx/package/xgdParseDocPropsApp.h"

namespace qm {

class TXLSSavedFileDataList;

// One part kept as bytes from reading to writing.
class TXLSSavedFileData {
public:
    TXLSSavedFileData(std::string type, std::string target, std::string contentType,
                      std::unique_ptr<TMemoryStream> bytes);
    ~TXLSSavedFileData();

    std::string Type;
    std::string Target;       // relative to its parent, as it was read
    std::string ContentType;  // its override; empty without one
    std::unique_ptr<TMemoryStream> Bytes;
    std::string Id;  // the relationship Id it had, kept where it is free
    // Kept parts below this one, written back under it.
    std::unique_ptr<TXLSSavedFileDataList> Children;
};

class TXLSSavedFileDataList {
public:
    // Takes the bytes.
    TXLSSavedFileData* Add(std::string_view type, std::string_view target, std::string_view contentType,
                           std::unique_ptr<TMemoryStream> bytes);
    TXLSSavedFileData* FindByType(std::string_view type) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Raises "List index out of bounds (<i>)".
    TXLSSavedFileData* GetItems(int32_t index) const;
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TXLSSavedFileData>> items_;
};

// The kept parts of one sheet.
class TXLSSavedFileDataSheet {
public:
    TXLSSavedFileDataList Others;
    TXLSSavedFileDataList Tables;
};

// Pivot tables and caches, held as XML trees for rewriting by the OOXML reader and writer.
class TXLSPivotCacheRecords {
public:
    TMemoryStream Bytes;
};

class TXLSPivotCacheDefinition : public TIndexObject {
    QM_CLASS(TXLSPivotCacheDefinition)
public:
    int32_t UseCount = 0;  // the pivot tables that refer to it
    TXgdSimpleDOM Definition;
    int32_t CacheId = 0;
    TXLSPivotCacheRecords Records;

    void AddReference() { ++UseCount; }
};

class TXLSPivotCacheDefinitions : public TIndexObjectList {
public:
    TXLSPivotCacheDefinition* Add();
    TXLSPivotCacheDefinition* FindByCacheId(int32_t id) const;
    TXLSPivotCacheDefinition* GetItems(int32_t index) const;
};

class TXLSPivotTable {
public:
    TXLSPivotCacheDefinition* CacheDefinition = nullptr;  // not owned
    TXgdSimpleDOM Table;
};

class TXLSPivotTables {
public:
    TXLSPivotTable* Add();
    TXLSPivotTable* GetItems(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TXLSPivotTable>> items_;
};

// What an .xlsx workbook carries besides its cells and styles, from reading to writing: the
// package, its content types, the document properties, and every part nobody interpreted.
class TXssFileData {
public:
    TXssFileData();
    ~TXssFileData();
    TXssFileData(const TXssFileData&) = delete;
    TXssFileData& operator=(const TXssFileData&) = delete;

    TXGDDocContentType& ContentTypes() { return *contentTypes_; }
    TXGDDocDocPropsApp& AppProperties() { return *appProperties_; }
    TXgdSimpleDOM& CoreProperties() { return coreProperties_; }
    TOPC_XLSX& Package() { return package_; }
    // The workbook part's content type in the package read; empty for a new workbook.
    const std::string& WorkbookContentType() const { return workbookContentType_; }
    TXLSSavedFileDataList& PackageParts() { return packageParts_; }
    TXLSSavedFileDataList& WorkbookParts() { return workbookParts_; }
    int32_t SheetCount() const { return static_cast<int32_t>(sheets_.size()); }
    // The kept parts of sheet index, nullptr when it has none.
    TXLSSavedFileDataSheet* SheetParts(int32_t index) const;

    void Clear();
    // Opens the package and reads its content types and core properties.
    void BeginRead(TStream& stream);
    // The sheets' relationship Ids in workbook order.
    void AddSheetId(std::string_view id);
    // Keeps every part nobody read. Raises `Unknown OPC sheet id "<id>"` for a part below a
    // sheet that AddSheetId did not register.
    void SaveUnreadParts(const TOPCContainer::TLeftOutEvent& leftOut = {});
    // Starts a package on stream and writes the core properties.
    void BeginWrite(TStream& stream);
    void WriteSheetParts(int32_t index, TOPCItem& sheetItem);
    // The default theme when none was kept, every kept part, then the package is closed.
    void EndWrite();

    // The fixed texts of a new workbook.
    static const std::string& DefaultCoreProperties();
    static const std::string& DefaultTheme();

private:
    void SetDefaults();
    void WriteParts(TXLSSavedFileDataList& list, TOPCItem& parent);

    std::unique_ptr<TXGDDocContentType> contentTypes_;
    std::unique_ptr<TXGDDocDocPropsApp> appProperties_;
    TXgdSimpleDOM coreProperties_;
    std::string workbookContentType_;
    TOPC_XLSX package_;
    TXLSSavedFileDataList packageParts_;
    TXLSSavedFileDataList workbookParts_;
    std::vector<std::pair<std::string, std::unique_ptr<TXLSSavedFileDataSheet>>> sheets_;
};

}  // namespace qm
