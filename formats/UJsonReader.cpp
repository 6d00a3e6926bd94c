#include "formats/UJsonReader.h"

#include <algorithm>
#include <charconv>

#include "formats/UJsonNodeCache.h"
#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/UMathUtil.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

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

std::string MemberPath(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "/" + name;
}

// Appends "/" and the index, as ElementPath does.
void AppendElement(std::string& path, std::int64_t index) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    path += '/';
    path.append(digits, end);
}

}  // namespace

// ---------------------------------------------------------------------------

TJsonReader::TJsonReader() {
    SetHasHeader(true);
    FArrayPaths.Add("");
}

void TJsonReader::Open() {
    LogFileInfo();
    FRecordIndex = FSubRowIndex = FRowIndex = 0;
    RowIndex = 1;
    FRecordCount = 0;
    FSubRowCount = 0;
    FRowCount = -1;
    FRowError.clear();
    ColumnNames.Clear();
    FExactColumns.clear();
    FFoldedColumns.clear();
    FRootItems.Clear();
    FArrayPaths.Clear();
    FArrayPaths.Add("");
    FRecordValues.Reset(0);
    FSubRowValues.Reset(0);
    FContainer = FRecord = FRecordOnContainer = nullptr;
    FParsed.Release();
    FSpare.Release();
    for (auto& seen : FSeenNames) seen.clear();
    FItemName.clear();
    FLastSegment.clear();
    SplitRecordOn();

    FObjectReader = TJsonNodeCache::Get(FileName);
    LocateDataItemContainer();
    FRecordCount = CountRecords();
    if (FRecordCount <= 0) {
        FRowCount = 0;
        return;
    }
    FetchColumnNames();
    FetchRootItems();
    FRecordValues.Reset(ColumnNames.Count());
    FSubRowValues.Reset(ColumnNames.Count());
    LoadRecord();
}

void TJsonReader::GotoIndex(std::int64_t rowIndex) {
    Restart();
    while (FRowIndex < rowIndex - 1 && HasNext()) Next();
}

void TJsonReader::Restart() {
    FRecordIndex = FSubRowIndex = FRowIndex = 0;
    RowIndex = 1;
    if (IsMultiObjectItem() && FObjectReader) FObjectReader->Rewind();
    NextDataItem();
}

void TJsonReader::Next() {
    if (!RecordOn.empty() && FSubRowIndex + 1 < FSubRowCount) {
        ++FSubRowIndex;
        ReadSubRowValues();
        if (FRecordValuesFollowSubRow) ReadRecordValues();
    } else {
        ++FRecordIndex;
        NextDataItem();
    }
    ++FRowIndex;
    RowIndex = FRowIndex + 1;
}

std::int64_t TJsonReader::GetRowCount() {
    if (FRowCount < 0) FRowCount = CountAllRows();
    return FRowCount;
}

std::string_view TJsonReader::ValueView(std::size_t column) const {
    if (!FRowError.empty()) throw Exception(FRowError);
    if (!RecordOn.empty() && FSubRowValues.Has(column)) return FSubRowValues.Get(column);
    return FRecordValues.Has(column) ? FRecordValues.Get(column) : std::string_view();
}

std::string TJsonReader::ColumnValueNoFileName(int column) {
    if (!FRowError.empty()) throw Exception(FRowError);
    (void)ColumnNames[static_cast<std::size_t>(column)];  // raises for a column that does not exist
    return std::string(ValueView(static_cast<std::size_t>(column)));
}

std::string_view TJsonReader::FilteredValueView(int column, std::string& scratch) {
    // The file-name column and a column that does not exist go the general way.
    if (column < 0 || static_cast<std::size_t>(column) >= ColumnNames.Count())
        return TFileReader::FilteredValueView(column, scratch);
    return ValueView(static_cast<std::size_t>(column));
}

bool TJsonReader::TryDataItem(const std::string& path) {
    DataItem = path;
    Open();
    const bool found = ColumnNames.Count() > 0;
    Close();
    return found;
}

std::string TJsonReader::FirstRootItem() {
    DataItem = "{}";
    Open();
    std::string item = FRootItems[0];
    Close();
    return item;
}

// ---------------------------------------------------------------------------
// Records

TjsnJSONValue* TJsonReader::ParseObject(std::string_view text) {
    ParseJsonObjectTextInto(FSpare, text);
    std::swap(FParsed, FSpare);
    return FParsed.Root();
}

