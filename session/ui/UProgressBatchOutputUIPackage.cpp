/*
 * Finds the per-item progress controls by object name and keeps plain pointers to them. The names
 * must match the form's, and the pointers are good only while the form lives.
 */
#include "session/ui/UProgressBatchOutputUIPackage.h"

#include <QLabel>
#include <QProgressBar>

#include "foundation/ui/UUIUtil.h"

namespace qm {

void TProgressBatchOutputUIPackage::BindControls(QWidget* form) {
    BatchBar = UUIUtil::FindControlOrRaise<QProgressBar>(form, "pbBatch");
    BatchMessageLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblBatchMessage");
    BatchNotifyLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblBatchNotify");
    BatchPercentLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblBatchPercent");
}

}  // namespace qm
