/*
 * Checks TBatchFileCreateForm through a small concrete dialog: a key and a session file go in, the
 * form proposes a log and a batch file beside the session file, and OK reads the edited names back
 * into BatchOptions.
 */
#include <QLabel>
#include <QTimer>

#include "platform/ui/UFileNameEdit.h"
#include "session/UBatchOptions.h"
#include "session/ui/UBatchFileCreateForm.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {
namespace {

// A concrete dialog as the product makes one: it binds its controls and
// finishes with OK.
class TTestBatchForm : public TBatchFileCreateForm {
public:
    TTestBatchForm() {
        BatchOptions = std::make_unique<TBatchOptions>();
        BindFileControls(new QLabel(this), new TFileNameEdit(this), new TFileNameEdit(this), new TFileNameEdit(this));
    }
    void Ok() {
        ReadOptions();
        Finished = true;
        accept();
    }
};

class BatchFileFormTest : public TUiTest {};

TEST_F(BatchFileFormTest, TheWindowShowsTheProposedNamesAndReadsTheEditedOnes) {
    TTestBatchForm form;
    form.SetKey("TASK");
    form.SetSessionFile("/s/daily.ldr");
    // Execute returns only when the dialog has closed, so the checks and the press of OK are
    // handed over beforehand, to run while it is open.
    Later([&] {
        EXPECT_EQ(form.SessionFileLabel->text(), "Task File");
        EXPECT_EQ(form.SessionFileEdit->fileName(), "/s/daily.ldr");
        EXPECT_EQ(form.LogFileEdit->fileName(), "/s/daily.log");
        EXPECT_EQ(form.BatchFileEdit->fileName(), "/s/daily.sh");
        form.LogFileEdit->setFileName("/logs/daily.log");
        form.Ok();
    });
    EXPECT_TRUE(form.Execute());
    EXPECT_EQ(form.BatchOptions->LogFile, "/logs/daily.log");
    // The key was given as "TASK" and is kept in small letters.
    EXPECT_EQ(form.BatchOptions->Key, "task");
}

}  // namespace
}  // namespace qm::test