void TJsonReader::LocateDataItemContainer() {
    FContainer = FObjectReader->FirstValue();
    if (DataItem.empty()) return;
    try {
        TStringList segments;
        UStringUtil::SplitString(DataItem, '|', segments);
        for (std::size_t i = 0; i < segments.Count(); ++i) {
            const std::string& segment = segments[i];
            FLastSegment = segment;
            FItemName = segment;
            if (segment == "{}" || segment == "[]") continue;
            std::vector<std::int64_t> indexes;
            const std::size_t caret = segment.find('^');
            if (caret != std::string::npos) {
                FItemName = segment.substr(0, caret);
                TStringList parts;
                UStringUtil::SplitString(std::string_view(segment).substr(caret + 1), '^', parts);
                for (const std::string& part : parts) indexes.push_back(UMathUtil::StrToInt64(part));
                if (i == 0 && FObjectReader->HasMany()) SkipToObject(indexes.front());
            }
            if (FItemName != "[]" && FItemName != "{}")
                FContainer = TjsnJSONValue::GetItem(FContainer, FItemName);
            for (const std::int64_t index : indexes)
                if (KindOf(FContainer) == TjsnValueKind::Array)
                    FContainer = TjsnJSONValue::GetElement(FContainer, index);
        }
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("JsonReader.LocateDataItemContainer: ") + e.what());
        throw Exception(e.what());
    }
}

void TJsonReader::SkipToObject(std::int64_t index) {
    FObjectReader->SkipTo(index);
    FContainer = ParseObject(FObjectReader->CurrentText());
}

void TJsonReader::SplitRecordOn() {
    FRecordOnParts = SplitRecordOnPath(RecordOn);
    FRecordOnPath.clear();
    // A dotted RecordOn must meet the "/" paths of the walks, or its sub-rows
    // would never reach their columns.
    for (const std::string& part : FRecordOnParts) FRecordOnPath += (FRecordOnPath.empty() ? "" : "/") + part;
}

TjsnJSONValue* TJsonReader::LocateRecordOn(TjsnJSONValue* record) const {
    if (RecordOn.empty()) return nullptr;
    TjsnJSONValue* value = record;
    for (std::size_t i = 0; i < FRecordOnParts.size(); ++i) {
        value = TjsnJSONValue::GetItem(value, FRecordOnParts[i]);
        if (i + 1 < FRecordOnParts.size() && KindOf(value) == TjsnValueKind::Array)
            value = TjsnJSONValue::GetElement(value, 0);
    }
    return value;
}

std::int64_t TJsonReader::CountRecords() const {
    if (KindOf(FContainer) == TjsnValueKind::Array)
        return KindOf(TjsnJSONValue::GetElement(FContainer, 0)) == TjsnValueKind::Object
                   ? TjsnJSONValue::ChildCount(FContainer)
                   : 1;
    return IsMultiObjectItem() ? FObjectReader->ObjectCount() : 1;
}

TjsnJSONValue* TJsonReader::RecordAt(TjsnJSONValue* container, std::int64_t index) const {
    if (KindOf(container) == TjsnValueKind::Array) {
        TjsnJSONValue* element = TjsnJSONValue::GetElement(container, index);
        if (KindOf(element) == TjsnValueKind::Object) return element;
    }
    return container;
}

std::int64_t TJsonReader::CountSubRows(TjsnJSONValue* recordOnContainer) const {
    if (KindOf(recordOnContainer) == TjsnValueKind::Array &&
        KindOf(TjsnJSONValue::GetElement(recordOnContainer, 0)) == TjsnValueKind::Object)
        return TjsnJSONValue::ChildCount(recordOnContainer);
    return 1;
}

std::int64_t TJsonReader::CountAllRows() {
    if (FRecordCount <= 0) return 0;
    if (RecordOn.empty()) return FRecordCount;
    std::int64_t total = 0;
    if (!IsManyObjects()) {
        for (std::int64_t r = 0; r < FRecordCount; ++r)
            total += CountSubRows(LocateRecordOn(RecordAt(FContainer, r)));
        return total;
    }
    // Every object is read once more, the way Next reads them, and the object
    // reader goes back to where this reader stands.
    const std::int64_t objectsRead = FObjectReader->ObjectsRead();
    FObjectReader->Rewind();
    TjsnJSONDocument document;
    for (std::int64_t r = 0; r < FRecordCount; ++r) {
        if (FObjectReader->HasMoreObjects()) {
            FObjectReader->NextObject();
            try {
                document = ParseJsonObjectText(FObjectReader->CurrentText());
            } catch (const std::exception&) {
                ++total;  // the row that reports the error
                continue;
            }
        }
        total += CountSubRows(LocateRecordOn(RecordAt(document.Root(), r)));
    }
    if (objectsRead > 0)
        FObjectReader->SkipTo(objectsRead - 1);
    else
        FObjectReader->Rewind();
    return total;
}

