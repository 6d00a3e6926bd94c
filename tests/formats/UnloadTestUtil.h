#pragma once
// A SQLite database as the process's source, and session files of the unload
// road run by the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "RunQuillmoor.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "foundation/UStringUtil.h"
#include "services/dac/UUniQuery.h"

namespace qm::test {

// A SQLite database file as the source database of the process.
class UnloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDatabaseClasses();
        db = std::make_unique<TDBObjectFactory>("Sqlite");
        db->GetConnection().Database = dir.Path("source.db");
        transfer.SetConnection(&db->GetConnection());
        SourceDBObject = db.get();
        SourceConvertObjectFactory = &transfer;
    }
    void TearDown() override {
        SourceDBObject = nullptr;
        SourceConvertObjectFactory = nullptr;
        db.reset();
    }

    void Exec(const std::string& sql) {
        TUniQuery q(&db->GetConnection());
        q.SetSQL(sql);
        q.Execute();
    }

    // The first lines of an unload section: the conversion, its source and
    // destination types, UTF-8 files.
    static std::vector<std::string> UnloadSection(const std::string& convertType,
                                                  const std::string& destType) {
        return {"[Unload]", "ConvertType=" + convertType,
                "SourceType=" + UStringUtil::BeforeFirst(convertType, "To"), "DestType=" + destType,
                "Encoding=UTF-8"};
    }

    // A session file of the lines given ("[Unload]" first, "key=value" after)
    // that logs on to the source database.
    std::string WriteSession(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        text += "[SourceDB]\r\nDBType=Sqlite\r\nDatabase=" + dir.Path("source.db") + "\r\n";
        return dir.Write(name, text);
    }

    // Runs the program on the session file without a display; the run log
    // is part of the failure message.
    ::testing::AssertionResult Run(const std::string& sessionFile) {
        const std::string log = dir.Path("run.log");
        std::filesystem::remove(log);
        const int code = RunProgram({"session=" + sessionFile, "logfile=" + log});
        if (code == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "exit code " << code << "\n" << Read(log);
    }

    // The program's exit code, run in the test's folder.
    int RunProgram(const std::vector<std::string>& args) { return RunQuillmoor(args, dir.Path("")); }

    static std::string Read(const std::string& path) { return TTempDir::Read(path); }

    TTempDir dir;
    std::unique_ptr<TDBObjectFactory> db;
    TDBTransferObjectFactory transfer;
};

}  // namespace qm::test
