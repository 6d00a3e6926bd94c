#pragma once
#include <memory>

#include "session/ui/UConvertDlg.h"

namespace Ui {
class OutputAllDlg;
}

namespace qm {

// The convert page of source sets: the per-item progress above the
// progress of the current item.
class TOutputAllDlg : public TConvertDlg {
    Q_OBJECT
    QM_CLASS(TOutputAllDlg)
public:
    TOutputAllDlg();
    ~TOutputAllDlg() override;

private:
    std::unique_ptr<Ui::OutputAllDlg> ui_;
};

}  // namespace qm
