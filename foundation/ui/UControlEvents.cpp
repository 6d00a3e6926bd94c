/*
 * Gives controls named events on top of their Qt signals. SetControlEvent finds or creates a
 * TEventBinding, a hidden child object of the control named after the event, which holds the
 * handler and the connections that run it. When a signal fires, the binding calls the handler it
 * holds at that moment, so a handler can be swapped without reconnecting. TControlEventScope
 * remembers what was set through it and clears those events when it is destroyed.
 */
#include "foundation/ui/UControlEvents.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QTreeView>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"

namespace qm {

namespace {

using TConnections = std::vector<QMetaObject::Connection>;

// The Qt signals behind an event of a control; empty when it has no such event.
TConnections ConnectSignals(QObject* control, const std::string& event, const std::function<void()>& fire) {
    // The control is the context object of the connection, even when the sender is a part of it
    // such as a line edit, so the connection ends with either of them.
    const auto on = [&](auto* sender, auto signal) { return QObject::connect(sender, signal, control, fire); };
    if (event == "OnChange") {
        if (auto* edit = qobject_cast<TBrowseEdit*>(control)) return {on(edit, &TBrowseEdit::changed)};
        if (auto* edit = qobject_cast<QLineEdit*>(control)) return {on(edit, &QLineEdit::textChanged)};
        if (auto* spin = qobject_cast<QSpinBox*>(control)) return {on(spin, &QSpinBox::valueChanged)};
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return {on(memo, &QPlainTextEdit::textChanged)};
        if (auto* memo = qobject_cast<QTextEdit*>(control)) return {on(memo, &QTextEdit::textChanged)};
        if (auto* group = qobject_cast<TRadioGroup*>(control)) return {on(group, &TRadioGroup::itemIndexChanged)};
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // Both signals come from the user alone, not from code. The line edit exists only in
            // an editable combo box; otherwise the choice is all there is to connect.
            TConnections connections{on(combo, &QComboBox::activated)};
            if (QLineEdit* typed = combo->lineEdit()) connections.push_back(on(typed, &QLineEdit::textEdited));
            return connections;
        }
        // A tree without a model has no selection model and counts as having no such event, so the
        // model must be set before the handler.
        if (auto* tree = qobject_cast<QTreeView*>(control); tree && tree->selectionModel())
            return {on(tree->selectionModel(), &QItemSelectionModel::currentChanged)};
    } else if (event == "OnClick") {
        // A checkable button is heard through toggled alone, so one press runs the handler once
        // and a state changed by code runs it too.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            return {button->isCheckable() ? on(button, &QAbstractButton::toggled) : on(button, &QAbstractButton::clicked)};
        if (auto* group = qobject_cast<TRadioGroup*>(control)) return {on(group, &TRadioGroup::itemIndexChanged)};
    } else if (event == "OnSelect") {
        if (auto* combo = qobject_cast<QComboBox*>(control)) return {on(combo, &QComboBox::activated)};
    } else if (event == "OnCellEdit") {
        if (auto* grid = qobject_cast<TColumnGrid*>(control)) return {on(grid, &TColumnGrid::cellEdited)};
    }
    return {};
}

QString BindingName(const std::string& event) { return QStringLiteral("qm.event.") + ToQ(event); }

// One event property of a control: its handler and, while it has one, the
// signal connections that run it. A child of the control, so it dies with it.
class TEventBinding : public QObject {
public:
    TEventBinding(QObject* control, const std::string& event) : QObject(control), control_(control), event_(event) {
        setObjectName(BindingName(event));
        // Checked now, so a wrong name fails where it is set.
        TConnections probe = ConnectSignals(control, event, [] {});
        // Throwing from the constructor also undoes the QObject base, so no half-made binding
        // stays among the control's children.
        if (probe.empty())
            throw Exception("Control '" + FromQ(control->objectName()) + "' has no event " + event);
        for (const auto& c : probe) QObject::disconnect(c);
    }

    void SetHandler(TNotifyEvent handler) {
        handler_ = std::move(handler);
        // Replacing one handler by another keeps the existing connections; connecting again would
        // run the handler twice per signal. Clearing drops them but leaves the binding for later
        // use.
        if (handler_ && connections_.empty()) {
            connections_ = ConnectSignals(control_, event_, [this] { Fire(); });
        } else if (!handler_) {
            for (const auto& c : connections_) QObject::disconnect(c);
            connections_.clear();
        }
    }
    const TNotifyEvent& Handler() const { return handler_; }

private:
    void Fire() {
        // A copy: the handler may replace itself while it runs.
        const TNotifyEvent handler = handler_;
        // The sender passed on is the control the event was set on, even when a line edit or
        // selection model emitted the signal.
        if (handler) RunGuarded([&] { handler(control_); });
    }

    QObject* control_;
    std::string event_;
    TNotifyEvent handler_;
    TConnections connections_;
};

TEventBinding* FindBinding(const QObject* control, const std::string& event) {
    // Only bindings carry these names.
    return static_cast<TEventBinding*>(control->findChild<QObject*>(BindingName(event), Qt::FindDirectChildrenOnly));
}

}  // namespace

void SetControlEvent(QObject* control, const std::string& eventName, TNotifyEvent handler) {
    TEventBinding* binding = FindBinding(control, eventName);
    if (!binding) {
        // Clearing an event that was never set does nothing, and so does not raise for an unknown
        // event name either.
        if (!handler) return;
        binding = new TEventBinding(control, eventName);
    }
    binding->SetHandler(std::move(handler));
}

TNotifyEvent GetControlEvent(const QObject* control, const std::string& eventName) {
    const TEventBinding* binding = FindBinding(control, eventName);
    return binding ? binding->Handler() : TNotifyEvent();
}

TControlEventScope::~TControlEventScope() {
    // The pointer is null once its control is gone. The event is cleared whatever handler it holds
    // by then; clearing it twice, after two calls of Set, does no harm.
    for (const auto& [control, event] : set_)
        if (control) SetControlEvent(control, event, {});
}

void TControlEventScope::Set(QObject* control, const std::string& eventName, TNotifyEvent handler) {
    // Comes first, so that an event the control does not have raises before anything is recorded.
    SetControlEvent(control, eventName, std::move(handler));
    set_.emplace_back(control, eventName);
}

}  // namespace qm
