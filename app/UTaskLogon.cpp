/*
 * Decides whether a scheduled task can log on to its database without a window, and adds an SQLite
 * logon to its parameters where one is lacking. Check takes the parameters from the typed text or,
 * for a batch file, from the file's exec line. It then looks for a logon in those parameters, in
 * the session file and last in the window, and stops at the first that settles the matter. The
 * outcome is a reason in Problem, or an empty Problem with the parameters to use.
 */
#include "app/UTaskLogon.h"

#include <filesystem>

#include "app/UDBTransferCmdLineProcessor.h"
#include "database/UDBLogonOption.h"
#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UParameterUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"

namespace qm::UTaskLogon {

namespace {

namespace fs = std::filesystem;

// Both remedies start with a blank because they are appended to a finished sentence. This one is
// for cases where a stored password is needed, the next where logging on is enough.
const char* const kFix =
    " Log on in the window with \"Save Password\" checked, then save the session again (Save Session, OK).";
const char* const kFixLogon = " Log on in the window, then save the session again (Save Session, OK).";

// Each call resumes at the position the one before returned; an empty token ends the list.
TStringList SplitParams(const std::string& text) {
    TStringList params;
    std::string token;
    for (std::size_t pos = UParameterUtil::GetParamStr(text, 0, token); !token.empty();
         pos = UParameterUtil::GetParamStr(text, pos, token))
        params.Add(token);
    return params;
}

// Trimmed, so a value of blanks counts as absent in the checks below.
std::string ParamValue(const TStringList& params, const std::string& name) {
    return UStringUtil::Trim(params.Values(name));
}

// What a logon section keeps of a database that asks for a password: "" when
// it can log on, else why not.
std::string SectionProblem(const std::string& session, const std::string& section) {
    const TMyIniFile ini(session);
    const std::string kind = TDBLogonOption::ReadDBType(session, section);
    if (kind == "Sqlite") return {};
    // The flag and a non-empty password are both needed; either alone still leaves the task unable
    // to log on.
    if (ini.ReadBool(section, "SavePassword", false) && !ini.ReadString(section, "Password", "").empty())
        return {};
    const std::string user = ini.ReadString(section, "Username", "");
    const std::string database = ini.ReadString(section, "Database", "");
    // User "ann" on database "sales" is named as ann@sales, and without a user name just as sales.
    return "The task cannot log on: the session file " + session + " keeps the logon of " +
           (user.empty() ? database : user + "@" + database) + " without its password." + kFix;
}

}  // namespace

bool IsThisProgram(const std::string& program) {
    // Without this, an empty program would match if the own path were empty too.
    if (program.empty()) return false;
    const std::string self = USystemUtil::GetExePath();
    return program == self || fs::path(program).filename() == fs::path(self).filename() ||
           fs::path(program).filename() == "quillmoor";
}

TStringList BatchFileParams(const std::string& batchFile) {
    TStringList params;
    std::error_code ec;
    // The error code overloads keep a missing file from throwing. The size limit keeps a large
    // program from being read whole just to find that it is no script.
    if (!fs::is_regular_file(batchFile, ec) || fs::file_size(batchFile, ec) > 64 * 1024) return params;
    std::string text;
    try {
        text = UFileUtil::ReadTextFile(batchFile);
    } catch (const std::exception&) {
        return params;
    }
    // The pattern starts with a line feed, so exec must begin a line, and the quote at its end is
    // at offset 6, where the loop below starts.
    const std::size_t exec = text.find("\nexec '");
    if (!text.starts_with("#!/bin/sh") || exec == std::string::npos) return params;
    // The words of the line, as the shell reads single-quoted arguments.
    std::string word;
    // Kept apart from word so that an empty argument, written as two quotes, is still added.
    bool inWord = false;
    bool quoted = false;
    // Quoted and unquoted pieces that touch form one word: 'it'\''s' gives it, then an escaped
    // quote, then s, so it's.
    for (std::size_t i = exec + 6; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                word += c;
            continue;
        }
        // Reached only outside quotes; a line end inside quotes belongs to the argument.
        if (c == '\n' || c == '\r') break;
        if (c == '\'') {
            quoted = inWord = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) params.Add(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to add it in the loop.
    if (inWord) params.Add(word);
    // The first word is the program.
    if (params.Count() > 0) params.Delete(0);
    return params;
}

TTaskLogonCheck Check(const std::string& program, const std::string& parameters, const std::string& workDir,
                      TDBLogonOption* windowLogon) {
    // Starts as "unchanged, no problem", which is what the early returns below hand back.
    TTaskLogonCheck check{parameters, {}};
    const bool direct = IsThisProgram(program);
    const TStringList params = direct ? SplitParams(parameters) : BatchFileParams(program);
    if (!direct && params.Count() == 0) return check;
    // Logon parameters of the user's own, such as a database file, are the task's logon.
    if (TDBTransferCmdLineProcessor::HasLogonParams(params)) return check;
    // A task given "a.ini" in folder /home/ann is checked against /home/ann/a.ini, the file it
    // will find when it runs.
    std::string session = ParamValue(params, "session");
    if (!session.empty() && fs::path(session).is_relative() && !workDir.empty())
        session = (fs::path(workDir) / session).string();
    // Nothing to run, or a session file that is not there: the command line says so, this is
    // about the logon only.
    std::error_code ec;
    if (session.empty()) {
        bool runs = false;
        for (const char* name : {"workspace", "sql", "source_sql", "dest_sql"})
            runs = runs || !ParamValue(params, name).empty();
        if (!runs) return check;
    } else if (!fs::is_regular_file(session, ec)) {
        return check;
    }
    // SourceDB comes first, and the first section present decides the result.
    for (const char* section : {"SourceDB", "TargetDB"})
        if (TDBTransferCmdLineProcessor::SessionHasSection(session, section)) {
            check.Problem = SectionProblem(session, section);
            return check;
        }
    const std::string what =
        session.empty() ? "it names no session file" : "the session file " + session + " keeps no logon";
    if (!windowLogon || !windowLogon->Validate()) {
        check.Problem = "The task cannot log on: " + what + ", and the window is not logged on." + kFixLogon;
        return check;
    }
    if (windowLogon->GetDBTypeName() != "Sqlite") {
        // A password never goes onto a command line that anyone may read.
        check.Problem =
            "The task cannot log on: " + what + ", and a password is never put among its parameters." + kFix;
        return check;
    }
    // A batch file's parameters come from its exec line, which is only read here, so a logon
    // cannot be added through Parameters.
    if (!direct) {
        check.Problem =
            "The task cannot log on: " + what + ". Make its batch file again (Create Batch File).";
        return check;
    }
    // The database file as the window opened it, from the root: cron starts the task in another folder.
    std::string database = ParamValue(SplitParams(windowLogon->GetCmdParamsText()), "database");
    // If the absolute path cannot be formed, the name stays as the window gave it. Normalizing
    // works on the text alone: /home/ann/../db/a.db becomes /home/db/a.db.
    const fs::path absolute = fs::absolute(database, ec);
    if (!ec) database = absolute.lexically_normal().string();
    // The name goes between double quotes below with no escaping, so a quote inside would end the
    // value early.
    if (database.find('"') != std::string::npos) {
        check.Problem =
            "The task cannot log on: " + what +
            ", and the database file's name holds a double quote, which a parameter can not carry." +
            kFixLogon;
        return check;
    }
    // Trailing blanks go first, so one blank separates the parts: sql=a becomes sql=a
    // dbtype="Sqlite" database="/home/db/a.db".
    check.Parameters =
        UStringUtil::TrimRight(parameters) + " dbtype=\"Sqlite\" database=\"" + database + "\"";
    return check;
}

}  // namespace qm::UTaskLogon
