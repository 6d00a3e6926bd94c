#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/UStringList.h"
#include "services/dac/UDacProvider.h"

namespace qm {

// Told before its connection closes or goes away, so that it can drop what
// it holds of the session.
class TConnectionClient {
public:
    virtual void ConnectionClosing(bool destroyed) = 0;

protected:
    ~TConnectionClient() = default;
};

// One database connection through a provider ("SQLite" or "Oracle").
// Statements run in auto-commit mode unless a transaction was started.
class TUniConnection {
public:
    TUniConnection() = default;
    TUniConnection(const TUniConnection&) = delete;
    TUniConnection& operator=(const TUniConnection&) = delete;
    ~TUniConnection();

    std::string ProviderName;
    // Oracle: a net service name, or host:port:sid (also :sn=service,
    // :sid=sid) with the option Direct=True. SQLite: unused.
    std::string Server;
    int Port = 0;
    // SQLite: the database file, created when it does not exist.
    std::string Database;
    std::string Username;
    std::string Password;
    // Provider options as name=value: "Direct", "ConnectMode", "UseUnicode", "CharLength".
    TStringList SpecificOptions;

    // Settings take effect at the next Connect.
    void Connect();
    // Closes the open queries first; an open transaction is rolled back.
    void Disconnect();
    bool Connected() const { return session_ != nullptr; }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    // The server's version text (SQLite: the library version).
    std::string ServerVersion();
    // From any thread: breaks off the statement that runs on the connection now, which
    // raises the backend's error on its own thread, and every statement after it while the
    // work that uses the connection (TUse) goes on.
    void Interrupt();

    // A connection is used by one thread at a time. Work that runs on a thread of its own holds
    // a TUse for as long as it may use the connection; the window's thread asks Busy before it
    // uses the connection and leaves it alone meanwhile.
    class TUse {
    public:
        explicit TUse(TUniConnection* connection) : connection_(connection) {
            if (connection_) ++connection_->users_;
        }
        ~TUse() {
            if (connection_) connection_->EndUse();
        }
        TUse(const TUse&) = delete;
        TUse& operator=(const TUse&) = delete;

    private:
        TUniConnection* connection_;
    };
    bool Busy() const { return users_.load() > 0; }

    // The open session; connects first when needed.
    TDacSession& Session();

    void AddClient(TConnectionClient* client);
    void RemoveClient(TConnectionClient* client);

private:
    // The last use ended: an interrupt asked of it ends with it.
    void EndUse();
    void CloseClients(bool destroyed);

    std::unique_ptr<TDacSession> session_;
    // Keeps the session alive while another thread interrupts it.
    std::mutex sessionLock_;
    std::vector<TConnectionClient*> clients_;
    std::atomic<int> users_{0};
};

}  // namespace qm
