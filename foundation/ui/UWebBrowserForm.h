#pragma once
#include <QDialog>
#include <string>

class QTextBrowser;

namespace qm {

// "Web Browser": shows an HTML text from memory; nothing is fetched from
// anywhere, links included.
class TWebBrowserForm : public QDialog {
    Q_OBJECT
public:
    explicit TWebBrowserForm(QWidget* parent = nullptr);

    // The text trimmed, with "<html>" put in front when it does not begin so.
    void LoadHtml(const std::string& html);

    std::string Html;  // what was loaded
    QTextBrowser* WebBrowser;
};

// Shows the HTML text modally, maximised when asked.
void ShowHtml(const std::string& html, bool maximised);

}  // namespace qm
