/*
 * Connects the executor's per-item reports to the controls of the convert page. InitUI makes an
 * outputer for the grid or the progress bar, wraps it in a queued one tied to Task, and gives the
 * executor the wrapper. The package must be bound by then, because HasGrid and the control
 * pointers are read here.
 */
#include "session/ui/UNItemConvertSessionExecuteController.h"

#include "session/UConvertSessionObjectFactory.h"
#include "session/ui/UBackgroundTask.h"
#include "session/ui/UGridBatchOutputer.h"
#include "session/ui/UProgressBatchOutputer.h"
#include "session/ui/UQueuedOutputers.h"

namespace qm {

TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() {
    // The run first; then the executor must not reach a freed sink.
    Task.reset();
    Executor->SetBatchOutputer(nullptr);
}

void TNItemConvertSessionExecuteController::InitUI(TUIPackage* package) {
    ExecutePackage = CastPartPackage<TNItemConvertExecuteUIPackage>(package);
    CreateBatchOutputer();
    // The wrapper refers to BatchOutputer, which must outlive it; the members' declaration order
    // ensures this, as the wrapper is destroyed first.
    runBatchOutputer_ = std::make_unique<TQueuedBatchOutputer>(*Task, *BatchOutputer);
    Executor->SetBatchOutputer(runBatchOutputer_.get());
    TConvertSessionExecuteController::InitUI(package);
}

void TNItemConvertSessionExecuteController::CreateBatchOutputer() {
    if (ExecutePackage->HasGrid) {
        auto grid = std::make_unique<TGridBatchOutputer>();
        // Without a config the outputer keeps its own column numbers. The values are copied, so
        // later changes to the config do not reach this outputer.
        if (const TItemMapColumnConfig* config = ExecutePackage->GridPackage->ColumnConfig) {
            grid->SourceColumn = config->SourceItemColumn;
            grid->StatusColumn = config->ResultColumn;
            grid->RecordsColumn = config->RowsColumn;
            grid->DestColumn = config->DestItemColumn;
        }
        grid->BindGrid(ExecutePackage->GridPackage->TablesGrid);
        BatchOutputer = std::move(grid);
        return;
    }
    auto progress = std::make_unique<TProgressBatchOutputer>();
    const TProgressBatchOutputUIPackage& controls = *ExecutePackage->ProgressPackage;
    // The unit shown for items depends on the session's source type; without a session an empty
    // type is passed.
    progress->SetControls(controls.BatchBar, controls.BatchMessageLabel, controls.BatchNotifyLabel,
                          controls.BatchPercentLabel,
                          TConvertSessionObjectFactory::GetItemUnit(Session ? Session->ConvertTypeOptions->SourceType
                                                                            : std::string()));
    BatchOutputer = std::move(progress);
}

}  // namespace qm
