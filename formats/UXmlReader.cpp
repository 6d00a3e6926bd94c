#include "formats/UXmlReader.h"

#include <algorithm>

#include "formats/UXmlDocCache.h"
#include "formats/UXmlUtil.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/Exception.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

constexpr std::string_view kLocateDataItem = "XmlReader.LocateDataItemContainer: ";
constexpr std::string_view kLocateRecordOn = "JsonReader.LocateRecordOnContainer: ";

std::int32_t IndexAt(const std::vector<std::int32_t>& indexes, std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= indexes.size())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return indexes[static_cast<std::size_t>(index)];
}

// Appends a name as GetNameText gives it.
void AppendName(std::string& out, std::string_view raw) {
    if (XmlIsAscii(raw.data(), raw.size()) || UUtf8::IsValid(raw))
        out += raw;
    else
        out += UCharsetUtil::Utf16ToUtf8(UCharsetUtil::Utf8ToUtf16(raw, true));
}

// The name of a node's sub-node as GetNameText gives it, without building the sub-node.
std::string SubNodeNameText(const TXmlNode& node, std::int32_t index) {
    std::string name;
    AppendName(name, node.SubNodeName(index));
    return name;
}

bool IsContainerType(TXmlElementType type) {
    switch (type) {
        case TXmlElementType::Element:
        case TXmlElementType::Declaration:
        case TXmlElementType::DocType:
        case TXmlElementType::DtdElement:
        case TXmlElementType::DtdAttList:
        case TXmlElementType::DtdEntity:
        case TXmlElementType::DtdNotation: return true;
        default: return false;
    }
}

// The indexes of the attributes and of the child elements of a node, in order.
void SplitSubNodes(const TXmlNode& node, std::vector<std::int32_t>& attributes, std::vector<std::int32_t>& children) {
    attributes.clear();
    children.clear();
    const std::int32_t direct = node.DirectNodeCount();
    const std::int32_t count = node.SubNodeCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const TXmlElementType type = node.SubNodeType(i);
        if (type == TXmlElementType::Attribute)
            attributes.push_back(i);
        else if (i >= direct && IsContainerType(type))
            children.push_back(i);
    }
}

// A leaf has no child element; its attributes and text do not count.
bool IsLeafNode(const TXmlNode& node) {
    const std::int32_t count = node.SubNodeCount();
    for (std::int32_t i = std::max(node.DirectNodeCount(), 0); i < count; ++i)
        if (IsContainerType(node.SubNodeType(i))) return false;
    return true;
}

// Calls visit with the index of the first child of each group of like-named
// children: a group is as long as the node has sub-nodes (attributes
// included) of its first child's name, so like-named children are expected
// to stand together.
template <class TVisit>
void ForEachGroupStart(const TXmlNode& node, const std::vector<std::int32_t>& children, TVisit&& visit) {
    std::unordered_map<std::string, std::int64_t> counts;
    for (std::int32_t i = 0; i < node.SubNodeCount(); ++i) ++counts[FoldCase(node.SubNodeName(i))];
    for (std::size_t start = 0; start < children.size();) {
        const std::int32_t child = children[start];
        visit(child);
        start += static_cast<std::size_t>(std::max<std::int64_t>(counts[FoldCase(node.SubNodeName(child))], 1));
    }
}

}  // namespace

// ---------------------------------------------------------------------------

TXmlReader::TXmlReader() {
    SetHasHeader(true);
}

TXmlReader::~TXmlReader() = default;

std::string TXmlReader::GetPositionText() {
    return " Row " + std::to_string(RowIndex + 1);
}

void TXmlReader::Open() {
    LogFileInfo();
    RowIndex = 0;
    FRepeatedPaths.Clear();
    FChildNames.Clear();
    FCandidateMode = false;
    FPastEnd = false;
    FRowError.clear();
    SplitRecordOn();
    LoadDocument();
    LocateDataItemContainer();
    FRecordTotal = std::max<std::int64_t>(static_cast<std::int64_t>(FRecordIndexes.size()), 1);
    FRecordsFetched = 0;
    LocateRecordOnContainer(RecordNode(0));
    FSubRowTotal = std::max<std::int64_t>(static_cast<std::int64_t>(FSubRowIndexes.size()), 1);
    FRowTotal = CountRows();
    FetchColumnNames();
    FetchRecordValues();
    // Found again: the records read since may have taken the place of the first one's nodes.
    LocateRecordOnContainer(RecordNode(0));
    FSubRowsFetched = 0;
    FetchSubRowValues();
}

