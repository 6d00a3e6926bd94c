#pragma once
#include <memory>
#include <string>
#include <vector>

#include "database/UTableStruct.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/UDataReader.h"
#include "foundation/UDateFormatParser.h"
#include "foundation/UPartColumnDataReaderAdapter.h"
#include "foundation/UStringList.h"

namespace qm {

// What is read: the column layout of one source (all its column names, the
// selected columns in output order, up to ten sample rows) and its reader.
// A concrete source implements the abstract operations; its reader is
// created on first use through CreateDataReader (C++ constructors cannot
// call a descendant's override, so the base never does it while
// constructing); a descendant that overrides CreateTableStruct calls it from
// its own constructor.
class TSourceOptions : public TDataConvertModel {
    QM_CLASS(TSourceOptions)
public:
    static inline const std::string SetType1To1 = "SetType1To1";
    static constexpr std::size_t MaxSampleRows = 10;
    // A sample text longer than this keeps its head and an ellipsis: what the pages show of it
    // and what the type guesses need (a text this long is long text, no number or date), while
    // a huge cell is not held a second time for the whole run.
    static constexpr std::size_t MaxSampleText = 4096;

    TSourceOptions();
    ~TSourceOptions() override;

    // "Columns" (1-based, joined by "|"), "SelectedColumnNames", "MapColumns".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // A missing or empty key leaves its list as it is; a "Columns" entry that
    // is no integer raises EConvertError.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // Reads the column names and up to ten sample rows from the source; again only when
    // RefreshKey changed since the last reading.
    void Refresh() override;
    // What the names and samples depend on (the reader's settings and the source's stamp), or
    // empty when that is not known: then every Refresh reads the source.
    virtual std::string RefreshKey() { return {}; }
    std::string Describe() override;

    virtual void CreateTableStruct();
    // The reader, or a window of the selected columns over it when they are
    // not all columns in their origin order.
    virtual TDataReader* DataReader();
    // Sets CreatedReader to the source's reader.
    virtual void CreateDataReader() = 0;
    // Copies the options into the reader.
    virtual void ConfigDataReader() = 0;
    virtual void ReconfigDataReader();
    // The selected names become the structure's written fields.
    virtual void ApplySelectedColumns();
    // The origin name of each entry of Columns.
    virtual TStringList GetSelectedColumnNames();
    // Drops a saved selection that no longer fits the source (the names stay).
    virtual void ValidateColumns();
    virtual bool HasColumnNames() { return true; }
    virtual void BeforePrepare() {}
    // Case-insensitive; -1 when absent.
    virtual std::ptrdiff_t IndexOfColumn(const std::string& name);
    virtual void PrepareTableStruct();
    virtual std::string GetSourceDescription() = 0;
    virtual std::string GetSourceShortName() = 0;
    virtual void SetSourceName(const std::string& name) = 0;
    virtual void SetProperty(const std::string& name, const std::string& value) = 0;
    virtual std::string GetProperty(const std::string& name) = 0;

    // Before every item's run: refresh, validate, select all when none is
    // selected, compare with the run's first item, apply the selection,
    // configure the reader.
    void PrepareConvert();
    // The next PrepareConvert of an N-to-1 item takes its columns as the run's first.
    void ForgetFirstColumns() { hasFirstColumns_ = false; }
    void SelectAllColumns();
    // Columns from the selected names; -1 for a name the source no longer has.
    void SelectedColumnsFromNames();
    // A selection the user made (the column map, or names a session file
    // keeps), as against the automatic selection of every column.
    bool HasMappedColumns() const { return MapColumns || namesLoaded_; }
    bool AllColumnsInOriginOrder();
    std::size_t GetColumnCount() const { return Columns.Count(); }
    std::size_t GetOriginColumnCount() const { return OriginColumnNames.Count(); }
    bool IsColumnSelected(std::ptrdiff_t index) const { return IndexOfSelectedColumn(index) >= 0; }
    std::ptrdiff_t IndexOfSelectedColumn(std::ptrdiff_t index) const;
    void ClearColumns();
    void ClearColumnsUnlessMapped();
    void AddColumn(std::ptrdiff_t index, const std::string& name);
    // "name=type" of each selected field of the structure.
    TStringList GetSelectedFieldTypes();
    void ClearSamples();
    void FreeDataReader();
    void ColumnsToZeroBased();

    std::string SetType = SetType1To1;
    std::string ItemName;
    std::string ItemTitle;
    bool MapColumns = false;
    TStringList Columns;              // 0-based origin indexes as decimal texts, in output order
    TStringList SelectedColumnNames;  // the origin names of Columns, entry for entry
    TStringList OriginColumnNames;
    TSampleRows SampleRows;
    std::unique_ptr<TDataReader> CreatedReader;
    std::unique_ptr<TTableStruct> TableStruct;
    TPartColumnDataReaderAdapter ColumnAdapter;
    // How an N-to-1 item's columns differ from the run's first item's, one line for the
    // columns it adds (not loaded) and one for those it lacks (loaded empty): the record
    // loop says them in the run's log. Set by PrepareConvert.
    std::vector<std::string> ColumnWarnings;

protected:
    // CreatedReader, created when missing.
    TDataReader& Reader();

private:
    // Columns from the mapped names; raises when the source lacks one.
    void RequireMappedColumns();
    // ColumnWarnings of an N-to-1 item against the first item's columns: by name, or by
    // position when the source names no columns.
    void CompareWithFirstColumns();
    // Columns, with those beyond the source's -1 (an empty column).
    TStringList ColumnsInRange() const;

    bool namesLoaded_ = false;  // SelectedColumnNames came from a session file
    TStringList firstColumns_;  // OriginColumnNames of the run's first N-to-1 item
    bool hasFirstColumns_ = false;
    std::string refreshedKey_;  // RefreshKey of the names and samples held
};

}  // namespace qm
