/*
 * Moves three file names between the batch options and the bound edits. A concrete dialog calls
 * BindFileControls first, since Execute fills the edits before it opens the modal loop.
 */
#include "session/ui/UBatchFileCreateForm.h"

#include <QLabel>

#include "foundation/ui/UQtText.h"
#include "platform/ui/UFileNameEdit.h"

namespace qm {

void TBatchFileCreateForm::BindFileControls(QLabel* sessionFileLabel, TFileNameEdit* sessionFile,
                                            TFileNameEdit* logFile, TFileNameEdit* batchFile) {
    SessionFileLabel = sessionFileLabel;
    SessionFileEdit = sessionFile;
    LogFileEdit = logFile;
    BatchFileEdit = batchFile;
}

void TBatchFileCreateForm::ShowOptions() {
    // The label may be left unbound; the three edits below may not.
    if (SessionFileLabel) SessionFileLabel->setText(ToQ(SessionFileCaption));
    SessionFileEdit->setFileName(ToQ(BatchOptions->SessionFile));
    LogFileEdit->setFileName(ToQ(BatchOptions->LogFile));
    BatchFileEdit->setFileName(ToQ(BatchOptions->BatchFile));
}

void TBatchFileCreateForm::ReadOptions() {
    BatchOptions->SessionFile = FromQ(SessionFileEdit->fileName());
    BatchOptions->LogFile = FromQ(LogFileEdit->fileName());
    BatchOptions->BatchFile = FromQ(BatchFileEdit->fileName());
}

bool TBatchFileCreateForm::Execute() {
    // Cleared on each call, so a dialog dismissed without setting it returns false even after an
    // earlier success.
    Finished = false;
    ShowOptions();
    exec();
    return Finished;
}

}  // namespace qm
