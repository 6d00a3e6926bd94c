/*
 * Builds the summary page with a preview and writes a session's description into its memo.
 */
#include "session/ui/UPreviewSummaryDlg.h"

#include "ui_UPreviewSummaryDlg.h"

namespace qm {

TPreviewSummaryDlg::TPreviewSummaryDlg()
    : TSummaryDlg("PreviewSummaryDlg"), ui_(std::make_unique<Ui::PreviewSummaryDlg>()) {
    ui_->setupUi(WorkArea());
}

TPreviewSummaryDlg::~TPreviewSummaryDlg() = default;

// The session is dereferenced at once, so it must not be null.
void TPreviewSummaryDlg::SetSession(TConvertSession* session) { ShowDescription(ui_->memSummary, *session); }

}  // namespace qm
