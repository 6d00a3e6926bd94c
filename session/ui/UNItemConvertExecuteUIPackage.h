#pragma once
#include <memory>

#include "session/ui/UConvertExecuteUIPackage.h"
#include "session/ui/UGridBatchOutputUIPackage.h"
#include "session/ui/UProgressBatchOutputUIPackage.h"

namespace qm {

// The convert page of sessions with several items: an item grid when the
// page has "grdTables", else the per-item progress bar.
class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
    QM_CLASS(TNItemConvertExecuteUIPackage)
public:
    TNItemConvertExecuteUIPackage();
    ~TNItemConvertExecuteUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TGridBatchOutputUIPackage> GridPackage;
    std::unique_ptr<TProgressBatchOutputUIPackage> ProgressPackage;
    bool HasGrid = false;
};

}  // namespace qm
