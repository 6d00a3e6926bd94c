#pragma once
#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class AboutBox;
}

namespace qm {

// The about form: product name, version, copyright, a link and comments.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // "Homepage:" opens the link as an address, "Support:" as a mail address.
    void HyperLink1Click();

    std::unique_ptr<Ui::AboutBox> ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Fills the about form from its texts and shows it modally.
class TAboutBoxDialog {
public:
    bool Execute(QWidget* parent = nullptr);
    // The texts, the running program's version and its icon into the form.
    void Fill(TAboutBox& form) const;

    std::string Copyright;
    std::string Comments;
    std::string ProductName;
    std::string HyperType;
    std::string URL;
};

}  // namespace qm
