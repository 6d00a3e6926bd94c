#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XssList.h"
#include "excel/model/XssUtils.h"
#include "excel/package/XLSBookOPC.h"
#include "excel/package/XLSUtils.h"
#include "excel/package/xgdPLists.h"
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

// One cell comment.
struct TXssComment {
    int32_t Col = 0;
    int32_t Row = 0;
    std::string Author;
    std::string Text;
};

class TXssComments : public TXssList<TXssComment> {
public:
    explicit TXssComments(TXssDataStyleSheet& styleSheet) : StyleSheet(&styleSheet) {}
    TXssDataStyleSheet* StyleSheet;  // borrowed
};

class TXssSortState {
public:
    void Clear() { *this = TXssSortState(); }
    TXLSCellAreaRec Ref;
    bool ColumnSort = false;
    bool CaseSensitive = false;
};

// A table of a sheet; its name is unique in the workbook.
struct TXssTable {
    std::string Name;
    std::string DisplayName;
    TXLSCellAreaRec Ref;
};

class TXssTables : public TXssList<TXssTable> {
public:
    explicit TXssTables(TXLSClassFactory* classFactory) : ClassFactory(classFactory) {}
    TXLSClassFactory* ClassFactory;  // borrowed
    // Position of the table of that name, compared ignoring case; -1 when none.
    int32_t Find(std::string_view name) const;
};

class TXssAutoFilterColumn : public TObject {
    QM_CLASS(TXssAutoFilterColumn)
public:
    int32_t ColId = 0;
    bool HiddenButton = false;
    bool ShowButton = true;
};

class TXssAutoFilter : public TObject {
    QM_CLASS(TXssAutoFilter)
public:
    // `sheet`: the worksheet the filter belongs to.
    explicit TXssAutoFilter(TObject* sheet) : Sheet(sheet) {}
    void Clear() {
        Ref = TXLSCellAreaRec();
        Columns.clear();
    }
    TObject* Sheet;  // borrowed
    TXLSCellAreaRec Ref;
    std::vector<std::unique_ptr<TXssAutoFilterColumn>> Columns;
};

// The drawing of a sheet. The model keeps the bytes of its part; the component's drawing
// document (the factory's kind 12) keeps its objects instead, by overriding the three
// operations the OOXML writer uses.
class TXssDrawing : public TObject {
    QM_CLASS(TXssDrawing)
public:
    virtual void Clear() { Bytes.Clear(); }
    // Whether the drawing has anything to write.
    virtual bool HasContent() { return Bytes.GetSize() > 0; }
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
    void Clear() { Images.clear(); }
    // Gives every image its part name before an OOXML save.
    void BeforeWrite();
    TXLSErrorManager* Errors;  // borrowed
    struct TImage {
        std::string Name;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<TImage> Images;
};

}  // namespace qm
