#pragma once
#include "session/ui/UPartUIPackage.h"

class QAbstractButton;
class QCheckBox;

namespace qm {

class TColumnGrid;

// The controls of a column map: "grdFields", "btnSelectAll", "btnSelectNone"
// and, on the folder pages only, "cbMapColumns".
class TFieldMapUIPackage : public TPartUIPackage {
    QM_CLASS(TFieldMapUIPackage)
public:
    void BindControls(QWidget* form) override;

    QCheckBox* MapColumnsCheckBox = nullptr;  // null when the page has none
    TColumnGrid* Grid = nullptr;
    QAbstractButton* SelectAllButton = nullptr;
    QAbstractButton* SelectNoneButton = nullptr;
};

}  // namespace qm
