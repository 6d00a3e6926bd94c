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
    // Keeps the window's logons in a session file just saved, so that the
    // command line and a scheduled task log on as the window did; the
    // product's creator knows them, the base none.
    virtual void SaveLogons(const std::string& sessionFile) { (void)sessionFile; }

    std::string Key;
};

}  // namespace qm
