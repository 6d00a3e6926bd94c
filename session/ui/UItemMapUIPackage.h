#pragma once
#include <cstdint>
#include <memory>

#include "session/ui/UPartUIPackage.h"

class QAbstractButton;

namespace qm {

class TColumnGrid;

// Where the item grid of the map page shows each item's source, result,
// rows and destination; the per-item status of a run is written there too.
class TItemMapColumnConfig {
public:
    std::int32_t SourceItemColumn = 1;
    std::int32_t ResultColumn = 4;
    std::int32_t RowsColumn = 5;
    std::int32_t DestItemColumn = 2;
};

// The controls of the item map page: "grdTables", "btnSelectAll", "btnSelectNone".
class TItemMapUIPackage : public TPartUIPackage {
    QM_CLASS(TItemMapUIPackage)
public:
    TItemMapUIPackage();
    ~TItemMapUIPackage() override;

    void BindControls(QWidget* form) override;

    TColumnGrid* ItemGrid = nullptr;
    QAbstractButton* SelectAllButton = nullptr;
    QAbstractButton* SelectNoneButton = nullptr;
    std::unique_ptr<TItemMapColumnConfig> ColumnConfig;
};

// The item map package of sessions without an item map page: it binds nothing.
class TNullItemMapUIPackage : public TItemMapUIPackage {
    QM_CLASS(TNullItemMapUIPackage)
public:
    void BindControls(QWidget*) override {}
};

}  // namespace qm
