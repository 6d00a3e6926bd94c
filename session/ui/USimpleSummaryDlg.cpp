/*
 * Builds the page from its form and shows a session's description in the memo.
 */
#include "session/ui/USimpleSummaryDlg.h"

#include "ui_USimpleSummaryDlg.h"

namespace qm {

TSimpleSummaryDlg::TSimpleSummaryDlg() : TSummaryDlg("SimpleSummaryDlg"), ui_(std::make_unique<Ui::SimpleSummaryDlg>()) {
    ui_->setupUi(WorkArea());
}

TSimpleSummaryDlg::~TSimpleSummaryDlg() = default;

// The session is dereferenced here, so it must not be null.
void TSimpleSummaryDlg::SetSession(TConvertSession* session) { ShowDescription(ui_->memSummary, *session); }

}  // namespace qm