void TJsonReader::LoadRecord() {
    FRecord = RecordAt(FContainer, FRecordIndex);
    FRecordOnContainer = LocateRecordOn(FRecord);
    FSubRowCount = CountSubRows(FRecordOnContainer);
    FSubRowIndex = 0;
    ReadRecordValues();
    ReadSubRowValues();
}

void TJsonReader::ReadRecordValues() {
    FRecordValues.Clear();
    FRecordValuesFollowSubRow = false;
    BeginWalk(RecordWalk, {});
    WalkValues(FContainer, Sublevel, FRecordValues);
}

void TJsonReader::ReadSubRowValues() {
    FSubRowValues.Clear();
    if (!FRecordOnContainer) return;
    if (KindOf(FRecordOnContainer) != TjsnValueKind::Array) throw Exception("Invalid class typecast");
    BeginWalk(SubRowWalk, FRecordOnPath);
    WalkValues(TjsnJSONValue::GetElement(FRecordOnContainer, FSubRowIndex), Sublevel - 2, FSubRowValues);
}

void TJsonReader::NextDataItem() {
    FRecordValues.Clear();
    FSubRowValues.Clear();
    FRowError.clear();
    FSubRowIndex = 0;
    FSubRowCount = 1;
    try {
        if (IsManyObjects() && FObjectReader->HasMoreObjects()) {
            FObjectReader->NextObject();
            try {
                FContainer = ParseObject(FObjectReader->CurrentText());
            } catch (const std::exception& e) {
                const std::string text = std::string(e.what()) + "\r\nCan not parse JSON on line " +
                                         std::to_string(FObjectReader->CurrentLineNumber());
                TLog::Global().Debug("TJsonReader.NextDataItem, " + text);
                TLog::Global().Debug("Text: " + FObjectReader->CurrentText());
                throw Exception(text);
            }
        }
        if (FRecordIndex < FRecordCount) LoadRecord();
    } catch (const std::exception& e) {
        // The convert loop counts a failure of Next as a read error but still
        // writes the row; the error goes with the row's values instead, so
        // that the row is rejected and nothing stale is written.
        FRowError = e.what();
        FRecordValues.Clear();
        FSubRowValues.Clear();
        FRecord = FRecordOnContainer = nullptr;
        FSubRowCount = 1;
    }
}

// ---------------------------------------------------------------------------
// Column names

void TJsonReader::FetchColumnNames() {
    if (IsManyObjects())
        FetchNamesFromObjects();
    else
        WalkNames("", FContainer, Sublevel);
}

void TJsonReader::FetchNamesFromObjects() {
    FObjectReader->Rewind();
    for (std::int64_t k = 0; k < MaxNameObjects && FObjectReader->HasMoreObjects(); ++k) {
        FObjectReader->NextObject();
        TjsnJSONDocument document;
        try {
            document = ParseJsonObjectText(FObjectReader->CurrentText());
        } catch (const std::exception&) {
            continue;  // its own row reports it
        }
        WalkNames("", document.Root(), Sublevel);
    }
    FObjectReader->SkipTo(0);
    FContainer = ParseObject(FObjectReader->CurrentText());
}

void TJsonReader::FetchRootItems() {
    FRootItems.Clear();
    if (IsMultiObjectItem()) {
        FRootItems.Add("{}");
    } else if (KindOf(FContainer) == TjsnValueKind::Object) {
        for (std::int64_t i = 0; i < FContainer->ChildCount(); ++i) FRootItems.Add(FContainer->NameAt(i));
    } else if (KindOf(FContainer) == TjsnValueKind::Array &&
               KindOf(TjsnJSONValue::GetElement(FContainer, 0)) == TjsnValueKind::Object) {
        FRootItems.Add("{}");
    }
}

void TJsonReader::AddColumn(std::string name) {
    std::string folded = FoldCase(name);
    if (FFoldedColumns.contains(folded)) return;
    const auto column = static_cast<std::int64_t>(ColumnNames.Count());
    FFoldedColumns.emplace(std::move(folded), column);
    FExactColumns.emplace(name, column);
    ColumnNames.Add(std::move(name));
}

void TJsonReader::WalkNames(const std::string& path, TjsnJSONValue* value, std::int32_t depth) {
    switch (KindOf(value)) {
        case TjsnValueKind::Undefined: return;
        case TjsnValueKind::Array:
            if (path.empty() || path == FRecordOnPath)
                WalkNames(path, TjsnJSONValue::GetElement(value, 0), depth);
            else
                ArrayNames(path, value, depth);
            return;
        case TjsnValueKind::Object: ObjectNames(path, value, depth); return;
        default:
            // Named as the values walk stores it, so that its column has values.
            AddColumn(path.empty() ? FItemName : path);
    }
}

