/*
 * Holds one process-wide dialog maker, opens the batch-file dialog through it and stores a
 * creator's logons in a session file. SetDialogMaker must have run before CreateDialog.
 */
#include "app/ULogonBatchFileCreator.h"

#include "foundation/Exception.h"
#include "session/ULogonBatchOptions.h"

namespace qm {

namespace {
TLogonBatchDialogMaker& Maker() {
    // Made on the first call, so a maker can be installed even while other statics are still being
    // set up.
    static TLogonBatchDialogMaker maker;
    return maker;
}
}  // namespace

std::unique_ptr<TBatchFileCreateDlg> TLogonBatchFileCreator::CreateDialog() {
    if (!Maker()) throw Exception("The batch-file dialog needs the main window.");
    return Maker()(*this);
}

void TLogonBatchFileCreator::SaveLogons(const std::string& sessionFile) {
    TLogonBatchOptions options;
    // The file has to be named before SaveLogons below.
    options.SessionFile = sessionFile;
    // A logon the window never completed (no database chosen) has nothing to keep.
    for (auto [logon, kept] : {std::pair{SourceLogonOption, &options.SourceLogonOption},
                               std::pair{TargetLogonOption, &options.TargetLogonOption}})
        if (logon && logon->Validate()) *kept = logon;
    options.SaveLogons();
}

void TLogonBatchFileCreator::SetDialogMaker(TLogonBatchDialogMaker maker) {
    Maker() = std::move(maker);
}

}  // namespace qm
