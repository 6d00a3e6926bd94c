#pragma once
#include <QObject>
#include <QPointer>
#include <string>
#include <utility>
#include <vector>

#include "foundation/UObject.h"
#include "foundation/ui/UControlEvents.h"
#include "session/ui/UNotifyEventMap.h"

namespace qm {

// Wraps the controls of one part on a page: their values, their change
// events and their validation. Events registered with AddControlEvent can be
// switched off while a model is loaded into the controls (DetachEvents) and
// on again afterwards; other events of the controls stay live.
class TDataConvertView : public TObject {
    QM_CLASS(TDataConvertView)
public:
    TDataConvertView() = default;

    // Registers control.event for DetachEvents and AttachEvents.
    void AddControlEvent(QObject* control, const std::string& eventName);
    // Saves the control's handler (the first one saved under its key wins)
    // and leaves the event without one.
    void DetachEvent(QObject* control, const std::string& eventName);
    // Gives the event the handler saved for it.
    void AttachEvent(QObject* control, const std::string& eventName);
    void DetachEvents();
    // Only after DetachEvents of the same view.
    void AttachEvents();
    // Fires OnChange; the views' control handlers call it.
    void DoChange(QObject* sender);
    // True in the base; a view checks its controls, shows a message for the
    // first problem and answers false.
    virtual bool Validate() { return true; }

    // Sets a handler on a control; the view takes it off when it is freed.
    void SetEvent(QObject* control, const std::string& eventName, TNotifyEvent handler) {
        Events.Set(control, eventName, std::move(handler));
    }

    // "<control name>.<event name>" and the control.
    std::vector<std::pair<std::string, QPointer<QObject>>> RegisteredEvents;
    TNotifyEvent OnChange;
    bool EventsDetached = false;
    TNotifyEventMap SavedHandlers;

protected:
    TControlEventScope Events;
};

}  // namespace qm
