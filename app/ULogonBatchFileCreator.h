#pragma once
#include <functional>
#include <memory>

#include "database/UDBLogonOption.h"
#include "session/UBatchFileCreator.h"

namespace qm {

class TLogonBatchFileCreator;

// Makes the window's "Create Batch File" dialog for a creator.
using TLogonBatchDialogMaker = std::function<std::unique_ptr<TBatchFileCreateDlg>(TLogonBatchFileCreator& creator)>;

// The batch-file creator of the product: its dialog writes the source and
// target logons into the session file beside the batch line.
class TLogonBatchFileCreator : public TBatchFileCreator {
    QM_CLASS(TLogonBatchFileCreator)
public:
    TLogonBatchFileCreator(TDBLogonOption* sourceLogon, TDBLogonOption* targetLogon)
        : SourceLogonOption(sourceLogon), TargetLogonOption(targetLogon) {}

    // The dialog of the maker the window installed; without a window this raises.
    std::unique_ptr<TBatchFileCreateDlg> CreateDialog() override;
    // Each logon the window completed into its section ([SourceDB], [TargetDB]).
    void SaveLogons(const std::string& sessionFile) override;
    static void SetDialogMaker(TLogonBatchDialogMaker maker);

    TDBLogonOption* SourceLogonOption;  // not owned
    TDBLogonOption* TargetLogonOption;  // not owned
};

}  // namespace qm
