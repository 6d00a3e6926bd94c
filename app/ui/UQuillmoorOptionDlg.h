#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class QuillmoorOptionDlg;
}

namespace qm {

// The program settings of config.ini: read buffer, Oracle date language,
// default field type and decimal separator of table creation, and whether
// an empty export makes a file. OK saves them, in force at once.
class TQuillmoorOptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit TQuillmoorOptionDlg(QWidget* parent = nullptr);
    ~TQuillmoorOptionDlg() override;

    // The field types of the target DB object's table creator.
    void FillFieldTypes();
    // An empty decimal separator text keeps the current separator.
    void btnOKBtnClick();
    void btnCancelBtnClick() { reject(); }

    std::unique_ptr<Ui::QuillmoorOptionDlg> ui;
};

}  // namespace qm
