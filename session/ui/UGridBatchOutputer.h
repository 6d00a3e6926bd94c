#pragma once
#include <QColor>
#include <cstdint>
#include <optional>
#include <string>

#include "session/UBatchOutputer.h"

namespace qm {

class TColumnGrid;

// Shows each item's rating, records and destination in the item grid of
// the map page, the rating coloured.
class TGridBatchOutputer : public TBatchOutputer {
    QM_CLASS(TGridBatchOutputer)
public:
    ~TGridBatchOutputer() override;

    // The grid asks StatusCellColor for its font colours.
    void BindGrid(TColumnGrid* grid);
    // The row whose source cell is the name (exactly, else ignoring case); an
    // unknown name leaves the row as it was.
    void SetItemSource(const std::string& name) override;
    void SetItemStatus(const std::string& rating) override;
    void SetItemRecords(std::int64_t count) override;
    // Into a text or button column as text; into a list column as the name's
    // index, the name added to the column's items when missing.
    void SetItemDest(const std::string& name) override;
    // Empties every row's status and records.
    void Start() override;
    void SetItemCount(std::int64_t) override {}
    void Finish(std::int64_t) override {}
    void Notify(const std::string&) override {}
    // "Failed" red, "Partly" purple, "Success" green, anything else olive;
    // only for status cells of existing rows.
    std::optional<QColor> StatusCellColor(int column, int row) const;

    std::string ItemSource;
    std::int32_t Row = 0;
    std::int32_t SourceColumn = 1;
    std::int32_t StatusColumn = 4;
    std::int32_t RecordsColumn = 5;
    std::int32_t DestColumn = 2;  // negative: none
    TColumnGrid* Grid = nullptr;  // not owned
};

}  // namespace qm
