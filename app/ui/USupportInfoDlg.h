#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class SupportInfoDlg;
}

namespace qm {

// What a support request needs about the connection and the local Oracle
// client: homes, the tnsnames.ora file and its names; Copy puts it all on
// the clipboard.
class TSupportInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSupportInfoDlg(QWidget* parent = nullptr);
    ~TSupportInfoDlg() override;

    // Fills the memos; runs when the dialog is made.
    void FormShow();
    void btnCopyClick();
    void btnCloseClick() { close(); }

    std::unique_ptr<Ui::SupportInfoDlg> ui;
};

}  // namespace qm
