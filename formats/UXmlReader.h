#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "documents/xml/UXmlDocument.h"
#include "formats/UValueRow.h"
#include "foundation/UFileReader.h"
#include "foundation/UStringList.h"

namespace qm {

// Presents an XML file as rows. DataItem names the record elements: "<"
// name ">" parts joined by "|", the first standing for the root element (a
// "|" and a plain name is the older form). Every record gives one row, or
// one row per element found at the RecordOn path inside it. The columns are
// the attributes and text-only children of the record down to Sublevel,
// named by their path below the record ("address/city"); names compare
// without regard to case. The document is parsed once for a holder (the
// run's, or the page's) and shared by its readers. Records and
// sub-rows are kept as their indexes and their nodes asked for when read: a
// large document builds the elements of its long lists one at a time, and a
// node got from it stays valid only while few others are built after it.
class TXmlReader : public TFileReader {
    QM_CLASS(TXmlReader)
public:
    // From this many children on, a list is visited one group of like-named
    // children at a time.
    static constexpr std::int32_t GroupedChildren = 500;
    // Column names are sampled from this many records or sub-rows.
    static constexpr std::size_t SampledRecords = 10;

    TXmlReader();
    ~TXmlReader() override;

    // The file's document, from the holder when it has it, else parsed (and kept by the holder
    // when one is given). Raises the parser's error.
    static std::shared_ptr<TXmlDocument> OpenDocument(const std::string& fileName, TRunHolder* holder);

    std::int64_t GetRowIndex() override { return RowIndex; }
    // " Row " and the row index plus one.
    std::string GetPositionText() override;
    // Raises "File "<name>" maybe not a valid XML file." for a document
    // without an element, and the errors of the DataItem and RecordOn paths.
    void Open() override;
    void Close() override {}
    void GotoIndex(std::int64_t rowIndex) override;
    bool HasNext() override { return !pastEnd_; }
    // A record whose RecordOn path fails gives one row that raises the error
    // when its values are read.
    void Next() override;
    // The sub-rows of every record, each record counting at least one.
    std::int64_t GetRowCount() override { return rowTotal_; }
    std::string ColumnValueNoFileName(int column) override;
    // The row's own text of the value, without a copy.
    std::string_view FilteredValueView(int column, std::string& scratch) override;
    // A long text stands in the document, which the reader holds until it is opened again.
    std::string_view LastingValueView(int column, std::string& scratch, bool& lasts) override;

    // The root element's name from the head of the file.
    void ReadRootName();
    // The names of the child elements of the element DataItem names.
    void CollectRecordCandidates();
    // DataItem := path; true when Open finds at least one column.
    bool TryDataItem(const std::string& path);

    // The RecordOn choices found by Open, the first one empty.
    const TStringList& RepeatedPaths() const { return repeatedPaths_; }
    const TStringList& ChildNames() const { return childNames_; }
    const std::string& RootName() const { return rootName_; }
    // "<>" for an empty DataItem, else its record part as written.
    const std::string& ValueNodeText() const { return valueNodeText_; }

    std::string DataItem;
    std::int32_t Sublevel = 0;
    // Element names joined by "/" (or by "." when it holds no "/").
    std::string RecordOn;

private:
    // The current row's text of a column of the source.
    std::string_view ValueView(std::size_t column) const;
    // The row that holds the column's value; null when it has none.
    const TViewRow* RowOf(std::size_t column) const;
    void LoadDocument();
    // RecordOn's element names: split at "/", or at "." when it holds no "/".
    void SplitRecordOn();
    void LocateDataItemContainer();
    // The record of that number, or the container when there is no record node.
    TXmlNode* RecordNode(std::int64_t number) const;
    // The element holding a record's sub-rows and their indexes in it; raises when a part
    // but the last is missing.
    TXmlNode* CollectSubRows(TXmlNode* record, std::vector<std::int32_t>& subRows) const;
    // The same into subRowParent_ and subRowIndexes_, with the failure logged; nothing without RecordOn.
    void LocateRecordOnContainer(TXmlNode* record);
    std::int64_t CountRows() const;
    void FetchColumnNames();
    void FetchRecordValues();
    void FetchSubRowValues();
    void NextRecord();

    // The name walk (no target) and the value walk share their visits.
    void Walk(const std::string& prefix, TXmlNode* node, std::int32_t depth, TViewRow* target,
              std::size_t level);
    void AddColumn(const std::string& name);
    void AddRepeatedPath(const std::string& path);
    // A place of the value walk: the name stored there last and its column.
    static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
    struct TSlot {
        std::string Name;
        std::size_t Column = kNoColumn;
    };
    // A long text stays where the document holds it; any other is copied, since a
    // node of a large document may be parsed again elsewhere once others are built.
    void Store(const std::string& name, std::string_view text, TViewRow& target, TSlot& slot);
    std::size_t ColumnOf(const std::string& name);

    std::shared_ptr<TXmlDocument> document_;  // held while the reader uses its nodes
    TXmlNode* container_ = nullptr;
    std::vector<std::int32_t> recordIndexes_;  // in the container
    TXmlNode* subRowParent_ = nullptr;
    std::vector<std::int32_t> subRowIndexes_;  // in subRowParent_
    std::vector<std::string> recordOnParts_;
    std::string recordName_;

    std::int64_t rowTotal_ = 0;
    std::int64_t recordsFetched_ = 0;
    std::int64_t recordTotal_ = 0;
    std::int64_t subRowsFetched_ = 0;
    std::int64_t subRowTotal_ = 0;
    bool candidateMode_ = false;
    bool pastEnd_ = false;
    std::string rowError_;  // the failure of the current row's record

    TStringList repeatedPaths_;
    TStringList childNames_;
    std::string rootName_;
    std::string valueNodeText_;
    TViewRow recordValues_;
    TViewRow subRowValues_;
    using TColumnMap = TNameMap<std::size_t>;
    // Case-folded column name → column, and names as met → column.
    TColumnMap columns_;
    TColumnMap exactColumns_;
    // One level of the walk: the indexes of the node's attributes and child
    // elements, and the places of its values.
    struct TSubNodes {
        std::vector<std::int32_t> Attributes;
        std::vector<std::int32_t> Children;
        std::vector<TSlot> Slots;
    };
    std::deque<TSubNodes> scratch_;
    std::string valueScratch_;  // a value that needed changing, until it is stored
    // Columns below the RecordOn path take their values from the sub-row only.
    std::vector<bool> subRowColumns_;
};

}  // namespace qm
