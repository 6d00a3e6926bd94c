/*
 * Turns the JSON of a file into table rows, with the "/" paths of members as column names. Open
 * finds the container that DataItem names, collects the columns, then loads the first record; Next
 * steps through the sub-rows of RecordOn before it takes the next record. A names walk and a
 * values walk descend through the same data separately and must build equal paths at equal depths,
 * or values miss their columns. Row values are largely views into the parsed document, so moving
 * to another object replaces the row values and the document together.
 */
#include "formats/UJsonReader.h"

#include <algorithm>
#include <charconv>

#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

// Also asked about a null pointer: without a RecordOn, LocateRecordOn returns null and
// CountSubRows asks for its kind.
TjsnValueKind KindOf(const TjsnJSONValue* value) {
    return TjsnJSONValue::ValueKind(value);
}

bool IsContainer(const TjsnJSONValue* value) {
    const TjsnValueKind kind = KindOf(value);
    return kind == TjsnValueKind::Object || kind == TjsnValueKind::Array;
}

std::string ElementPath(const std::string& path, std::int64_t index) {
    return path + "/" + std::to_string(index);
}

// The root has an empty path, so its members get no leading slash: "a" under "" is "a", then "b"
// under "a" is "a/b". ObjectValues builds the same text in path_.
std::string MemberPath(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "/" + name;
}

// Appends "/" and the index, as ElementPath does.
void AppendElement(std::string& path, std::int64_t index) {
    // A 64-bit index takes at most 20 characters with its sign, so the conversion cannot run out
    // of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    path += '/';
    path.append(digits, end);
}

}  // namespace

// ---------------------------------------------------------------------------

TJsonReader::TJsonReader() {
    SetHasHeader(true);
    arrayPaths_.Add("");
}

// The order matters: RecordOn is split before any walk compares paths with it, columns exist
// before the value rows get their size, and the first record is loaded last. A reader can be
// opened repeatedly, so state of the former file is dropped first.
void TJsonReader::Open() {
    LogFileInfo();
    recordIndex_ = subRowIndex_ = rowIndex_ = 0;
    // RowIndex counts from 1 and rowIndex_ from 0; Restart and Next keep them one apart.
    RowIndex = 1;
    recordCount_ = 0;
    subRowCount_ = 0;
    // -1 means not counted yet. GetRowCount does the count on the first call, as it may have to
    // read the whole file.
    rowCount_ = -1;
    rowError_.clear();
    ColumnNames.Clear();
    exactColumns_.clear();
    foldedColumns_.clear();
    rootItems_.Clear();
    arrayPaths_.Clear();
    arrayPaths_.Add("");
    recordValues_.Reset(0);
    subRowValues_.Reset(0);
    // These point into the documents released next, so they are cleared with them.
    container_ = record_ = recordOnContainer_ = nullptr;
    parsed_.Release();
    spare_.Release();
    // The entries hold column numbers of the former file, which would send values to wrong columns
    // here.
    for (auto& seen : seenNames_) seen.clear();
    itemName_.clear();
    lastSegment_.clear();
    SplitRecordOn();

    objectReader_ = OpenObjectReader(FileName, Holder ? Holder.get() : TRunHolder::Current());
    LocateDataItemContainer();
    recordCount_ = CountRecords();
    // Reached with a count of 0 when the file holds no object. There are then no columns, which
    // TryDataItem takes as not found.
    if (recordCount_ <= 0) {
        rowCount_ = 0;
        return;
    }
    FetchColumnNames();
    FetchRootItems();
    recordValues_.Reset(ColumnNames.Count());
    subRowValues_.Reset(ColumnNames.Count());
    LoadRecord();
}

// With a holder, the object reader is looked up by file name and made by open when needed; without
// one, each call makes a new reader. A held reader may stand on a later object, so code here that
// needs a position sets it.
std::shared_ptr<TJsonObjectReader> TJsonReader::OpenObjectReader(const std::string& fileName, TRunHolder* holder) {
    const auto open = [&fileName] { return std::shared_ptr<TJsonObjectReader>(TJsonObjectReader::CreateForFile(fileName)); };
    return holder ? holder->Get<TJsonObjectReader>(fileName, open) : open();
}

