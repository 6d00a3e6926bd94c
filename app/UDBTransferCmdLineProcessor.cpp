#include "app/UDBTransferCmdLineProcessor.h"

#include <filesystem>

#include "app/UConvertSessionCmdHandler.h"
#include "database/UDBObjectFactory.h"
#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/ULog.h"
#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "services/dac/UDacSqlText.h"
#include "session/UConvertSessionObjectFactory.h"

namespace qm {

namespace {

bool FileExists(const std::string& fileName) {
    std::error_code ec;
    return !fileName.empty() && std::filesystem::exists(fileName, ec);
}

// Only a regular file is read: opening a FIFO would wait for a writer forever.
bool IsRegularFile(const std::string& fileName) {
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

}  // namespace

bool TDBTransferCmdLineProcessor::HasLogonParams(const TStringList& params) {
    for (std::size_t i = 0; i < params.Count(); ++i) {
        const std::string name = UUtf8::AsciiLower(params.Names(i));
        if (name.find("database") != std::string::npos || name.find("server") != std::string::npos)
            return true;
    }
    return false;
}

bool TDBTransferCmdLineProcessor::SessionHasSection(const std::string& sessionFile,
                                                    const std::string& section) {
    return IsRegularFile(sessionFile) && TMyIniFile(sessionFile).SectionExists(section);
}

std::string TDBTransferCmdLineProcessor::LogonDBKind(const TStringList& params) {
    if (!HasLogonParams(params)) {
        const std::string session = UStringUtil::Trim(params.Values("session"));
        for (const char* section : {"SourceDB", "TargetDB"})
            if (SessionHasSection(session, section)) return TDBLogonOption::ReadDBType(session, section);
    }
    return TDBLogonOption::CmdParamsDBType(params);
}

bool TDBTransferCmdLineProcessor::Execute() {
    SessionFile = ParamValue("session");
    // A file that is no session at all is named before any logon from it is tried.
    if (IsRegularFile(SessionFile) && ParamValue("workspace").empty()) {
        try {
            CheckSessionFile(SessionFile);
        } catch (const EInvalidSession& e) {
            Fail(ExitBadParams);
            Logger->Error(e.what());
            return false;
        }
    }
    WorkspaceFile = ParamValue("workspace");
    if (WorkspaceFile.empty() && SessionFile.empty()) {
        for (const auto& [name, target] :
             {std::pair{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}}) {
            SqlFile = ParamValue(name);
            SqlTarget = target;
            if (!SqlFile.empty()) break;
        }
    }
    // A file named on the command line that is not there is a bad parameter, said before any
    // logon is tried.
    if ((!WorkspaceFile.empty() && !FileFound("workspace", WorkspaceFile)) ||
        (!SessionFile.empty() && !FileFound("session", SessionFile)) ||
        (!SqlFile.empty() && !FileFound("script", SqlFile)))
        return false;
    if (!Logon()) {
        Fail(ExitLogonFailed);
        return false;
    }
    if (!WorkspaceFile.empty()) {
        RunWorkspace();
    } else if (!SessionFile.empty()) {
        RunSession();
    } else if (!SqlFile.empty()) {
        RunSqlFile();
    } else {
        Fail(ExitBadParams);
        Logger->Error("nothing to run: no workspace, session, source_sql, dest_sql or sql parameter.");
    }
    return true;
}

bool TDBTransferCmdLineProcessor::Logon() {
    if (!SourceDBObject && !TargetDBObject) return true;
    const bool byParams = HasLogonParams();
    try {
        if (SourceDBObject &&
            !LogonOne(*SourceDBObject, byParams, TargetDBObject == SourceDBObject, "Source"))
            return false;
        if (TargetDBObject && TargetDBObject != SourceDBObject &&
            !LogonOne(*TargetDBObject, byParams, true, "Target"))
            return false;
    } catch (const std::exception& e) {
        Logger->Error(e.what());
        return false;
    }
    return true;
}

bool TDBTransferCmdLineProcessor::LogonOne(TDBObjectFactory& object, bool byParams, bool mayUseTargetSection,
                                           const char* side) {
    TDBLogon& logon = object.GetLogon();
    const std::string section = std::string(side) + "DB";
    bool connected = false;
    if (byParams) {
        connected = logon.LoginByCmd(Params);
    } else if (SessionHasSection(section)) {
        connected = logon.LoginByIni(SessionFile, section, CommandLinePassword());
    } else if (mayUseTargetSection && SessionHasSection("TargetDB")) {
        connected = logon.LoginByIni(SessionFile, "TargetDB", CommandLinePassword());
    } else {
        // One object serving both sides is the database a load writes into: the message names
        // the side the user chose it for.
        if (mayUseTargetSection && TargetDBObject == &object && SessionHasSection("Load")) side = "Target";
        Logger->Error(std::string("Can not logon ") + side + " DB, no cmd params, no ini values.");
        return false;
    }
    // A logon that ends unconnected without saying why.
    if (!connected) Logger->Error(std::string("Can not logon ") + side + " DB.");
    return connected;
}

std::string TDBTransferCmdLineProcessor::CommandLinePassword() const {
    const std::string oracle = ParamValue("oracle_password");
    return oracle.empty() ? ParamValue("password") : oracle;
}

bool TDBTransferCmdLineProcessor::FileFound(const char* kind, const std::string& fileName) {
    if (IsRegularFile(fileName)) return true;
    Fail(ExitBadParams);
    if (FileExists(fileName))
        Logger->Error(std::string(kind) + " file: " + fileName + " is not a regular file.");
    else
        Logger->Error(std::string(kind) + " file: " + fileName + " not exists.");
    return false;
}

void TDBTransferCmdLineProcessor::RunWorkspace() {
    if (!FileFound("workspace", WorkspaceFile)) return;
    Logger->Info(WorkspaceFile);
    TStringList lines;
    lines.SetText(UFileUtil::ReadTextFile(WorkspaceFile));
    for (const std::string& line : lines) {
        // A stop ends the workspace: the sessions after are not started.
        if (UCancel::Requested()) break;
        SessionFile = line;
        RunSession();
    }
}

void TDBTransferCmdLineProcessor::RunSession() {
    if (!FileFound("session", SessionFile)) return;
    Logger->Info(SessionFile);
    if (!SessionObjectFactory->IsSessionFile(SessionFile)) {
        Fail(ExitBadParams);
        Logger->Error("invalid session file: " + SessionFile);
        return;
    }
    // A session that cannot run is logged; the next workspace line still runs.
    try {
        TConvertSessionCmdHandler handler(*SessionObjectFactory);
        handler.Console = Console.get();
        handler.Run(SessionFile, LogFileName);
        const std::string totals = "Total Convert Records: " + std::to_string(handler.TotalRecords);
        if (handler.Succeeded) {
            InfoAndConsole(totals);
        } else {
            Fail(ExitItemFailed);
            Logger->Error(totals + ", failed (partly) items: " + std::to_string(handler.FailedItems) +
                          " of " + std::to_string(handler.ItemCount));
        }
    } catch (const EInvalidSession& e) {
        Fail(ExitBadParams);
        Logger->Error(e.what());
    } catch (const EItemFault& e) {
        Fail(ExitItemFailed);
        Logger->Error(e.what());
    } catch (const std::exception& e) {
        if (UCancel::Requested()) {
            // Stopped before the run began (the session's source read for its columns, a wait):
            // said as a stopped run is.
            Fail(ExitItemFailed);
            TLog::Global().Debug(std::string("Stopped: ") + e.what());
            InfoAndConsole("Stopped");
            Logger->Error("Total Convert Records: 0, failed (partly) items: 1 of 1");
            return;
        }
        Fail(ExitException);
        Logger->Error(e.what());
    }
}

void TDBTransferCmdLineProcessor::RunSqlFile() {
    TDBObjectFactory* object = SqlTarget == "source" ? SourceDBObject
                               : SqlTarget == "dest" ? TargetDBObject
                               : SourceDBObject      ? SourceDBObject
                                                     : TargetDBObject;
    if (!object) {
        Fail(ExitBadParams);
        Logger->Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
        return;
    }
    Logger->Info("start execute sql.");
    const bool exists = FileExists(SqlFile);
    try {
        // The text as the file holds it: a line break inside a string literal is part of a value.
        const std::string script = UCharsetUtil::DecodeDetected(UFileUtil::ReadFileBytes(SqlFile));
        // The script's text may hold secrets: only its name and size go to the log.
        Logger->Info("sql file: " + SqlFile + ", " +
                     std::to_string(UDacSqlText::SplitStatements(script).size()) + " statements.");
        object->GetSqlExecutor().Execute(script);
    } catch (const std::exception& e) {
        Fail(exists ? ExitSqlFailed : ExitBadParams);
        Logger->Error(std::string("exception: ") + e.what());
    }
    Logger->Info("end execute sql.");
}

}  // namespace qm
