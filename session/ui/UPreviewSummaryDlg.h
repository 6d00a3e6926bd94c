#pragma once
#include <memory>

#include "session/ui/USummaryDlg.h"

namespace Ui {
class PreviewSummaryDlg;
}

namespace qm {

// The summary page of loads into a table: the description, a preview grid
// of the rows to convert and the run options.
class TPreviewSummaryDlg : public TSummaryDlg {
    Q_OBJECT
    QM_CLASS(TPreviewSummaryDlg)
public:
    TPreviewSummaryDlg();
    ~TPreviewSummaryDlg() override;

    void SetSession(TConvertSession* session) override;

private:
    std::unique_ptr<Ui::PreviewSummaryDlg> ui_;
};

}  // namespace qm
