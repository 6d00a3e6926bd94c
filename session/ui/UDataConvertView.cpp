/*
 * Silences the registered events of a view's controls and later gives them their handlers back.
 * Handlers wait in SavedHandlers under a key of control and event name, so AttachEvents relies on
 * an earlier DetachEvents.
 */
#include "session/ui/UDataConvertView.h"

#include "foundation/ui/UQtText.h"

namespace qm {

namespace {

// Built from the object name, so two controls of one view with the same name would share a saved
// handler.
std::string Key(const QObject* control, const std::string& eventName) {
    return FromQ(control->objectName()) + "." + eventName;
}

// The entry without the first "<control name>." in it.
std::string EventOf(const std::string& entry, const QObject* control) {
    // For a control named "edit", the entry "edit.OnChange" gives "OnChange". If the control was
    // renamed since, the prefix is not found and the whole entry is returned.
    std::string event = entry;
    const std::string prefix = FromQ(control->objectName()) + ".";
    if (const std::size_t at = event.find(prefix); at != std::string::npos) event.erase(at, prefix.size());
    return event;
}

}  // namespace

void TDataConvertView::AddControlEvent(QObject* control, const std::string& eventName) {
    RegisteredEvents.emplace_back(Key(control, eventName), control);
}

void TDataConvertView::DetachEvent(QObject* control, const std::string& eventName) {
    // Must come before the handler is cleared, or there would be nothing to restore.
    SavedHandlers.SaveHandler(Key(control, eventName), GetControlEvent(control, eventName));
    SetControlEvent(control, eventName, {});
}

void TDataConvertView::AttachEvent(QObject* control, const std::string& eventName) {
    SetControlEvent(control, eventName, SavedHandlers.GetHandler(Key(control, eventName)));
}

void TDataConvertView::DetachEvents() {
    // The QPointer turns null when its control is deleted, and such entries are skipped.
    for (const auto& [entry, control] : RegisteredEvents)
        if (control) DetachEvent(control, EventOf(entry, control));
    EventsDetached = true;
}

void TDataConvertView::AttachEvents() {
    for (const auto& [entry, control] : RegisteredEvents)
        if (control) AttachEvent(control, EventOf(entry, control));
    EventsDetached = false;
}

void TDataConvertView::DoChange(QObject* sender) {
    if (OnChange) OnChange(sender);
}

}  // namespace qm
