#pragma once
#include <string>

namespace qm {

class TDBObjectFactory;

// The main window's door to logging on and off its DB object.
class TDBFacade {
public:
    void SetDBObject(TDBObjectFactory* dbObject) { DBObject = dbObject; }
    // Disconnects, then shows the logon form; true when connected afterwards.
    bool Logon();
    // True when the connection is closed afterwards.
    bool Logoff();
    bool IsConnected() const;
    // "user@server:port:database", each part only when set.
    std::string GetConnectionText() const;

    TDBObjectFactory* DBObject = nullptr;  // not owned
};

}  // namespace qm