// rowIndex counts from 1. GotoIndex(3) restarts on row 1 and calls Next twice; 1 or less stays on
// the first row. Going back costs a replay from the start, and a target past the end stops where
// HasNext says so.
void TJsonReader::GotoIndex(std::int64_t rowIndex) {
    Restart();
    while (rowIndex_ < rowIndex - 1 && HasNext()) Next();
}

void TJsonReader::Restart() {
    recordIndex_ = subRowIndex_ = rowIndex_ = 0;
    RowIndex = 1;
    // NextDataItem reads the object after the current one, so without the rewind it would go on
    // from there instead of loading the first.
    if (IsMultiObjectItem() && objectReader_) objectReader_->Rewind();
    NextDataItem();
}

// A record with 3 sub-rows gives three rows, with subRowIndex_ 0, 1 and 2; the fourth call moves
// to the next record. Within a record the document stays the same and only the values that depend
// on the sub-row are read again.
void TJsonReader::Next() {
    if (!RecordOn.empty() && subRowIndex_ + 1 < subRowCount_) {
        ++subRowIndex_;
        ReadSubRowValues();
        // Set when the record walk itself went through the RecordOn array. Its values then belong
        // to one sub-row and would be stale on the next.
        if (recordValuesFollowSubRow_) ReadRecordValues();
    } else {
        ++recordIndex_;
        NextDataItem();
    }
    ++rowIndex_;
    RowIndex = rowIndex_ + 1;
}

std::int64_t TJsonReader::GetRowCount() {
    if (rowCount_ < 0) rowCount_ = CountAllRows();
    return rowCount_;
}

// The sub-row wins where both rows hold the column; the record's value fills in for columns the
// sub-row walk did not set.
const TViewRow* TJsonReader::RowOf(std::size_t column) const {
    if (!RecordOn.empty() && subRowValues_.Has(column)) return &subRowValues_;
    return recordValues_.Has(column) ? &recordValues_ : nullptr;
}

// A failed record raises its error for every column asked for, so that the row is rejected. A
// column without a value in this row gives an empty view.
std::string_view TJsonReader::ValueView(std::size_t column) const {
    if (!rowError_.empty()) throw Exception(rowError_);
    const TViewRow* row = RowOf(column);
    return row ? row->Get(column) : std::string_view();
}

std::string TJsonReader::ColumnValueNoFileName(int column) {
    if (!rowError_.empty()) throw Exception(rowError_);
    (void)ColumnNames[static_cast<std::size_t>(column)];  // raises for a column that does not exist
    return std::string(ValueView(static_cast<std::size_t>(column)));
}

std::string_view TJsonReader::FilteredValueView(int column, std::string& scratch) {
    // The file-name column and a column that does not exist go the general way.
    if (column < 0 || static_cast<std::size_t>(column) >= ColumnNames.Count())
        return TFileReader::FilteredValueView(column, scratch);
    return ValueView(static_cast<std::size_t>(column));
}

std::string_view TJsonReader::LastingValueView(int column, std::string& scratch, bool& lasts) {
    const std::string_view value = FilteredValueView(column, scratch);
    // Objects read one by one are parsed again and again into two documents by turns; a
    // whole document is parsed once, when its cached reader is made.
    const TViewRow* row = column >= 0 && static_cast<std::size_t>(column) < ColumnNames.Count()
                              ? RowOf(static_cast<std::size_t>(column))
                              : nullptr;
    // Text made for a nested object or array is owned by the row and goes with it, so only a view
    // into a whole document counts as lasting.
    lasts = row && objectReader_ && !objectReader_->HasMany() && row->IsView(static_cast<std::size_t>(column));
    return value;
}

// Opens the file to see whether the path yields at least one column. DataItem keeps the tried path
// afterwards, and an error raised by Open goes to the caller.
bool TJsonReader::TryDataItem(const std::string& path) {
    DataItem = path;
    Open();
    const bool found = ColumnNames.Count() > 0;
    Close();
    return found;
}

