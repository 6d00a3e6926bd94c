#include "formats/UXmlReader.h"

#include <algorithm>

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
    repeatedPaths_.Clear();
    childNames_.Clear();
    candidateMode_ = false;
    pastEnd_ = false;
    rowError_.clear();
    SplitRecordOn();
    LoadDocument();
    LocateDataItemContainer();
    recordTotal_ = std::max<std::int64_t>(static_cast<std::int64_t>(recordIndexes_.size()), 1);
    recordsFetched_ = 0;
    LocateRecordOnContainer(RecordNode(0));
    subRowTotal_ = std::max<std::int64_t>(static_cast<std::int64_t>(subRowIndexes_.size()), 1);
    rowTotal_ = CountRows();
    FetchColumnNames();
    FetchRecordValues();
    // Found again: the records read since may have taken the place of the first one's nodes.
    LocateRecordOnContainer(RecordNode(0));
    subRowsFetched_ = 0;
    FetchSubRowValues();
}

void TXmlReader::GotoIndex(std::int64_t rowIndex) {
    recordValues_.Clear();
    subRowValues_.Clear();
    RowIndex = 0;
    recordsFetched_ = subRowsFetched_ = subRowTotal_ = 0;
    pastEnd_ = false;
    rowError_.clear();
    while (RowIndex < rowIndex && HasNext()) Next();
}

void TXmlReader::Next() {
    ++RowIndex;
    if (!RecordOn.empty() && subRowsFetched_ < subRowTotal_) {
        if (subRowsFetched_ < static_cast<std::int64_t>(subRowIndexes_.size()))
            FetchSubRowValues();
        else
            subRowValues_.Clear();
    } else if (recordsFetched_ < recordTotal_) {
        NextRecord();
    } else {
        recordValues_.Clear();
        rowError_.clear();
        pastEnd_ = true;
    }
}

void TXmlReader::NextRecord() {
    recordValues_.Clear();
    subRowValues_.Clear();
    rowError_.clear();
    try {
        FetchRecordValues();
        if (RecordOn.empty()) return;
        subRowIndexes_.clear();
        subRowsFetched_ = 0;
        subRowTotal_ = 1;
        LocateRecordOnContainer(RecordNode(recordsFetched_ - 1));
        subRowTotal_ = std::max<std::int64_t>(static_cast<std::int64_t>(subRowIndexes_.size()), 1);
        FetchSubRowValues();
    } catch (const std::exception& e) {
        // The record loop writes a row even when Next fails: the error goes
        // with the row's values instead, so that nothing of the record before
        // is written, and the record ends with this one row, as counted.
        rowError_ = e.what();
        recordValues_.Clear();
        subRowValues_.Clear();
        subRowsFetched_ = subRowTotal_;
    }
}

std::string TXmlReader::ColumnValueNoFileName(int column) {
    if (!rowError_.empty()) throw Exception(rowError_);
    (void)ColumnNames[static_cast<std::size_t>(column)];  // raises for a column that does not exist
    return std::string(ValueView(static_cast<std::size_t>(column)));
}

const TViewRow* TXmlReader::RowOf(std::size_t column) const {
    if (!RecordOn.empty() && subRowValues_.Has(column)) return &subRowValues_;
    // A sub-row's column never shows another sub-row's value.
    if (subRowColumns_[column]) return nullptr;
    return recordValues_.Has(column) ? &recordValues_ : nullptr;
}

std::string_view TXmlReader::ValueView(std::size_t column) const {
    const TViewRow* row = RowOf(column);
    return row ? row->Get(column) : std::string_view();
}

std::string_view TXmlReader::FilteredValueView(int column, std::string& scratch) {
    if (rowError_.empty() && column >= 0 && static_cast<std::size_t>(column) < ColumnNames.Count())
        return ValueView(static_cast<std::size_t>(column));
    return TFileReader::FilteredValueView(column, scratch);
}

std::string_view TXmlReader::LastingValueView(int column, std::string& scratch, bool& lasts) {
    const std::string_view value = FilteredValueView(column, scratch);
    // Store leaves only a long text where the document holds it (any other is copied).
    const TViewRow* row = rowError_.empty() && column >= 0 && static_cast<std::size_t>(column) < ColumnNames.Count()
                              ? RowOf(static_cast<std::size_t>(column))
                              : nullptr;
    lasts = row && document_ && row->IsView(static_cast<std::size_t>(column));
    return value;
}

void TXmlReader::ReadRootName() {
    rootName_ = UXmlUtil::GetRootElementName(FileName);
}

