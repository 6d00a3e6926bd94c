#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class LogViewerForm;
}

namespace qm {

// The in-memory debug log, read-only.
class TLogViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogViewerForm(QWidget* parent = nullptr);
    ~TLogViewerForm() override;

    // The debug log's last part into the memo.
    void LoadLog();

    std::unique_ptr<Ui::LogViewerForm> ui;
};

}  // namespace qm
