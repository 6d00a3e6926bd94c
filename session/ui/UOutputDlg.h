#pragma once
#include <memory>

#include "session/ui/UConvertDlg.h"

namespace Ui {
class OutputDlg;
}

namespace qm {

// The convert page of sessions of one source item.
class TOutputDlg : public TConvertDlg {
    Q_OBJECT
    QM_CLASS(TOutputDlg)
public:
    TOutputDlg();
    ~TOutputDlg() override;

private:
    std::unique_ptr<Ui::OutputDlg> ui_;
};

}  // namespace qm