void TXmlReader::CollectRecordCandidates() {
    candidateMode_ = true;
    LoadDocument();
    LocateDataItemContainer();
    childNames_.Clear();
    std::vector<std::int32_t> attributes, children;
    SplitSubNodes(*container_, attributes, children);
    if (children.empty()) return;
    if (children.size() < static_cast<std::size_t>(GroupedChildren)) {
        const std::string last = SubNodeNameText(*container_, children.back());
        std::string previous;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i > 0 && previous == last) break;
            previous = SubNodeNameText(*container_, children[i]);
            if (!childNames_.Contains(previous)) childNames_.Add(previous);
        }
    } else {
        ForEachGroupStart(*container_, children,
                          [this](std::int32_t child) { childNames_.Add(SubNodeNameText(*container_, child)); });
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

std::shared_ptr<TXmlDocument> TXmlReader::OpenDocument(const std::string& fileName, TRunHolder* holder) {
    const auto load = [&fileName] {
        auto document = std::make_shared<TXmlDocument>(nullptr);
        // Values keep their line breaks as the file holds them: a LF stays LF (and a CR written as
        // a reference stays CR) rather than each LF coming back as CR LF.
        document->LineEndStyle = 0;
        document->LoadFromFile(fileName);
        return document;
    };
    return holder ? holder->Get<TXmlDocument>(fileName, load) : load();
}

void TXmlReader::LoadDocument() {
    container_ = subRowParent_ = nullptr;
    recordIndexes_.clear();
    subRowIndexes_.clear();
    document_ = OpenDocument(FileName, Holder ? Holder.get() : TRunHolder::Current());
    if (!document_->FirstRootElement())
        throw Exception("File \"" + FileName + "\" maybe not a valid XML file.");
}

void TXmlReader::LocateDataItemContainer() {
    TLog::Global().Debug(std::string(kLocateDataItem) + DataItem);
    try {
        recordIndexes_.clear();
        container_ = document_->FirstRootElement();
        recordName_.clear();
        if (DataItem.empty()) {
            valueNodeText_ = "<>";
        } else if (DataItem.find('|') != std::string::npos) {
            TStringList parts;
            UStringUtil::SplitString(DataItem, '|', parts);
            // The first part stands for the root; outside candidate mode the last names the records.
            const std::size_t end = candidateMode_ ? parts.Count() : parts.Count() - 1;
            for (std::size_t i = 1; i < end; ++i) {
                container_->CollectChildIndexesByName(UStringUtil::Between(parts[i], "<", ">"), recordIndexes_);
                container_ = container_->GetNodes(IndexAt(recordIndexes_, 0));
            }
            if (!candidateMode_) {
                const std::string& last = parts[parts.Count() - 1];
                valueNodeText_ = last;
                const bool bracketed =
                    last.find('<') != std::string::npos && last.find('>') != std::string::npos;
                recordName_ = bracketed ? UStringUtil::Between(last, "<", ">") : last;
            }
        } else {
            valueNodeText_ = DataItem;
        }
        container_->CollectChildIndexesByName(recordName_, recordIndexes_);
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string(kLocateDataItem) + e.what());
        throw Exception(e.what());
    }
}

TXmlNode* TXmlReader::RecordNode(std::int64_t number) const {
    return recordIndexes_.empty() ? container_ : container_->GetNodes(IndexAt(recordIndexes_, number));
}

TXmlNode* TXmlReader::CollectSubRows(TXmlNode* record, std::vector<std::int32_t>& subRows) const {
    TXmlNode* cursor = record;
    for (std::size_t i = 0; i < recordOnParts_.size(); ++i) {
        cursor->CollectChildIndexesByName(recordOnParts_[i], subRows);
        if (i + 1 < recordOnParts_.size()) cursor = cursor->GetNodes(IndexAt(subRows, 0));
    }
    return cursor;
}

void TXmlReader::LocateRecordOnContainer(TXmlNode* record) {
    subRowParent_ = nullptr;
    subRowIndexes_.clear();
    if (RecordOn.empty()) return;
    try {
        subRowParent_ = CollectSubRows(record, subRowIndexes_);
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string(kLocateRecordOn) + e.what());
        throw Exception(e.what());
    }
}

void TXmlReader::SplitRecordOn() {
    recordOnParts_ = SplitRecordOnPath(RecordOn);
}

