#pragma once
#include <QObject>
#include <QWidget>
#include <string>

#include "foundation/Exception.h"
#include "foundation/ui/UQtText.h"

namespace qm::UUIUtil {

// The form's name as messages show it: its object name.
std::string FormName(const QObject* owner);
// The control of the form with that object name, the letter case ignored (an
// exact match first); null when there is none.
QObject* FindComponentByName(const QObject* owner, const std::string& name);
// Raises "Can not find '<name>' in '<form name>'" when there is none.
QObject* FindComponentOrRaise(const QObject* owner, const std::string& name);
// A control of another class than expected raises "Invalid class typecast".
[[noreturn]] void RaiseInvalidCast(const QObject* control, const char* expected);

// The named control as a T; raises when it is missing or of another class.
template <class T>
T* FindControlOrRaise(const QObject* owner, const std::string& name) {
    QObject* found = FindComponentOrRaise(owner, name);
    if (T* control = qobject_cast<T*>(found)) return control;
    RaiseInvalidCast(found, T::staticMetaObject.className());
}

// The named control as a T, null when the form has none; raises for another class.
template <class T>
T* FindControl(const QObject* owner, const std::string& name) {
    QObject* found = FindComponentByName(owner, name);
    if (!found) return nullptr;
    if (T* control = qobject_cast<T*>(found)) return control;
    RaiseInvalidCast(found, T::staticMetaObject.className());
}

// Gives the control the input focus when it is enabled and visible.
void FocusIfEnabled(QWidget* control);
// Gives the focus to the first control of the page's tab order that takes
// input: shown and enabled, no push or tool button, and no grid that shows
// nothing yet. Nothing happens when the page has none.
void FocusFirstInput(QWidget* page);

// Places a window that is about to be shown at the centre of the program's
// main window, or of the screen while there is none.
void CenterOnMainWindow(QWidget* form);

// Half a width in pixels, an exact half to the even number: what a hidden
// grid column gives each of its neighbours.
int HalfToEven(int width);

// The hourglass for as long as it lives.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace qm::UUIUtil