void TXmlReader::GotoIndex(std::int64_t rowIndex) {
    FRecordValues.Clear();
    FSubRowValues.Clear();
    RowIndex = 0;
    FRecordsFetched = FSubRowsFetched = FSubRowTotal = 0;
    FPastEnd = false;
    FRowError.clear();
    while (RowIndex < rowIndex && HasNext()) Next();
}

void TXmlReader::Next() {
    ++RowIndex;
    if (!RecordOn.empty() && FSubRowsFetched < FSubRowTotal) {
        if (FSubRowsFetched < static_cast<std::int64_t>(FSubRowIndexes.size()))
            FetchSubRowValues();
        else
            FSubRowValues.Clear();
    } else if (FRecordsFetched < FRecordTotal) {
        NextRecord();
    } else {
        FRecordValues.Clear();
        FRowError.clear();
        FPastEnd = true;
    }
}

void TXmlReader::NextRecord() {
    FRecordValues.Clear();
    FSubRowValues.Clear();
    FRowError.clear();
    try {
        FetchRecordValues();
        if (RecordOn.empty()) return;
        FSubRowIndexes.clear();
        FSubRowsFetched = 0;
        FSubRowTotal = 1;
        LocateRecordOnContainer(RecordNode(FRecordsFetched - 1));
        FSubRowTotal = std::max<std::int64_t>(static_cast<std::int64_t>(FSubRowIndexes.size()), 1);
        FetchSubRowValues();
    } catch (const std::exception& e) {
        // The record loop writes a row even when Next fails: the error goes
        // with the row's values instead, so that nothing of the record before
        // is written, and the record ends with this one row, as counted.
        FRowError = e.what();
        FRecordValues.Clear();
        FSubRowValues.Clear();
        FSubRowsFetched = FSubRowTotal;
    }
}

std::string TXmlReader::ColumnValueNoFileName(int column) {
    if (!FRowError.empty()) throw Exception(FRowError);
    (void)ColumnNames[static_cast<std::size_t>(column)];  // raises for a column that does not exist
    const auto c = static_cast<std::size_t>(column);
    if (!RecordOn.empty() && FSubRowValues.Has(c)) return FSubRowValues.Get(c);
    // A sub-row's column never shows another sub-row's value.
    if (FSubRowColumns[c]) return {};
    return FRecordValues.Has(c) ? FRecordValues.Get(c) : std::string();
}

void TXmlReader::ReadRootName() {
    FRootName = UXmlUtil::GetRootElementName(FileName);
}

void TXmlReader::CollectRecordCandidates() {
    FCandidateMode = true;
    LoadDocument();
    LocateDataItemContainer();
    FChildNames.Clear();
    std::vector<std::int32_t> attributes, children;
    SplitSubNodes(*FContainer, attributes, children);
    if (children.empty()) return;
    if (children.size() < static_cast<std::size_t>(GroupedChildren)) {
        const std::string last = SubNodeNameText(*FContainer, children.back());
        std::string previous;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i > 0 && previous == last) break;
            previous = SubNodeNameText(*FContainer, children[i]);
            if (!FChildNames.Contains(previous)) FChildNames.Add(previous);
        }
    } else {
        ForEachGroupStart(*FContainer, children,
                          [this](std::int32_t child) { FChildNames.Add(SubNodeNameText(*FContainer, child)); });
    }
}

bool TXmlReader::TryDataItem(const std::string& path) {
    DataItem = path;
    Open();
    const bool found = ColumnNames.Count() > 0;
    Close();
    return found;
}

// ---------------------------------------------------------------------------
// Records

void TXmlReader::LoadDocument() {
    FContainer = FSubRowParent = nullptr;
    FRecordIndexes.clear();
    FSubRowIndexes.clear();
    FDocument = TXmlDocCache::Get(FileName);
    if (!FDocument->FirstRootElement())
        throw Exception("File \"" + FileName + "\" maybe not a valid XML file.");
}

void TXmlReader::LocateDataItemContainer() {
    TLog::Global().Debug(std::string(kLocateDataItem) + DataItem);
    try {
        FRecordIndexes.clear();
        FContainer = FDocument->FirstRootElement();
        FRecordName.clear();
        if (DataItem.empty()) {
            FValueNodeText = "<>";
        } else if (DataItem.find('|') != std::string::npos) {
            TStringList parts;
            UStringUtil::SplitString(DataItem, '|', parts);
            // The first part stands for the root; outside candidate mode the last names the records.
            const std::size_t end = FCandidateMode ? parts.Count() : parts.Count() - 1;
            for (std::size_t i = 1; i < end; ++i) {
                FContainer->CollectChildIndexesByName(UStringUtil::Between(parts[i], "<", ">"), FRecordIndexes);
                FContainer = FContainer->GetNodes(IndexAt(FRecordIndexes, 0));
            }
            if (!FCandidateMode) {
                const std::string& last = parts[parts.Count() - 1];
                FValueNodeText = last;
                const bool bracketed =
                    last.find('<') != std::string::npos && last.find('>') != std::string::npos;
                FRecordName = bracketed ? UStringUtil::Between(last, "<", ">") : last;
            }
        } else {
            FValueNodeText = DataItem;
        }
        FContainer->CollectChildIndexesByName(FRecordName, FRecordIndexes);
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string(kLocateDataItem) + e.what());
        throw Exception(e.what());
    }
}

