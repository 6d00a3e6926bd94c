/*
 * Fills the summary memo from the session's description, turning CRLF line ends into the plain LF
 * the memo gets.
 */
#include "session/ui/USummaryDlg.h"

#include <QPlainTextEdit>

#include "foundation/ui/UQtText.h"

namespace qm {

void TSummaryDlg::ShowDescription(QPlainTextEdit* memo, TConvertSession& session) {
    QString text = ToQ(session.Describe());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(text);
}

}  // namespace qm
