#pragma once
#include <memory>
#include <string>

#include "foundation/UObject.h"
#include "session/UBatchFileCreateDlg.h"

namespace qm {

// Opens the "Create Batch File" dialog, for a session file or empty. The
// windowed product supplies the dialog.
class TBatchFileCreator : public TObject {
    QM_CLASS(TBatchFileCreator)
public:
    virtual std::unique_ptr<TBatchFileCreateDlg> CreateDialog() = 0;

    void Execute();
    void ExecuteForSession(const std::string& sessionFile);

    std::string Key;
};

}  // namespace qm
