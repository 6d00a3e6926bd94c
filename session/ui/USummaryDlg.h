#pragma once
#include "session/UConvertSession.h"
#include "session/ui/UWizardDlg.h"

class QPlainTextEdit;

namespace qm {

// The summary page: what the session converts and the run options.
class TSummaryDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSummaryDlg)
public:
    // "memSummary" shows the session's description.
    virtual void SetSession(TConvertSession* session) = 0;

protected:
    using TWizardDlg::TWizardDlg;
    static void ShowDescription(QPlainTextEdit* memo, TConvertSession& session);
};

}  // namespace qm
