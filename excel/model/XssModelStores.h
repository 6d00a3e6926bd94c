#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unordered_map>

#include "excel/base/XLSUtils.h"
#include "excel/model/XssList.h"
#include "excel/model/XssUtils.h"
#include "excel/model/XssXFEditor.h"
#include "excel/xlsx/package/XLSBookOPC.h"
#include "excel/xlsx/package/xgdPLists.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"
#include "foundation/UObject.h"

// Stores that the model creates, clears and frees but whose inner working
// belongs to the workbook component: they hold what the file roads put in.
namespace qm {

class TXssDataStyleSheet;
class TXLSClassFactory;

// Bases of the component's move-and-copy support of validations and
// conditional formats.
class TXLSMoveCopyItem : public TObject {
    QM_CLASS(TXLSMoveCopyItem)
};

class TXLSMoveCopyList : public TObject {
    QM_CLASS(TXLSMoveCopyList)
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TXLSMoveCopyItem* GetItem(int32_t index) const {
        if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
        return items_[static_cast<std::size_t>(index)].get();
    }
    void Delete(int32_t index) {
        GetItem(index);
        items_.erase(items_.begin() + index);
    }
    virtual void Clear() { items_.clear(); }

protected:
    TXLSMoveCopyItem* AppendItem(std::unique_ptr<TXLSMoveCopyItem> item) {
        items_.push_back(std::move(item));
        return items_.back().get();
    }

private:
    std::vector<std::unique_ptr<TXLSMoveCopyItem>> items_;
};

class TXssDXF;
class TXssFont;
class TOPC_XLSX;
class TOPCItem;

// One cell comment.
class TXssComment {
public:
    // The anchor numbers of a shape that has none yet.
    static constexpr int32_t Unset = -1;

    // The cell; the anchor follows the cell while it is unset.
    void SetCol(int32_t col);
    void SetRow(int32_t row);
    // The author's position in the list, kept until SetAuthor names the author.
    void SetAuthorIndex(int32_t index) { AuthorIndex = index; }
    int32_t GetAuthorIndex() const { return AuthorIndex; }
    void SetAuthor(const std::string& author) { Author = author; }
    // Each unset anchor number from the cell: one column right of it, a row above, four
    // columns wide and four rows high.
    void DefaultAnchor();
    // Creates the VML shape when there is none and writes the cell, the anchor and the fill
    // colour into it; the rest of a shape read from a file stays as it was.
    void UpdateShape();