std::int64_t TXmlReader::CountRows() const {
    if (RecordOn.empty()) return recordTotal_;
    // Every record with all its sub-rows; one that has none, or whose path
    // fails, is one row (the one that reports it).
    std::int64_t total = subRowTotal_;
    std::vector<std::int32_t> subRows;
    for (std::size_t r = 1; r < recordIndexes_.size(); ++r) {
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
    columns_.clear();
    exactColumns_.clear();
    scratch_.clear();
    repeatedPaths_.Clear();
    repeatedPaths_.Add("");
    const std::size_t sampled = std::min(recordIndexes_.size(), SampledRecords);
    for (std::size_t r = 0; r < std::max<std::size_t>(sampled, 1); ++r)
        Walk("", RecordNode(static_cast<std::int64_t>(r)), Sublevel, nullptr, 0);
    if (!RecordOn.empty()) {
        // The first record's sub-rows, found again after the records sampled.
        LocateRecordOnContainer(RecordNode(0));
        if (!subRowIndexes_.empty()) {
            const std::size_t subRows = std::min(subRowIndexes_.size(), SampledRecords);
            for (std::size_t r = 0; r < subRows; ++r)
                Walk(RecordOn, subRowParent_->GetNodes(subRowIndexes_[r]), Sublevel, nullptr, 0);
        } else {
            Walk(RecordOn, RecordNode(0), Sublevel - 1, nullptr, 0);
        }
    }
    const std::string subRowPrefix = FoldCase(RecordOn + "/");
    subRowColumns_.assign(ColumnNames.Count(), false);
    if (!RecordOn.empty())
        for (std::size_t c = 0; c < ColumnNames.Count(); ++c)
            subRowColumns_[c] = FoldCase(ColumnNames[c]).starts_with(subRowPrefix);
    recordValues_.Reset(ColumnNames.Count());
    subRowValues_.Reset(ColumnNames.Count());
}

void TXmlReader::FetchRecordValues() {
    recordValues_.Clear();
    Walk("", RecordNode(recordsFetched_), Sublevel, &recordValues_, 0);
    ++recordsFetched_;
}

void TXmlReader::FetchSubRowValues() {
    if (RecordOn.empty()) return;
    subRowValues_.Clear();
    Walk(RecordOn, subRowParent_->GetNodes(IndexAt(subRowIndexes_, subRowsFetched_)), Sublevel, &subRowValues_,
         0);
    ++subRowsFetched_;
}

void TXmlReader::Walk(const std::string& prefix, TXmlNode* node, std::int32_t depth, TViewRow* target,
                      std::size_t level) {
    // Sub-node lists per level of the walk, kept for the next record; a deque keeps them in place.
    if (scratch_.size() <= level) scratch_.resize(level + 1);
    // Plain references: lambdas below capture them, which structured bindings don't allow everywhere.
    TSubNodes& scratch = scratch_[level];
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
            store(pathOf(node->NameView()), node->GetValueTextView(valueScratch_));
        else if (attributes.empty())
            AddColumn(pathOf(node->NameView()));
    }
    for (const std::int32_t index : attributes) {
        const TXmlNode* attribute = node->GetNodes(index);
        if (target)
            store(pathOf(attribute->NameView()), attribute->GetValueTextView(valueScratch_));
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
                store(pathName, child->GetValueTextView(valueScratch_));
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
    if (!columns_.try_emplace(FoldCase(name), column).second) return;
    exactColumns_.emplace(name, column);
    ColumnNames.Add(name);
}

void TXmlReader::AddRepeatedPath(const std::string& path) {
    if (!repeatedPaths_.Contains(path)) repeatedPaths_.Add(path);
}

void TXmlReader::Store(const std::string& name, std::string_view text, TViewRow& target, TSlot& slot) {
    // Records mostly repeat the names of the one before at each place of the walk.
    if (slot.Name != name) {
        slot.Name = name;
        slot.Column = ColumnOf(name);
    }
    if (slot.Column == kNoColumn) return;  // sampled records named no such column
    // An empty value removes the name: the last of like children counts, even when empty.
    // A text longer than an element that is parsed again comes from a node that stays while
    // the document does: it is not copied, nor is a changed one that long.
    const bool isLong = text.size() > std::max<std::uint64_t>(64 << 10, TXmlDocument::DeferredElementSize);
    if (text.empty())
        target.Unset(slot.Column);
    else if (text.data() == valueScratch_.data())
        isLong ? target.SetOwned(slot.Column, std::move(valueScratch_)) : target.SetCopy(slot.Column, text);
    else if (isLong)
        target.Set(slot.Column, text);
    else
        target.SetCopy(slot.Column, text);
}

std::size_t TXmlReader::ColumnOf(const std::string& name) {
    if (const auto it = exactColumns_.find(name); it != exactColumns_.end()) return it->second;
    const auto it = columns_.find(FoldCase(name));
    if (it == columns_.end()) return kNoColumn;
    exactColumns_.emplace(name, it->second);
    return it->second;
}

}  // namespace qm
