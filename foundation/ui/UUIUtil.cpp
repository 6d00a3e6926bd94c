/*
 * Helpers for forms: finding controls by object name, giving focus, centring a window and showing
 * a wait cursor. The lookups build on FindComponentByName, and the raising variants add messages
 * that name the form.
 */
#include "foundation/ui/UUIUtil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <cmath>

namespace qm::UUIUtil {

std::string FormName(const QObject* owner) { return owner ? FromQ(owner->objectName()) : std::string(); }

QObject* FindComponentByName(const QObject* owner, const std::string& name) {
    if (!owner || name.empty()) return nullptr;
    const QString wanted = ToQ(name);
    // The search covers nested children as well. The exact match goes first so that, of two names
    // differing only in case, the one asked for wins.
    if (QObject* exact = owner->findChild<QObject*>(wanted)) return exact;
    for (QObject* child : owner->findChildren<QObject*>())
        if (child->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return child;
    return nullptr;
}

QObject* FindComponentOrRaise(const QObject* owner, const std::string& name) {
    if (QObject* found = FindComponentByName(owner, name)) return found;
    throw Exception("Can not find '" + name + "' in '" + FormName(owner) + "'");
}

void RaiseInvalidCast(const QObject* control, const char* expected) {
    throw Exception("Invalid class typecast: '" + FormName(control) + "' is a " +
                    control->metaObject()->className() + ", not a " + expected);
}

void FocusIfEnabled(QWidget* control) {
    if (control && control->isEnabled() && control->isVisible()) control->setFocus();
}

void FocusFirstInput(QWidget* page) {
    // The focus chain is a ring through the whole window, so the walk ends on coming back to page,
    // and widgets outside the page are skipped.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        // isVisibleTo asks whether the control would show if the page did, so this also works
        // before the page is on screen.
        if (!page->isAncestorOf(w) || !w->isVisibleTo(page) || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(w);
            view && (!view->model() || !view->model()->rowCount()))
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

void CenterOnMainWindow(QWidget* form) {
    QRect area;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top) && top->isVisible()) {
            area = top->frameGeometry();
            break;
        }
    // No visible main window was found, so the screen's area without taskbars and the like serves
    // instead.
    if (area.isNull())
        if (const QScreen* screen = form->screen()) area = screen->availableGeometry();
    if (area.isNull()) return;
    QRect frame = form->frameGeometry();
    frame.moveCenter(area.center());
    // move places the outer frame, which is why the frame's corner is used and not that of the
    // client area.
    form->move(frame.topLeft());
}

// Under the default rounding mode 5 gives 2.5 and so 2, while 7 gives 3.5 and so 4.
int HalfToEven(int width) { return static_cast<int>(std::nearbyint(width / 2.0)); }

// Qt stacks override cursors, so each set needs its one restore, and nested instances work.
TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace qm::UUIUtil
