/*
 * Builds the single-item convert page and hands its memo to the base class.
 */
#include "session/ui/UOutputDlg.h"

#include "ui_UOutputDlg.h"

namespace qm {

TOutputDlg::TOutputDlg() : TConvertDlg("OutputDlg"), ui_(std::make_unique<Ui::OutputDlg>()) {
    ui_->setupUi(WorkArea());
    OutputMemo = ui_->memOutput;
}

TOutputDlg::~TOutputDlg() = default;

}  // namespace qm
