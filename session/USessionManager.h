#pragma once
#include "foundation/UObject.h"
#include "session/UBatchFileCreator.h"

namespace qm {

// The application's entry point for saving sessions from the wizard; it
// offers the batch-file dialog after a save. The save workflow itself comes
// with the windowed product's dialogs.
class TSessionManager : public TObject {
    QM_CLASS(TSessionManager)
public:
    TBatchFileCreator* BatchFileCreator = nullptr;  // the application's; not owned
};

}  // namespace qm