std::string TJsonReader::FirstRootItem() {
    // "{}" stays on the file's first value, so rootItems_ describes the root. For {"orders":
    // [...]} in a whole-document file the result is "orders"; for an array of objects it is "{}".
    // DataItem stays changed.
    DataItem = "{}";
    Open();
    std::string item = rootItems_[0];
    Close();
    return item;
}

// ---------------------------------------------------------------------------
// Records

TjsnJSONValue* TJsonReader::ParseObject(std::string_view text) {
    // Parsing into spare_ first means that a text that fails to parse leaves parsed_, and the
    // pointers into it, as they were. After a success the former document stays in spare_ until
    // the next parse, and both keep reusing their memory.
    ParseJsonObjectTextInto(spare_, text);
    std::swap(parsed_, spare_);
    return parsed_.Root();
}

// Follows DataItem one segment at a time, "|" between segments and "^" before element indexes from
// 0. "orders^2|lines" takes member orders, its element 2, then member lines. itemName_ ends as the
// last name without indexes and names the column of a bare scalar; lastSegment_ keeps the indexes.
void TJsonReader::LocateDataItemContainer() {
    container_ = objectReader_->FirstValue();
    if (DataItem.empty()) return;
    try {
        TStringList segments;
        UStringUtil::SplitString(DataItem, '|', segments);
        for (std::size_t i = 0; i < segments.Count(); ++i) {
            const std::string& segment = segments[i];
            lastSegment_ = segment;
            itemName_ = segment;
            if (segment == "{}" || segment == "[]") continue;
            std::vector<std::int64_t> indexes;
            const std::size_t caret = segment.find('^');
            if (caret != std::string::npos) {
                itemName_ = segment.substr(0, caret);
                TStringList parts;
                UStringUtil::SplitString(std::string_view(segment).substr(caret + 1), '^', parts);
                for (const std::string& part : parts) indexes.push_back(UMathUtil::StrToInt64(part));
                // In a file of many objects the first index picks the object, which must be
                // current before names are looked up in it. For "{}^5" object 5 is parsed; the
                // loop below then ignores the 5, as the container is no array.
                if (i == 0 && objectReader_->HasMany()) SkipToObject(indexes.front());
            }
            if (itemName_ != "[]" && itemName_ != "{}")
                container_ = TjsnJSONValue::GetItem(container_, itemName_);
            for (const std::int64_t index : indexes)
                if (KindOf(container_) == TjsnValueKind::Array)
                    container_ = TjsnJSONValue::GetElement(container_, index);
        }
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("JsonReader.LocateDataItemContainer: ") + e.what());
        throw Exception(e.what());
    }
}

void TJsonReader::SkipToObject(std::int64_t index) {
    objectReader_->SkipTo(index);
    container_ = ParseObject(objectReader_->CurrentText());
}

// Parts "order" and "lines" give the path "order/lines". LocateRecordOn descends by the parts; the
// walks compare their own path with the joined one.
void TJsonReader::SplitRecordOn() {
    recordOnParts_ = SplitRecordOnPath(RecordOn);
    recordOnPath_.clear();
    // A dotted RecordOn must meet the "/" paths of the walks, or its sub-rows
    // would never reach their columns.
    for (const std::string& part : recordOnParts_) recordOnPath_ += (recordOnPath_.empty() ? "" : "/") + part;
}

TjsnJSONValue* TJsonReader::LocateRecordOn(TjsnJSONValue* record) const {
    if (RecordOn.empty()) return nullptr;
    TjsnJSONValue* value = record;
    for (std::size_t i = 0; i < recordOnParts_.size(); ++i) {
        value = TjsnJSONValue::GetItem(value, recordOnParts_[i]);
        // An array on the way is entered through its first element. The last part is left alone,
        // because its elements are the sub-rows.
        if (i + 1 < recordOnParts_.size() && KindOf(value) == TjsnValueKind::Array)
            value = TjsnJSONValue::GetElement(value, 0);
    }
    return value;
}