TXmlNode* TXmlReader::RecordNode(std::int64_t number) const {
    return FRecordIndexes.empty() ? FContainer : FContainer->GetNodes(IndexAt(FRecordIndexes, number));
}

TXmlNode* TXmlReader::CollectSubRows(TXmlNode* record, std::vector<std::int32_t>& subRows) const {
    TXmlNode* cursor = record;
    for (std::size_t i = 0; i < FRecordOnParts.size(); ++i) {
        cursor->CollectChildIndexesByName(FRecordOnParts[i], subRows);
        if (i + 1 < FRecordOnParts.size()) cursor = cursor->GetNodes(IndexAt(subRows, 0));
    }
    return cursor;
}

void TXmlReader::LocateRecordOnContainer(TXmlNode* record) {
    FSubRowParent = nullptr;
    FSubRowIndexes.clear();
    if (RecordOn.empty()) return;
    try {
        FSubRowParent = CollectSubRows(record, FSubRowIndexes);
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string(kLocateRecordOn) + e.what());
        throw Exception(e.what());
    }
}

void TXmlReader::SplitRecordOn() {
    FRecordOnParts = SplitRecordOnPath(RecordOn);
}

std::int64_t TXmlReader::CountRows() const {
    if (RecordOn.empty()) return FRecordTotal;
    // Every record with all its sub-rows; one that has none, or whose path
    // fails, is one row (the one that reports it).
    std::int64_t total = FSubRowTotal;
    std::vector<std::int32_t> subRows;
    for (std::size_t r = 1; r < FRecordIndexes.size(); ++r) {
        subRows.clear();
        try {
            CollectSubRows(RecordNode(static_cast<std::int64_t>(r)), subRows);
        } catch (const std::exception&) {
            subRows.clear();  // its row logs and reports it
        }
        total += std::max<std::int64_t>(static_cast<std::int64_t>(subRows.size()), 1);
    }
    return total;
}

// ---------------------------------------------------------------------------
// Column names and values

void TXmlReader::FetchColumnNames() {
    ColumnNames.Clear();
    FColumns.clear();
    FExactColumns.clear();
    FScratch.clear();
    FRepeatedPaths.Clear();
    FRepeatedPaths.Add("");
    const std::size_t sampled = std::min(FRecordIndexes.size(), SampledRecords);
    for (std::size_t r = 0; r < std::max<std::size_t>(sampled, 1); ++r)
        Walk("", RecordNode(static_cast<std::int64_t>(r)), Sublevel, nullptr, 0);
    if (!RecordOn.empty()) {
        // The first record's sub-rows, found again after the records sampled.
        LocateRecordOnContainer(RecordNode(0));
        if (!FSubRowIndexes.empty()) {
            const std::size_t subRows = std::min(FSubRowIndexes.size(), SampledRecords);
            for (std::size_t r = 0; r < subRows; ++r)
                Walk(RecordOn, FSubRowParent->GetNodes(FSubRowIndexes[r]), Sublevel, nullptr, 0);
        } else {
            Walk(RecordOn, RecordNode(0), Sublevel - 1, nullptr, 0);
        }
    }
    const std::string subRowPrefix = FoldCase(RecordOn + "/");
    FSubRowColumns.assign(ColumnNames.Count(), false);
    if (!RecordOn.empty())
        for (std::size_t c = 0; c < ColumnNames.Count(); ++c)
            FSubRowColumns[c] = FoldCase(ColumnNames[c]).starts_with(subRowPrefix);
    FRecordValues.Reset(ColumnNames.Count());
    FSubRowValues.Reset(ColumnNames.Count());
}

void TXmlReader::FetchRecordValues() {
    FRecordValues.Clear();
    Walk("", RecordNode(FRecordsFetched), Sublevel, &FRecordValues, 0);
    ++FRecordsFetched;
}

