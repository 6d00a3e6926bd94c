#pragma once
#include <memory>

#include "session/UBatchOutputer.h"
#include "session/ui/UConvertSessionExecuteController.h"
#include "session/ui/UNItemConvertExecuteUIPackage.h"

namespace qm {

// The runs of sessions with several items: each item's rating goes to the
// item grid, or to the per-item progress bar when the page has no grid.
class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
    QM_CLASS(TNItemConvertSessionExecuteController)
public:
    ~TNItemConvertSessionExecuteController() override;

    // The package must be a TNItemConvertExecuteUIPackage.
    void InitUI(TUIPackage* package) override;
    void CreateBatchOutputer();

    TNItemConvertExecuteUIPackage* ExecutePackage = nullptr;
    std::unique_ptr<TBatchOutputer> BatchOutputer;  // the page's

private:
    std::unique_ptr<TBatchOutputer> runBatchOutputer_;  // the executor's: hands on to BatchOutputer
};

}  // namespace qm