// An array is split into records only if its first element is an object: [{...}, {...}] gives 2,
// while [1, 2, 3] is a single record.
std::int64_t TJsonReader::CountRecords() const {
    if (KindOf(container_) == TjsnValueKind::Array)
        return KindOf(TjsnJSONValue::GetElement(container_, 0)) == TjsnValueKind::Object
                   ? TjsnJSONValue::ChildCount(container_)
                   : 1;
    return IsMultiObjectItem() ? objectReader_->ObjectCount() : 1;
}

// Falls back to the container itself, so a single object, or an array of scalars, serves as the
// record whatever the index.
TjsnJSONValue* TJsonReader::RecordAt(TjsnJSONValue* container, std::int64_t index) const {
    if (KindOf(container) == TjsnValueKind::Array) {
        TjsnJSONValue* element = TjsnJSONValue::GetElement(container, index);
        if (KindOf(element) == TjsnValueKind::Object) return element;
    }
    return container;
}

// Never 0: a record whose RecordOn is missing, empty or an array of scalars still gives one row.
std::int64_t TJsonReader::CountSubRows(TjsnJSONValue* recordOnContainer) const {
    if (KindOf(recordOnContainer) == TjsnValueKind::Array &&
        KindOf(TjsnJSONValue::GetElement(recordOnContainer, 0)) == TjsnValueKind::Object)
        return TjsnJSONValue::ChildCount(recordOnContainer);
    return 1;
}

// Must agree with the rows Next produces. Records with 2, 0 and 3 sub-rows count 2 + 1 + 3 = 6.
std::int64_t TJsonReader::CountAllRows() {
    if (recordCount_ <= 0) return 0;
    if (RecordOn.empty()) return recordCount_;
    std::int64_t total = 0;
    if (!IsManyObjects()) {
        for (std::int64_t r = 0; r < recordCount_; ++r)
            total += CountSubRows(LocateRecordOn(RecordAt(container_, r)));
        return total;
    }
    // Every object is read once more, the way Next reads them, and the object
    // reader goes back to where this reader stands.
    const std::int64_t objectsRead = objectReader_->ObjectsRead();
    objectReader_->Rewind();
    // A document of its own, so that parsed_ and the views of the current row survive the count.
    TjsnJSONDocument document;
    for (std::int64_t r = 0; r < recordCount_; ++r) {
        if (objectReader_->HasMoreObjects()) {
            objectReader_->NextObject();
            try {
                document = ParseJsonObjectText(objectReader_->CurrentText());
            } catch (const std::exception&) {
                ++total;  // the row that reports the error
                continue;
            }
        }
        total += CountSubRows(LocateRecordOn(RecordAt(document.Root(), r)));
    }
    // SkipTo takes an index from 0 and makes that object current: after 3 objects read, SkipTo(2)
    // restores the place.
    if (objectsRead > 0)
        objectReader_->SkipTo(objectsRead - 1);
    else
        objectReader_->Rewind();
    return total;
}

// Both walks pick array elements by recordIndex_ and subRowIndex_, so the indexes must be set
// before the values are read.
void TJsonReader::LoadRecord() {
    record_ = RecordAt(container_, recordIndex_);
    recordOnContainer_ = LocateRecordOn(record_);
    subRowCount_ = CountSubRows(recordOnContainer_);
    subRowIndex_ = 0;
    ReadRecordValues();
    ReadSubRowValues();
}

// Walks from container_, not record_: WalkValues picks element recordIndex_ of a root array
// itself. The flag is cleared first because the walk sets it again when it meets the RecordOn
// array.
void TJsonReader::ReadRecordValues() {
    recordValues_.Clear();
    recordValuesFollowSubRow_ = false;
    BeginWalk(RecordWalk, {});
    WalkValues(container_, Sublevel, recordValues_);
}

