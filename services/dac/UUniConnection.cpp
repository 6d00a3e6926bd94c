/*
 * Opens a session on first need and shares it among registered clients. Clients are told before
 * the session goes, while they can still release what they hold of it. The mutex guards replacing
 * the session pointer against Interrupt, which may come from another thread.
 */
#include "services/dac/UUniConnection.h"

#include <algorithm>

#include "foundation/Exception.h"

namespace qm {

TUniConnection::~TUniConnection() {
    CloseClients(true);
    const std::lock_guard guard(sessionLock_);
    session_.reset();
}

void TUniConnection::Connect() {
    if (session_) return;
    TDacConnectParams params;
    params.Server = Server;
    params.Port = Port;
    params.Database = Database;
    params.Username = Username;
    params.Password = Password;
    params.Options.Assign(SpecificOptions);
    // Created before the lock is taken; if this throws, session_ stays null and a later call tries
    // again.
    std::unique_ptr<TDacSession> session = CreateDacSession(ProviderName, params);
    const std::lock_guard guard(sessionLock_);
    session_ = std::move(session);
}

void TUniConnection::Disconnect() {
    if (!session_) return;
    CloseClients(false);
    // Outlives the inner block, so the session is destroyed after the lock is released and
    // Interrupt need not wait for the close.
    std::unique_ptr<TDacSession> session;
    {
        const std::lock_guard guard(sessionLock_);
        session = std::move(session_);
    }
}

void TUniConnection::Interrupt() {
    const std::lock_guard guard(sessionLock_);
    if (session_) session_->Interrupt();
}

void TUniConnection::EndUse() {
    // With two overlapping uses, the first end leaves 1 and returns; the second reaches 0 and
    // clears the interrupt.
    if (--users_ > 0) return;
    const std::lock_guard guard(sessionLock_);
    if (session_) session_->ClearInterrupt();
}

void TUniConnection::StartTransaction() {
    Session().StartTransaction();
}

void TUniConnection::Commit() {
    Session().Commit();
}

void TUniConnection::Rollback() {
    Session().Rollback();
}

bool TUniConnection::InTransaction() const {
    // Does not connect: without a session the answer is false.
    return session_ && session_->InTransaction();
}

std::string TUniConnection::ServerVersion() {
    return Session().ServerVersion();
}

TDacSession& TUniConnection::Session() {
    Connect();
    return *session_;
}

void TUniConnection::AddClient(TConnectionClient* client) {
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void TUniConnection::RemoveClient(TConnectionClient* client) {
    std::erase(clients_, client);
}

void TUniConnection::CloseClients(bool destroyed) {
    // A client may remove itself while it is told.
    const std::vector<TConnectionClient*> clients = clients_;
    for (TConnectionClient* c : clients) c->ConnectionClosing(destroyed);
    if (destroyed) clients_.clear();
}

}  // namespace qm
