#pragma once
#include <memory>

#include "session/ui/USummaryDlg.h"

namespace Ui {
class SimpleSummaryDlg;
}

namespace qm {

// The summary page of every destination but a table: the description and
// the run options.
class TSimpleSummaryDlg : public TSummaryDlg {
    Q_OBJECT
    QM_CLASS(TSimpleSummaryDlg)
public:
    TSimpleSummaryDlg();
    ~TSimpleSummaryDlg() override;

    void SetSession(TConvertSession* session) override;

private:
    std::unique_ptr<Ui::SimpleSummaryDlg> ui_;
};

}  // namespace qm
