#pragma once
#include "foundation/UFilterDataReader.h"
#include "foundation/UStringList.h"

namespace qm {

// Shows a chosen list of the inner reader's columns: entry i of Columns is
// the 0-based inner column shown as column i, in decimal; "-1" shows an
// empty column. An entry that is no integer raises, as does a column beyond
// the list; the record loop counts either as a read error of the row.
class TPartColumnDataReader : public TFilterDataReader {
    QM_CLASS(TPartColumnDataReader)
public:
    TPartColumnDataReader(TDataReader* inner, const TStringList& columns)
        : TFilterDataReader(inner), Columns(columns) {}

    int GetFieldCount() override { return static_cast<int>(Columns.Count()); }
    std::string GetFieldName(int column) override;
    std::string GetFieldText(int column) override;
    std::string FilteredValue(int column) override;
    bool IsNullValue(int column) override;

    TStringList Columns;

private:
    // The inner column, -1 for an empty one.
    int InnerColumn(int column) const;
};

}  // namespace qm
