#pragma once
#include "session/ui/UItemMapUIPackage.h"

namespace qm {

// The item grid "grdTables" of a convert page that shows each item's run in
// the columns the item map page describes.
class TGridBatchOutputUIPackage : public TPartUIPackage {
    QM_CLASS(TGridBatchOutputUIPackage)
public:
    void BindControls(QWidget* form) override;

    TColumnGrid* TablesGrid = nullptr;
    TItemMapColumnConfig* ColumnConfig = nullptr;  // the item map package's; not owned
};

}  // namespace qm
