#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// A change or click handler; sender is the control that fired, or null.
using TNotifyEvent = std::function<void(QObject* sender)>;

// The event properties of controls: each control has at most one handler per
// event name, so that forms can bind and rebind handlers by name, and assigning
// an empty one disconnects it. Handlers run through the slot guard.
//
// Event names and what fires them:
// - "OnChange": edits (QLineEdit, file and folder edits), spin edits, memos,
//   radio groups and tree views on every change, also one made by code; combo
//   boxes only on the user's choice or typing.
// - "OnClick": buttons when pressed; check boxes and radio buttons on every
//   change of their state; radio groups on every change of the selection.
// - "OnSelect": combo boxes on the user's choice.
// - "OnCellEdit": column grids when the user changes a cell.
// Any other pair raises "Control '<name>' has no event <event>".
void SetControlEvent(QObject* control, const std::string& eventName, TNotifyEvent handler);
// The handler, empty when none is set.
TNotifyEvent GetControlEvent(const QObject* control, const std::string& eventName);

// Handlers set through it are taken off their controls when it is destroyed,
// so a control that outlives the object whose handler it runs calls nothing.
class TControlEventScope {
public:
    TControlEventScope() = default;
    TControlEventScope(const TControlEventScope&) = delete;
    TControlEventScope& operator=(const TControlEventScope&) = delete;
    ~TControlEventScope();

    void Set(QObject* control, const std::string& eventName, TNotifyEvent handler);

private:
    std::vector<std::pair<QPointer<QObject>, std::string>> set_;
};

}  // namespace qm
