/*
 * Builds the convert page of source sets and hands its memo to the base class.
 */
#include "session/ui/UOutputAllDlg.h"

#include "ui_UOutputAllDlg.h"

namespace qm {

TOutputAllDlg::TOutputAllDlg() : TConvertDlg("OutputAllDlg"), ui_(std::make_unique<Ui::OutputAllDlg>()) {
    ui_->setupUi(WorkArea());
    OutputMemo = ui_->memOutput;
}

TOutputAllDlg::~TOutputAllDlg() = default;

}  // namespace qm
