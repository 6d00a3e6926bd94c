/*
 * Turns a label into a link: a left-button release reaches Click, which hands URL to the desktop
 * through OpenURL and then recolours the text. An empty URL makes the click do nothing.
 */
#include "foundation/ui/UHyperLink.h"

#include <QMouseEvent>

#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"

namespace qm {

namespace {
// The results of a shell open that this layer can give.
constexpr int kOpened = 33;
// Callers test for above 32, so 33 reads as success and 31 as a failure already shown.
constexpr int kNoAssociation = 31;
}  // namespace

THyperLink::THyperLink(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    f.setPointSize(8);
    setFont(f);
    SetColor("blue");
}

void THyperLink::SetColor(const char* color) {
    setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
}

int THyperLink::OpenURL(const std::string& url) {
    if (Dialogs().OpenDocument(url)) return kOpened;
    Dialogs().MessageDlg("There is no application associated with the given filename extension.",
                         TMsgDlgType::Error, mbOK);
    return kNoAssociation;
}

void THyperLink::Click() {
    if (URL.empty()) return;
    OpenURL(URL);
    SetColor("purple");
}

void THyperLink::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // RunGuarded keeps an exception from the open or its error box out of Qt's event loop.
    if (event->button() == Qt::LeftButton) RunGuarded([this] { Click(); });
}

}  // namespace qm
