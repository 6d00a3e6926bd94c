#pragma once
#include <memory>
#include <string>

#include "foundation/UObject.h"
#include "session/UBatchOptions.h"

namespace qm {

// What the "Create Batch File" dialog does apart from its window: it keeps
// the three file names in its batch options and proposes the log and batch
// file names from the session file. The window shows and edits them.
class TBatchFileCreateDlg : public TObject {
    QM_CLASS(TBatchFileCreateDlg)
public:
    // For "task" (any case) the session file is a task file and the script
    // names it "task"; other keys change nothing.
    void SetKey(const std::string& key);
    // The session file, and the log and batch files proposed from it.
    void SetSessionFile(const std::string& fileName);
    // <session>.log and <session>.sh: the session file's extension replaced,
    // or, without one, appended to; never the session file itself.
    void ProposeFileNames();
    // Shows the dialog; Finished afterwards.
    virtual bool Execute() = 0;

    std::string SessionFileCaption = "Session File";
    bool Finished = false;
    std::unique_ptr<TBatchOptions> BatchOptions;  // set by the concrete dialog
};

}  // namespace qm