    int32_t Col = 0;
    int32_t Row = 0;
    std::string Author;
    int32_t AuthorIndex = -1;  // -1: no author
    std::string guid;
    std::string Text;
    TXssFontRuns FontRuns;  // fonts of the style sheet, not owned
    // The anchor: columns and rows with their offsets in pixels.
    int32_t LeftColumn = Unset, LeftOffset = Unset, TopRow = Unset, TopOffset = Unset;
    int32_t RightColumn = Unset, RightOffset = Unset, BottomRow = Unset, BottomOffset = Unset;
    std::uint32_t FillColor = 0xFFFFE1;  // as written in the shape, 0xRRGGBB
    std::unique_ptr<TXgdDOMNode> Shape;  // the VML shape, nullptr until read or updated
    int32_t ShapeId = 1025;              // the number of a new shape's id
};

class TXssComments : public TXssList<TXssComment> {
public:
    explicit TXssComments(TXssDataStyleSheet& styleSheet) : StyleSheet(&styleSheet) {}
    TXssComment* Add() {
        indexed_ = false;
        TXssComment* comment = TXssList::Add();
        comment->ShapeId = nextShapeId_++;
        return comment;
    }
    void Delete(int32_t index) {
        TXssList::Delete(index);
        indexed_ = false;
    }
    // The comment at the cell, or nullptr; the last one when several share it. Cells set
    // after the first Find following an Add are not seen.
    TXssComment* Find(int32_t col, int32_t row) const;
    void Clear() override {
        TXssList::Clear();
        Authors.clear();
        indexed_ = false;
        nextShapeId_ = 1025;
    }
    TXssDataStyleSheet* StyleSheet;  // borrowed
    std::vector<std::string> Authors;

private:
    // By cell, built on the first Find after a change: a sheet of many comments and shapes
    // must not cost a scan per shape.
    mutable std::unordered_map<std::uint64_t, int32_t> index_;
    mutable bool indexed_ = false;
    int32_t nextShapeId_ = 1025;
};

struct TXssSortCondition {
    bool descending = false;
    std::uint8_t sortBy = 0;  // value, cellColor, fontColor, icon
    TXLSCellAreaRec ref;
    std::string customList;
    int32_t dxfId = -1;
    std::uint8_t iconSet = 0;  // 3Arrows
    int32_t iconId = 0;
};

class TXssSortConditions : public TXssList<TXssSortCondition> {};

class TXssSortState {
public:
    TXssSortState() = default;
    TXssSortState(const TXssSortState&) = delete;
    TXssSortState& operator=(const TXssSortState&) = delete;
    void Clear() {
        Ref = TXLSCellAreaRec();
        ColumnSort = CaseSensitive = false;
        sortMethod = 2;
        SortConditions.Clear();
    }
    TXLSCellAreaRec Ref;
    bool ColumnSort = false;
    bool CaseSensitive = false;
    std::uint8_t sortMethod = 2;  // stroke, pinYin, none
    TXssSortConditions SortConditions;
};

struct TXssDateGroupItem {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint8_t dateTimeGrouping = 255;  // year, month, day, hour, minute, second; 255 unset
};

class TXssDateGroupItems : public TXssList<TXssDateGroupItem> {};

struct TXssCustomFilter {
    std::uint8_t operator_ = 0;  // equal
    std::string val;
};

class TXssAutoFilterColumn : public TObject {
    QM_CLASS(TXssAutoFilterColumn)
public:
    int32_t ColId = 0;
    bool HiddenButton = false;
    bool ShowButton = true;
    // filters
    bool blank = false;
    std::uint8_t calendarType = 0;  // none
    std::vector<std::string> Values;
    TXssDateGroupItems DateGroupItems;
    // top10, kept when the file had one
    bool HasTop10 = false;
    bool top = true;
    bool percent = false;
    double val = 0;
    double filterVal = 0;
    // customFilters: written when the first one has a value text
    bool HasCustomFilters = false;
    bool and_ = false;
    TXssCustomFilter CustomFilters[2];
    // dynamicFilter: written when its type is not 255
    std::uint8_t dynamicType = 255;
    double dynamicVal = 0;
    double dynamicMaxVal = 0;
    // colorFilter: written when it has a differential format
    TXssDXF* colorDxf = nullptr;  // the style sheet's, not owned
    bool cellColor = true;
    // iconFilter: written when the icon id is 0 or more
    std::uint8_t iconSet = 255;
    int32_t iconId = -1;
};

class TXssAutoFilter : public TObject {
    QM_CLASS(TXssAutoFilter)
public:
    // `sheet`: the worksheet the filter belongs to.
    explicit TXssAutoFilter(TObject* sheet) : Sheet(sheet) {}
    void Clear() {
        Ref = TXLSCellAreaRec();
        Columns.clear();
        SortState.Clear();
    }
    TXssAutoFilterColumn* AddColumn() {
        Columns.push_back(std::make_unique<TXssAutoFilterColumn>());
        return Columns.back().get();
    }
    TObject* Sheet;  // borrowed
    TXLSCellAreaRec Ref;
    std::vector<std::unique_ptr<TXssAutoFilterColumn>> Columns;
    TXssSortState SortState;
};

struct TXssTableFormula {
    bool Present = false;
    bool array = false;
    std::string Text;
};

struct TXssXmlColumnPr {
    bool Present = false;
    int32_t mapId = 0;
    std::string xpath;
    bool denormalized = false;
    std::uint8_t xmlDataType = 255;
};

struct TXssTableColumn {
    int32_t id = 0;
    std::string uniqueName;
    std::string name;
    std::uint8_t totalsRowFunction = 0;  // none
    std::string totalsRowLabel;
    int32_t queryTableFieldId = 0;
    // Differential-format ids as the file wrote them.
    std::string headerRowDxfId, dataDxfId, totalsRowDxfId;
    std::string headerRowCellStyle, dataCellStyle, totalsRowCellStyle;
    TXssTableFormula calculatedColumnFormula;
    TXssTableFormula totalsRowFormula;
    TXssXmlColumnPr xmlColumnPr;
};

class TXssTableColumns : public TXssList<TXssTableColumn> {};

struct TXssTableStyleInfo {
    bool Present = false;
    std::string name;
    bool showFirstColumn = false;
    bool showLastColumn = false;
    bool showRowStripes = false;
    bool showColumnStripes = false;
};

// A table of a sheet; its name is unique in the workbook.
class TXssTable {
public:
    TXssTable() : AutoFilter(std::make_unique<TXssAutoFilter>(nullptr)) {}
    std::string Name;
    std::string DisplayName;
    TXLSCellAreaRec Ref;
    int32_t id = 0;
    std::string comment;
    std::uint8_t tableType = 0;  // worksheet, xml, queryTable
    int32_t headerRowCount = 1;
    bool insertRow = false;
    bool insertRowShift = false;
    int32_t totalsRowCount = 0;
    bool totalsRowShown = true;
    bool published = false;
    // Differential-format ids as the file wrote them.
    std::string headerRowDxfId, dataDxfId, totalsRowDxfId, headerRowBorderDxfId, tableBorderDxfId,
        totalsRowBorderDxfId;
    std::string headerRowCellStyle, dataCellStyle, totalsRowCellStyle;
    int32_t connectionId = 0;
    std::unique_ptr<TXssAutoFilter> AutoFilter;  // its sort state is the filter's
    TXssSortState SortState;
    TXssTableColumns Columns;
    TXssTableStyleInfo TableStyleInfo;
    TXgdSimpleDOM QueryTable;  // the query-table part, kept whole
};

class TXssTables : public TXssList<TXssTable> {
public:
    explicit TXssTables(TXLSClassFactory* classFactory) : ClassFactory(classFactory) {}
    TXLSClassFactory* ClassFactory;  // borrowed
    // Position of the table of that name, compared ignoring case; -1 when none.
    int32_t Find(std::string_view name) const;
};

class TXssGraphicManager;

// The drawing of a sheet. The model keeps the bytes of its part; the component's drawing
// document (the factory's kind 12) keeps its objects instead, by overriding the operations
// the OOXML reader and writer use.
class TXssDrawing : public TObject {
    QM_CLASS(TXssDrawing)
public:
    virtual void Clear() {
        Bytes.Clear();
        RootNamespaces.Clear();
    }
    // Whether the drawing has anything to write.
    virtual bool HasContent() { return Bytes.GetSize() > 0; }
    // Reads the package's current drawing part from the stream; its images are in the
    // graphics store already.
    virtual void LoadFromStream(TStream& stream, TXssGraphicManager& graphics);
    // Writes the drawing part into stream. Images and charts are added to the package under
    // part, the drawing's own part, which is open for writing.
    virtual void SaveToStream(TStream& stream, TOPC_XLSX& package, TOPCItem& part);
    // The declarations of the part's root ('name="value" ' texts), emptied and filled by the
    // writer before each save.
    TStringXgdList RootNamespaces;
    TMemoryStream Bytes;
};

// Links to other workbooks.
class TXssDataXLinks {
public:
    struct TXLink {
        std::string Target;
        std::vector<std::string> SheetNames;
    };
    // `sheetCount`: the sheets the workbook is about to get.
    void Clear(int32_t sheetCount) {
        Links.clear();
        SheetCount = sheetCount;
    }
    std::vector<TXLink> Links;
    int32_t SheetCount = 0;
};

// Images of the drawings.
class TXssGraphicManager {
public:
    explicit TXssGraphicManager(TXLSErrorManager* errors) : Errors(errors) {}
    void Clear() {
        Images.clear();
        Package = nullptr;
    }
    // Gives every image its part name before an OOXML save.
    void BeforeWrite();
    // Keeps the image of the stream (type: the extension without its dot): a new image, or
    // one more use of the image already stored with that target. Returns its position.
    int32_t Add(TStream& stream, std::string_view type, std::string_view target, std::string_view drawingId,
                std::string_view imageId);
    TXLSErrorManager* Errors;  // borrowed
    // The package that drawings read from or write to; set by the reader and the writer.
    TOPC_XLSX* Package = nullptr;
    struct TImage {
        std::string Name;
        std::vector<std::uint8_t> Bytes;
        std::string Type;    // "png", "jpeg" ...
        std::string Target;  // as the first drawing named it
        int32_t UseCount = 0;
    };
    std::vector<TImage> Images;
};

}  // namespace qm