void TJsonReader::ObjectNames(const std::string& path, TjsnJSONValue* object, std::int32_t depth) {
    for (std::int64_t i = 0; i < object->ChildCount(); ++i) {
        std::string name = MemberPath(path, object->NameAt(i));
        TjsnJSONValue* member = object->ElementAt(i);
        if (depth >= 2 && IsContainer(member))
            WalkNames(name, member, depth - 1);
        else
            AddColumn(std::move(name));
    }
}

void TJsonReader::ArrayNames(const std::string& path, TjsnJSONValue* array, std::int32_t depth) {
    const std::int64_t count = array->ChildCount();
    if (count == 0) return;
    TjsnJSONValue* first = array->ElementAt(0);
    const bool useFirst = ArrayDataMode == UseFirstItem;
    const std::int64_t flat = std::min(count, MaxFlatItems);
    if (KindOf(first) == TjsnValueKind::Object) {
        if (FArrayPaths.IndexOf(path) < 0) FArrayPaths.Add(path);
        if (useFirst) {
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
    if (auto it = FExactColumns.find(name); it != FExactColumns.end()) return it->second;
    const auto folded = FFoldedColumns.find(FoldCase(name));
    const std::int64_t column = folded == FFoldedColumns.end() ? -1 : folded->second;
    // Names repeat from record to record: remember each spelling, up to a bound.
    if (FExactColumns.size() < 65536) FExactColumns.emplace(std::string(name), column);
    return column;
}

std::int64_t TJsonReader::SeenColumnOf(std::string_view name) {
    std::vector<TSeenName>& seen = FSeenNames[FWalk];
    const std::size_t k = FSeenIndex++;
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

void TJsonReader::BeginWalk(TWalk walk, std::string_view path) {
    FWalk = walk;
    FSeenIndex = 0;
    FPath.assign(path);
}

void TJsonReader::StoreValue(std::string_view name, TjsnJSONValue* value, TViewRow& row) {
    const std::int64_t column = SeenColumnOf(name);
    if (column < 0) return;
    const auto c = static_cast<std::size_t>(column);
    switch (KindOf(value)) {
        case TjsnValueKind::Undefined: row.Set(c, "Undefined"); return;
        case TjsnValueKind::Null: row.Set(c, "null"); return;
        case TjsnValueKind::Object:
        case TjsnValueKind::Array: row.SetOwned(c, value->ToString()); return;
        default: row.Set(c, static_cast<const TjsnJSONImmediate*>(value)->Text());
    }
}

void TJsonReader::WalkValues(TjsnJSONValue* value, std::int32_t depth, TViewRow& row) {
    switch (KindOf(value)) {
        case TjsnValueKind::Undefined: return;
        case TjsnValueKind::Array:
            if (FPath.empty()) {
                WalkValues(TjsnJSONValue::GetElement(value, FRecordIndex), depth, row);
            } else if (FPath == FRecordOnPath) {
                // The element of the current sub-row, so that columns the
                // sub-row walk does not reach still follow the sub-row.
                if (&row == &FRecordValues) FRecordValuesFollowSubRow = true;
                WalkValues(TjsnJSONValue::GetElement(value, FSubRowIndex), depth, row);
            } else {
                ArrayValues(value, depth, row);
            }
            return;
        case TjsnValueKind::Object: ObjectValues(value, depth, row); return;
        default:
            StoreValue(FPath.empty() ? std::string_view(FItemName) : std::string_view(FPath), value, row);
    }
}

void TJsonReader::ObjectValues(TjsnJSONValue* object, std::int32_t depth, TViewRow& row) {
    const std::size_t mark = FPath.size();
    for (const TjsnJSONPair& pair : static_cast<const TjsnJSONObject*>(object)->Members()) {
        TjsnJSONValue* member = pair.Value;
        const bool walk = depth >= 2 && IsContainer(member);
        // A member of the record itself is named by its own name.
        if (mark == 0 && !walk) {
            StoreValue(pair.Name(), member, row);
            continue;
        }
        if (mark > 0) FPath += '/';
        FPath += pair.Name();
        if (walk)
            WalkValues(member, depth - 1, row);
        else
            StoreValue(FPath, member, row);
        FPath.resize(mark);
    }
}

void TJsonReader::ArrayValues(TjsnJSONValue* array, std::int32_t depth, TViewRow& row) {
    if (ArrayDataMode == UseFirstItem) {
        WalkValues(array->ElementAt(0), depth - 1, row);
        return;
    }
    const std::size_t mark = FPath.size();
    const std::int64_t flat = std::min(array->ChildCount(), MaxFlatItems);
    for (std::int64_t i = 0; i < flat; ++i) {
        AppendElement(FPath, i);
        WalkValues(array->ElementAt(i), depth, row);
        FPath.resize(mark);
    }
}

}  // namespace qm
