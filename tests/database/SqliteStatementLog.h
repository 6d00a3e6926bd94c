#pragma once
#include <memory>
#include <string>
#include <vector>

#include "services/dac/UDacProvider.h"
#include "services/dac/sqlite/USqliteProvider.h"

// While alive, the provider "SQLite" is the real backend behind a session that
// notes the text of every statement it prepares. Sessions opened before it
// was made are not seen. Tests only: one at a time.
class TSqliteStatementLog {
public:
    TSqliteStatementLog() {
        Active() = this;
        qm::RegisterDacProvider("SQLite", &Create);
    }
    ~TSqliteStatementLog() {
        qm::RegisterSqliteProvider();
        Active() = nullptr;
    }
    TSqliteStatementLog(const TSqliteStatementLog&) = delete;
    TSqliteStatementLog& operator=(const TSqliteStatementLog&) = delete;

    // How many noted statements contain the text (any case of ASCII letters).
    std::size_t CountContaining(const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& s : Statements) n += Lower(s).find(Lower(text)) != std::string::npos;
        return n;
    }

    std::vector<std::string> Statements;

private:
    static std::string Lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    class TSession : public qm::TDacSession {
    public:
        explicit TSession(std::unique_ptr<qm::TDacSession> inner) : inner_(std::move(inner)) {}
        std::unique_ptr<qm::TDacStatement> Prepare(const std::string& sql,
                                                   const std::vector<std::string>& paramNames) override {
            if (Active() != nullptr) Active()->Statements.push_back(sql);
            return inner_->Prepare(sql, paramNames);
        }
        void StartTransaction() override { inner_->StartTransaction(); }
        void Commit() override { inner_->Commit(); }
        void Rollback() override { inner_->Rollback(); }
        bool InTransaction() const override { return inner_->InTransaction(); }
        std::string ServerVersion() override { return inner_->ServerVersion(); }
        qm::TDacRows MetaData(const std::string& kind, const qm::TStringList& restrictions) override {
            return inner_->MetaData(kind, restrictions);
        }

    private:
        std::unique_ptr<qm::TDacSession> inner_;
    };

    static TSqliteStatementLog*& Active() {
        static TSqliteStatementLog* active = nullptr;
        return active;
    }
    static std::unique_ptr<qm::TDacSession> Create(const qm::TDacConnectParams& params) {
        return std::make_unique<TSession>(qm::CreateSqliteSession(params));
    }
};
