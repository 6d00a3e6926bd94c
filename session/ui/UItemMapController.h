#pragma once
#include "session/ui/UDataConvertController.h"

namespace qm {

// The controller of a session's item map: it follows the source and
// destination sets and shows each item's run afterwards.
class TItemMapController : public TDataConvertController {
    QM_CLASS(TItemMapController)
public:
    virtual void SourceSetChanged() = 0;
    virtual void DestSetChanged(QObject* sender) = 0;
    virtual void AfterRun() = 0;
};

// The item map of sessions without an item map page: it does nothing.
class TNullItemMapController : public TItemMapController {
    QM_CLASS(TNullItemMapController)
public:
    void SourceSetChanged() override {}
    void DestSetChanged(QObject*) override {}
    void AfterRun() override {}
};

}  // namespace qm
