/*
 * Passes logon, logoff and status requests to the logon object of a borrowed DB object. Without
 * one, logging on fails, logging off succeeds and the connection text is empty.
 */
#include "app/ui/UDBFacade.h"

#include "database/UDBObjectFactory.h"

namespace qm {

bool TDBFacade::Logon() {
    if (!DBObject) return false;
    DBObject->GetLogon().Disconnect();
    return DBObject->GetLogon().LoginByDialog();
}

bool TDBFacade::Logoff() {
    if (!DBObject) return true;
    DBObject->GetLogon().Disconnect();
    return !DBObject->GetLogon().IsConnected();
}

bool TDBFacade::IsConnected() const { return DBObject && DBObject->GetLogon().IsConnected(); }

std::string TDBFacade::GetConnectionText() const { return DBObject ? DBObject->GetLogon().GetConnectionText() : ""; }

}  // namespace qm