void TJsonReader::ReadSubRowValues() {
    subRowValues_.Clear();
    if (!recordOnContainer_) return;
    // From NextDataItem this becomes the row's error; from Open it goes to the caller.
    if (KindOf(recordOnContainer_) != TjsnValueKind::Array) throw Exception("Invalid class typecast");
    BeginWalk(SubRowWalk, recordOnPath_);
    // Starts at the RecordOn path, so names come out as "lines/qty". The depth ends sooner than in
    // the record walk; deeper columns get their values from that walk through RowOf.
    WalkValues(TjsnJSONValue::GetElement(recordOnContainer_, subRowIndex_), Sublevel - 2, subRowValues_);
}

// Keeps failures in rowError_ rather than throwing them, and clears the old values first so that
// nothing of the former row shows through.
void TJsonReader::NextDataItem() {
    recordValues_.Clear();
    subRowValues_.Clear();
    rowError_.clear();
    subRowIndex_ = 0;
    subRowCount_ = 1;
    try {
        if (IsManyObjects() && objectReader_->HasMoreObjects()) {
            objectReader_->NextObject();
            try {
                container_ = ParseObject(objectReader_->CurrentText());
            } catch (const std::exception& e) {
                const std::string text = std::string(e.what()) + "\r\nCan not parse JSON on line " +
                                         std::to_string(objectReader_->CurrentLineNumber());
                TLog::Global().Debug("TJsonReader.NextDataItem, " + text);
                TLog::Global().Debug("Text: " + objectReader_->CurrentText());
                throw Exception(text);
            }
        }
        // Past the last record the rows simply stay empty.
        if (recordIndex_ < recordCount_) LoadRecord();
    } catch (const std::exception& e) {
        // The convert loop counts a failure of Next as a read error but still
        // writes the row; the error goes with the row's values instead, so
        // that the row is rejected and nothing stale is written.
        rowError_ = e.what();
        // The failure may have come halfway through a walk, leaving some columns filled.
        recordValues_.Clear();
        subRowValues_.Clear();
        record_ = recordOnContainer_ = nullptr;
        // One row stands for the failed record: the next call of Next leaves it, as CountAllRows
        // counts it.
        subRowCount_ = 1;
    }
}

// ---------------------------------------------------------------------------
// Column names

void TJsonReader::FetchColumnNames() {
    if (IsManyObjects())
        FetchNamesFromObjects();
    else
        WalkNames("", container_, Sublevel);
}

// Merges the names of the first MaxNameObjects objects. A member first seen in a later object gets
// no column, and StoreValue drops its values.
void TJsonReader::FetchNamesFromObjects() {
    objectReader_->Rewind();
    for (std::int64_t k = 0; k < MaxNameObjects && objectReader_->HasMoreObjects(); ++k) {
        objectReader_->NextObject();
        TjsnJSONDocument document;
        try {
            document = ParseJsonObjectText(objectReader_->CurrentText());
        } catch (const std::exception&) {
            continue;  // its own row reports it
        }
        WalkNames("", document.Root(), Sublevel);
    }
    // The sampling moved the object reader on; Open loads the first record next and needs
    // container_ to be the first object.
    objectReader_->SkipTo(0);
    container_ = ParseObject(objectReader_->CurrentText());
}

void TJsonReader::FetchRootItems() {
    rootItems_.Clear();
    if (IsMultiObjectItem()) {
        rootItems_.Add("{}");
    } else if (KindOf(container_) == TjsnValueKind::Object) {
        for (std::int64_t i = 0; i < container_->ChildCount(); ++i) rootItems_.Add(container_->NameAt(i));
    } else if (KindOf(container_) == TjsnValueKind::Array &&
               KindOf(TjsnJSONValue::GetElement(container_, 0)) == TjsnValueKind::Object) {
        rootItems_.Add("{}");
    }
}

// Names differing only in case share one column, and the first spelling is shown: "Id" followed by
// "ID" leaves just "Id". Column order is the order of first meeting.
void TJsonReader::AddColumn(std::string name) {
    std::string folded = FoldCase(name);
    if (foldedColumns_.contains(folded)) return;
    const auto column = static_cast<std::int64_t>(ColumnNames.Count());
    foldedColumns_.emplace(std::move(folded), column);
    exactColumns_.emplace(name, column);
    ColumnNames.Add(std::move(name));
}

