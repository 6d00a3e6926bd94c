#pragma once
#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TextViewerForm;
}

namespace qm {

// A long or binary cell value, shown modally in a read-only memo.
class TTextViewerForm : public QDialog {
    Q_OBJECT

public:
    explicit TTextViewerForm(QWidget* parent = nullptr);
    ~TTextViewerForm() override;

    void ShowText(const std::string& text);
    std::string Text() const;

private:
    std::unique_ptr<Ui::TextViewerForm> ui_;
};

}  // namespace qm
