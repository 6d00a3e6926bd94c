#pragma once
#include "excel/model/XssDataWorksheet.h"

// The merged areas of a worksheet and one merged area, as the component hands them out.
namespace qm {

class TXLSMergedCell : public TXssMergedCell {
    QM_CLASS(TXLSMergedCell)
};

class TXLSMergedCells : public TXssMergedCells {
    QM_CLASS(TXLSMergedCells)
public:
    using TXssMergedCells::TXssMergedCells;
};

}  // namespace qm