// For a root array or the RecordOn array, the first element alone supplies names, under the
// array's own path and without using up depth. WalkValues treats these two arrays alike, with the
// current record or sub-row in place of the first element.
void TJsonReader::WalkNames(const std::string& path, TjsnJSONValue* value, std::int32_t depth) {
    switch (KindOf(value)) {
        case TjsnValueKind::Undefined: return;
        case TjsnValueKind::Array:
            if (path.empty() || path == recordOnPath_)
                WalkNames(path, TjsnJSONValue::GetElement(value, 0), depth);
            else
                ArrayNames(path, value, depth);
            return;
        case TjsnValueKind::Object: ObjectNames(path, value, depth); return;
        default:
            // Named as the values walk stores it, so that its column has values.
            AddColumn(path.empty() ? itemName_ : path);
    }
}

void TJsonReader::ObjectNames(const std::string& path, TjsnJSONValue* object, std::int32_t depth) {
    for (std::int64_t i = 0; i < object->ChildCount(); ++i) {
        std::string name = MemberPath(path, object->NameAt(i));
        TjsnJSONValue* member = object->ElementAt(i);
        // Below depth 2 a nested object or array becomes one column holding its JSON text. {"a":
        // {"b": 1}} gives column "a" at Sublevel 1 and "a/b" at Sublevel 2.
        if (depth >= 2 && IsContainer(member))
            WalkNames(name, member, depth - 1);
        else
            AddColumn(std::move(name));
    }
}

// With UseFirstItem, [5, 6] under "tags" gives the column "tags"; otherwise it gives "tags/0" and
// "tags/1". The first element's kind decides for the whole array, and an empty array adds nothing.
void TJsonReader::ArrayNames(const std::string& path, TjsnJSONValue* array, std::int32_t depth) {
    const std::int64_t count = array->ChildCount();
    if (count == 0) return;
    TjsnJSONValue* first = array->ElementAt(0);
    const bool useFirst = ArrayDataMode == UseFirstItem;
    const std::int64_t flat = std::min(count, MaxFlatItems);
    if (KindOf(first) == TjsnValueKind::Object) {
        if (arrayPaths_.IndexOf(path) < 0) arrayPaths_.Add(path);
        if (useFirst) {
            // Taking the first item uses up a level, while numbered elements keep the depth.
            // ArrayValues must do the same.
            WalkNames(path, first, depth - 1);
        } else {
            for (std::int64_t i = 0; i < flat; ++i)
                WalkNames(ElementPath(path, i), array->ElementAt(i), depth);
        }
    } else if (useFirst) {
        AddColumn(path);
    } else {
        // Capped like the values, which take no more elements.
        for (std::int64_t i = 0; i < flat; ++i) AddColumn(ElementPath(path, i));
    }
}

// ---------------------------------------------------------------------------
// Values

std::int64_t TJsonReader::ColumnOf(std::string_view name) {
    // The exact spelling is tried before the costlier case folding. Unknown names are remembered
    // too, as -1, so they are folded once while there is room.
    if (auto it = exactColumns_.find(name); it != exactColumns_.end()) return it->second;
    const auto folded = foldedColumns_.find(FoldCase(name));
    const std::int64_t column = folded == foldedColumns_.end() ? -1 : folded->second;
    // Names repeat from record to record: remember each spelling, up to a bound.
    if (exactColumns_.size() < 65536) exactColumns_.emplace(std::string(name), column);
    return column;
}

// Records tend to repeat their names in the same order, so the k-th name of a walk is first
// compared with the k-th name of the last such walk. If "id", "name" is followed by a record with
// only "name", entry 0 differs, is looked up and replaced. Each kind of walk has its own list, as
// their sequences differ.
std::int64_t TJsonReader::SeenColumnOf(std::string_view name) {
    std::vector<TSeenName>& seen = seenNames_[walk_];
    const std::size_t k = seenIndex_++;
    if (k < seen.size()) {
        TSeenName& entry = seen[k];
        if (entry.Name != name) {
            entry.Column = ColumnOf(name);
            entry.Name.assign(name);
        }
        return entry.Column;
    }
    const std::int64_t column = ColumnOf(name);
    if (k == seen.size() && k < MaxSeenNames) seen.push_back(TSeenName{std::string(name), column});
    return column;
}

