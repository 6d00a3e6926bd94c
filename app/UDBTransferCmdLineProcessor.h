#pragma once
#include <string>
#include <vector>

#include "app/UCmdLineProcessor.h"

namespace qm {

class TDBObjectFactory;

// The command line of the transfer tools. A workspace, session or script file
// it names that does not exist is a bad parameter, reported before any logon.
// Then it logs on: with the logon parameters when a parameter name holds
// "database" or "server", else with the "session" file's [SourceDB] (or, for
// a shared DB object, [TargetDB]) section. Then it runs, in this precedence, a "workspace" (a file of
// session file names, one per line), the "session" file, or a SQL script
// ("source_sql", "dest_sql", "sql").
class TDBTransferCmdLineProcessor : public TCmdLineProcessor {
    QM_CLASS(TDBTransferCmdLineProcessor)
public:
    using TCmdLineProcessor::TCmdLineProcessor;

    void SetSourceDBObject(TDBObjectFactory* object) { SourceDBObject = object; }
    void SetTargetDBObject(TDBObjectFactory* object) { TargetDBObject = object; }

    // False for a missing file or a failed logon, after which nothing runs.
    bool Execute() override;
    // True with no DB object at all; false after a logon that raised (logged).
    bool Logon();
    bool HasLogonParams() const { return HasLogonParams(Params); }
    bool SessionHasSection(const std::string& section) const {
        return SessionHasSection(SessionFile, section);
    }
    // Every line runs, whatever the ones before it did.
    void RunWorkspace();
    void RunSession();
    void RunSqlFile();

    // Some parameter name, lower-cased, holds "database" or "server".
    static bool HasLogonParams(const TStringList& params);
    // The file exists and has the section (name compared without case).
    static bool SessionHasSection(const std::string& sessionFile, const std::string& section);
    // The database kind the logon of these parameters will use: that of the
    // logon parameters ("dbtype"), else that of the session file's logon
    // section; "Oracle" when none names one.
    static std::string LogonDBKind(const TStringList& params);

    std::string WorkspaceFile;
    std::string SessionFile;  // the "session" parameter, then the workspace line being run
    std::string SqlFile;
    std::string SqlTarget;                       // "source", "dest" or "check"
    TDBObjectFactory* SourceDBObject = nullptr;  // not owned
    TDBObjectFactory* TargetDBObject = nullptr;  // not owned; in this product the source object

private:
    // Logs "<kind> file: <name> not exists." when the file is missing.
    bool FileFound(const char* kind, const std::string& fileName);
    // The password the command line gives (oracle_password=, else password=), for a logon from
    // the session file that keeps none.
    std::string CommandLinePassword() const;
    // Logs on one DB object; false (and the message logged) without a way to.
    bool LogonOne(TDBObjectFactory& object, bool byParams, bool mayUseTargetSection, const char* side);
};

}  // namespace qm
