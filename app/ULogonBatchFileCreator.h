#pragma once
#include <memory>

#include "database/UDBLogonOption.h"
#include "session/UBatchFileCreator.h"

namespace qm {

// The batch-file creator of the product: its dialog writes the source and
// target logons into the session file beside the batch line.
class TLogonBatchFileCreator : public TBatchFileCreator {
    QM_CLASS(TLogonBatchFileCreator)
public:
    TLogonBatchFileCreator(TDBLogonOption* sourceLogon, TDBLogonOption* targetLogon)
        : SourceLogonOption(sourceLogon), TargetLogonOption(targetLogon) {}

    // The dialog comes with the main window; until then this raises.
    std::unique_ptr<TBatchFileCreateDlg> CreateDialog() override;

    TDBLogonOption* SourceLogonOption;  // not owned
    TDBLogonOption* TargetLogonOption;  // not owned
};

}  // namespace qm
