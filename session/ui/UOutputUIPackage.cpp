/*
 * Finds the convert page's progress controls by object name and keeps plain pointers to them. The
 * names must match the form's, and the pointers are good only while the form lives.
 */
#include "session/ui/UOutputUIPackage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "foundation/ui/UUIUtil.h"

namespace qm {

void TOutputUIPackage::BindControls(QWidget* form) {
    ConvertBar = UUIUtil::FindControlOrRaise<QProgressBar>(form, "pbConvert");
    MessageLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblMessage");
    NotifyLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblNotify");
    PercentLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblPercent");
    OutputMemo = UUIUtil::FindControlOrRaise<QPlainTextEdit>(form, "memOutput");
}

}  // namespace qm
