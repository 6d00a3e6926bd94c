#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "documents/json/jsnJSON.h"
#include "formats/UJsonObjectReader.h"
#include "formats/UValueRow.h"
#include "foundation/UFileReader.h"
#include "foundation/UStringList.h"

namespace qm {

// Presents a JSON file as rows: the records that DataItem designates, each
// flattened into columns down to Sublevel, and optionally split into one row
// per element of its RecordOn array. Column names join member names with "/".
class TJsonReader : public TFileReader {
    QM_CLASS(TJsonReader)
public:
    static constexpr std::string_view UseFirstItem = "Use First Item";
    static constexpr std::string_view FlatArrayItems = "Flat Array Items";
    // "Flat Array Items" takes at most this many elements of an array.
    static constexpr std::int64_t MaxFlatItems = 20;
    // Column names of a file of many objects come from its first objects only.
    static constexpr std::int64_t MaxNameObjects = 50;

    TJsonReader();

    // The file's object reader, from the holder when it has it, else made for the file (and kept
    // by the holder when one is given).
    static std::shared_ptr<TJsonObjectReader> OpenObjectReader(const std::string& fileName, TRunHolder* holder);

    void Open() override;
    // The object reader stays with the holder.
    void Close() override {}
    void GotoIndex(std::int64_t rowIndex) override;
    bool HasNext() override { return recordIndex_ < recordCount_; }
    void Next() override;
    // Exact: with RecordOn, every record's own number of sub-rows.
    std::int64_t GetRowCount() override;
    // Raises the error of a record that could not be read.
    std::string ColumnValueNoFileName(int column) override;
    // The value as a view into the parsed record, without a copy.
    std::string_view FilteredValueView(int column, std::string& scratch) override;
    // A value of a whole document lasts while the document does: the reader holds it until
    // it is opened again.
    std::string_view LastingValueView(int column, std::string& scratch, bool& lasts) override;

    // DataItem := path; true when it yields at least one column.
    bool TryDataItem(const std::string& path);
    // The first root item of the document (DataItem "{}"); raises the list's
    // index error when there is none.
    std::string FirstRootItem();
    bool IsMultiObjectItem() const { return DataItem.empty() || DataItem == "[]"; }

    // After Open: the children of the DataItem node for the page's tree, the
    // RecordOn choices (the first one empty) and the last DataItem segment.
    const TStringList& RootItems() const { return rootItems_; }
    const TStringList& ArrayPaths() const { return arrayPaths_; }
    const std::string& LastSegment() const { return lastSegment_; }
    std::int64_t RecordCount() const { return recordCount_; }

    // Segments joined by "|": "{}" or "[]" (the value so far), a member name,
    // or a member name with "^i" (and "^j") selecting array elements.
    std::string DataItem;
    std::int32_t Sublevel = 1;
    // Member names joined by "/" (or "."), below the record.
    std::string RecordOn;
    std::string ArrayDataMode{UseFirstItem};

private:
    // The column of each name a walk stored, by its place in the walk: the
    // records of a file nearly always name the same members in the same
    // order, so one compare finds the column.
    struct TSeenName {
        std::string Name;
        std::int64_t Column;
    };
    static constexpr std::size_t MaxSeenNames = 4096;
    enum TWalk : std::size_t { RecordWalk = 0, SubRowWalk = 1 };

    // Parses an object text as this reader's own value; a text that does not
    // parse leaves the value parsed before.
    TjsnJSONValue* ParseObject(std::string_view text);
    void LocateDataItemContainer();
    void SkipToObject(std::int64_t index);
    // RecordOn split at "/", or at "." when it holds no "/".
    void SplitRecordOn();
    TjsnJSONValue* LocateRecordOn(TjsnJSONValue* record) const;
    std::int64_t CountRecords() const;
    TjsnJSONValue* RecordAt(TjsnJSONValue* container, std::int64_t index) const;
    std::int64_t CountSubRows(TjsnJSONValue* recordOnContainer) const;
    std::int64_t CountAllRows();

    void FetchColumnNames();
    void FetchNamesFromObjects();
    void FetchRootItems();
    void AddColumn(std::string name);
    void WalkNames(const std::string& path, TjsnJSONValue* value, std::int32_t depth);
    void ObjectNames(const std::string& path, TjsnJSONValue* object, std::int32_t depth);
    void ArrayNames(const std::string& path, TjsnJSONValue* array, std::int32_t depth);

    // The value walks name the path they stand on in path_.
    void BeginWalk(TWalk walk, std::string_view path);
    void WalkValues(TjsnJSONValue* value, std::int32_t depth, TViewRow& row);
    void ObjectValues(TjsnJSONValue* object, std::int32_t depth, TViewRow& row);
    void ArrayValues(TjsnJSONValue* array, std::int32_t depth, TViewRow& row);
    void StoreValue(std::string_view name, TjsnJSONValue* value, TViewRow& row);
    // The column of a name (any letter case); -1 for none.
    std::int64_t ColumnOf(std::string_view name);
    // ColumnOf through the walk's seen names.
    std::int64_t SeenColumnOf(std::string_view name);
    // The current row's value of a column of the source; raises the record's error.
    std::string_view ValueView(std::size_t column) const;
    // The row that holds the column's value; null when it has none.
    const TViewRow* RowOf(std::size_t column) const;

    // The current record's maps, RecordOn container and sub-row count.
    void LoadRecord();
    void ReadRecordValues();
    void ReadSubRowValues();
    // The next record; a failure is kept for the row's values to raise.
    void NextDataItem();
    void Restart();
    bool IsManyObjects() const { return IsMultiObjectItem() && objectReader_ && objectReader_->HasMany(); }

    std::shared_ptr<TJsonObjectReader> objectReader_;
    TjsnJSONDocument parsed_;  // the value this reader parsed itself
    TjsnJSONDocument spare_;   // the one before, whose memory the next parse reuses
    TjsnJSONValue* container_ = nullptr;
    TjsnJSONValue* record_ = nullptr;
    TjsnJSONValue* recordOnContainer_ = nullptr;
    std::string itemName_;
    std::string lastSegment_;
    // RecordOn's member names, and the path they make as the walks name paths.
    std::vector<std::string> recordOnParts_;
    std::string recordOnPath_;

    std::int64_t recordCount_ = 0;
    std::int64_t subRowCount_ = 0;
    std::int64_t rowCount_ = -1;  // counted on demand
    std::int64_t recordIndex_ = 0;
    std::int64_t subRowIndex_ = 0;
    std::int64_t rowIndex_ = 0;  // from 0; RowIndex is one more
    // The record's values walk met the RecordOn array: they change with the sub-row.
    bool recordValuesFollowSubRow_ = false;
    std::string rowError_;

    TStringList rootItems_;
    TStringList arrayPaths_;
    TViewRow recordValues_;
    TViewRow subRowValues_;
    std::string path_;  // of the value walk
    // The record walk's and the sub-row walk's.
    std::array<std::vector<TSeenName>, 2> seenNames_;
    TWalk walk_ = RecordWalk;
    std::size_t seenIndex_ = 0;
    using TColumnMap = TNameMap<std::int64_t>;
    // Name as written → column; filled as names are met.
    TColumnMap exactColumns_;
    // Case-folded name → column.
    TColumnMap foldedColumns_;
};

}  // namespace qm
