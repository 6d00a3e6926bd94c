/*
 * Shows HTML text in a modal window around a text browser that loads no resources and follows no
 * links. ShowHtml builds the form, loads the text and blocks until it is closed.
 */
#include "foundation/ui/UWebBrowserForm.h"

#include <QApplication>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"

namespace qm {

namespace {
// Images, style sheets and links of an answer stay where they are.
class TOfflineBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    // setHtml passes its text directly, not through here; what the text refers to gets an empty
    // result.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};
}  // namespace

TWebBrowserForm::TWebBrowserForm(QWidget* parent) : QDialog(parent), WebBrowser(new TOfflineBrowser(this)) {
    setObjectName(QStringLiteral("WebBrowserForm"));
    setWindowTitle(QStringLiteral("Web Browser"));
    resize(584, 362);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->setOpenLinks(false);
    WebBrowser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser);
}

void TWebBrowserForm::LoadHtml(const std::string& html) {
    Html = UStringUtil::Trim(html);
    // The comparison is exact: a text starting with "<HTML>" or a tag with attributes also gets
    // "<html>" in front.
    if (!Html.starts_with("<html>")) Html = "<html>" + Html;
    WebBrowser->setHtml(ToQ(Html));
}

void ShowHtml(const std::string& html, bool maximised) {
    TWebBrowserForm form(QApplication::activeWindow());
    form.LoadHtml(html);
    // Or-ing the flag in keeps the window's other states.
    if (maximised) form.setWindowState(form.windowState() | Qt::WindowMaximized);
    form.exec();
}

}  // namespace qm