void TXmlReader::FetchSubRowValues() {
    if (RecordOn.empty()) return;
    FSubRowValues.Clear();
    Walk(RecordOn, FSubRowParent->GetNodes(IndexAt(FSubRowIndexes, FSubRowsFetched)), Sublevel, &FSubRowValues,
         0);
    ++FSubRowsFetched;
}

void TXmlReader::Walk(const std::string& prefix, TXmlNode* node, std::int32_t depth, TValueRow* target,
                      std::size_t level) {
    // Sub-node lists per level of the walk, kept for the next record; a deque keeps them in place.
    if (FScratch.size() <= level) FScratch.resize(level + 1);
    // Plain references: lambdas below capture them, which structured bindings don't allow everywhere.
    TSubNodes& scratch = FScratch[level];
    std::vector<std::int32_t>& attributes = scratch.Attributes;
    std::vector<std::int32_t>& children = scratch.Children;
    std::vector<TSlot>& slots = scratch.Slots;
    SplitSubNodes(*node, attributes, children);
    std::size_t stored = 0;
    const auto store = [&](const std::string& name, std::string_view text) {
        if (slots.size() <= stored) slots.resize(stored + 1);
        Store(name, text, *target, slots[stored++]);
    };
    std::string path = prefix.empty() ? std::string() : prefix + "/";
    const std::size_t base = path.size();
    const auto pathOf = [&](std::string_view name) -> const std::string& {
        path.resize(base);
        AppendName(path, name);
        return path;
    };
    // The node's own text: a value also beside attributes, a column only without them.
    if (children.empty()) {
        if (target)
            store(pathOf(node->NameView()), node->GetValueTextView(FValueScratch));
        else if (attributes.empty())
            AddColumn(pathOf(node->NameView()));
    }
    for (const std::int32_t index : attributes) {
        const TXmlNode* attribute = node->GetNodes(index);
        if (target)
            store(pathOf(attribute->NameView()), attribute->GetValueTextView(FValueScratch));
        else
            AddColumn(pathOf(attribute->NameView()));
    }
    if (children.empty()) return;
    // A child without child elements is a leaf, its attributes no columns;
    // any other is walked while the depth lasts. Each is built when visited.
    const auto visit = [&](std::int32_t index) {
        TXmlNode* child = node->GetNodes(index);
        const std::string& pathName = pathOf(child->NameView());
        if (IsLeafNode(*child)) {
            if (target)
                store(pathName, child->GetValueTextView(FValueScratch));
            else
                AddColumn(pathName);
        } else if (depth > 1) {
            Walk(pathName, child, depth - 1, target, level + 1);
        }
    };
    const std::string firstName = SubNodeNameText(*node, children.front());
    const auto count = static_cast<std::int32_t>(children.size());
    if (count < GroupedChildren) {
        const std::string lastName = SubNodeNameText(*node, children.back());
        if (!target && count >= 2 && firstName == lastName) AddRepeatedPath(path.substr(0, base) + firstName);
        // On the record itself a list of like children ends the walk at its first member.
        for (std::int32_t i = 0; i < count; ++i) {
            if (i > 0 && path == lastName) break;
            visit(children[static_cast<std::size_t>(i)]);
        }
    } else {
        if (!target && SubNodeNameText(*node, children[1]) == firstName)
            AddRepeatedPath(path.substr(0, base) + firstName);
        ForEachGroupStart(*node, children, visit);
    }
}

void TXmlReader::AddColumn(const std::string& name) {
    const std::size_t column = ColumnNames.Count();
    if (!FColumns.try_emplace(FoldCase(name), column).second) return;
    FExactColumns.emplace(name, column);
    ColumnNames.Add(name);
}

void TXmlReader::AddRepeatedPath(const std::string& path) {
    if (!FRepeatedPaths.Contains(path)) FRepeatedPaths.Add(path);
}

void TXmlReader::Store(const std::string& name, std::string_view text, TValueRow& target, TSlot& slot) {
    // Records mostly repeat the names of the one before at each place of the walk.
    if (slot.Name != name) {
        slot.Name = name;
        slot.Column = ColumnOf(name);
    }
    if (slot.Column == kNoColumn) return;  // sampled records named no such column
    // An empty value removes the name: the last of like children counts, even when empty.
    if (text.empty())
        target.Unset(slot.Column);
    else
        target.Set(slot.Column, text);
}

std::size_t TXmlReader::ColumnOf(const std::string& name) {
    if (const auto it = FExactColumns.find(name); it != FExactColumns.end()) return it->second;
    const auto it = FColumns.find(FoldCase(name));
    if (it == FColumns.end()) return kNoColumn;
    FExactColumns.emplace(name, it->second);
    return it->second;
}

}  // namespace qm