// Must precede every walk: it puts the position for SeenColumnOf back to 0 and drops any path left
// by a walk that threw.
void TJsonReader::BeginWalk(TWalk walk, std::string_view path) {
    walk_ = walk;
    seenIndex_ = 0;
    path_.assign(path);
}

void TJsonReader::StoreValue(std::string_view name, TjsnJSONValue* value, TViewRow& row) {
    const std::int64_t column = SeenColumnOf(name);
    if (column < 0) return;
    const auto c = static_cast<std::size_t>(column);
    switch (KindOf(value)) {
        case TjsnValueKind::Undefined: row.Set(c, "Undefined"); return;
        case TjsnValueKind::Null: row.Set(c, "null"); return;
        case TjsnValueKind::Object:
        // ToString makes a temporary text, so the row has to own it; plain values are kept as
        // views into the document.
        case TjsnValueKind::Array: row.SetOwned(c, value->ToString()); return;
        // The cast relies on every kind not handled above being an immediate value.
        default: row.Set(c, static_cast<const TjsnJSONImmediate*>(value)->Text());
    }
}

void TJsonReader::WalkValues(TjsnJSONValue* value, std::int32_t depth, TViewRow& row) {
    switch (KindOf(value)) {
        case TjsnValueKind::Undefined: return;
        case TjsnValueKind::Array:
            if (path_.empty()) {
                WalkValues(TjsnJSONValue::GetElement(value, recordIndex_), depth, row);
            } else if (path_ == recordOnPath_) {
                // The element of the current sub-row, so that columns the
                // sub-row walk does not reach still follow the sub-row.
                if (&row == &recordValues_) recordValuesFollowSubRow_ = true;
                WalkValues(TjsnJSONValue::GetElement(value, subRowIndex_), depth, row);
            } else {
                ArrayValues(value, depth, row);
            }
            return;
        case TjsnValueKind::Object: ObjectValues(value, depth, row); return;
        default:
            StoreValue(path_.empty() ? std::string_view(itemName_) : std::string_view(path_), value, row);
    }
}

// path_ is one buffer shared by the whole recursion, which spares a new string per member. Each
// member is appended and cut off again at mark: "a" grows to "a/b" and returns to "a" before the
// next member.
void TJsonReader::ObjectValues(TjsnJSONValue* object, std::int32_t depth, TViewRow& row) {
    const std::size_t mark = path_.size();
    for (const TjsnJSONPair& pair : static_cast<const TjsnJSONObject*>(object)->Members()) {
        TjsnJSONValue* member = pair.Value;
        const bool walk = depth >= 2 && IsContainer(member);
        // A member of the record itself is named by its own name.
        if (mark == 0 && !walk) {
            StoreValue(pair.Name(), member, row);
            continue;
        }
        if (mark > 0) path_ += '/';
        path_ += pair.Name();
        if (walk)
            WalkValues(member, depth - 1, row);
        else
            StoreValue(path_, member, row);
        path_.resize(mark);
    }
}

void TJsonReader::ArrayValues(TjsnJSONValue* array, std::int32_t depth, TViewRow& row) {
    if (ArrayDataMode == UseFirstItem) {
        WalkValues(array->ElementAt(0), depth - 1, row);
        return;
    }
    const std::size_t mark = path_.size();
    // The same cap as in ArrayNames, so elements beyond it have neither column nor value.
    const std::int64_t flat = std::min(array->ChildCount(), MaxFlatItems);
    for (std::int64_t i = 0; i < flat; ++i) {
        AppendElement(path_, i);
        WalkValues(array->ElementAt(i), depth, row);
        path_.resize(mark);
    }
}

}  // namespace qm
