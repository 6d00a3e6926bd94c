#pragma once
// A SQLite database as the process's source, and session files of the unload
// road run through the session engine with the product's part names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../foundation/TempDir.h"
#include "database/UBlobUnloadOptions.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTransferGlobalStore.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "formats/UUnloadClassInit.h"
#include "foundation/UMyIniFile.h"
#include "platform/dac/UUniQuery.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/ULogConvertOutputer.h"

namespace qm::test {

// The product's unload vocabulary: session kinds and the part classes of
// the table, query and table-set sources and of the text destination.
class TUnloadTestFactory : public TConvertSessionObjectFactory {
    QM_CLASS(TUnloadTestFactory)
public:
    void RegisterSessionExtensions() override {
        for (const auto& [ext, type] : {std::pair{".uld", "TableToSelectFile"},
                                        {".ulq", "QueryToSelectFile"},
                                        {".uls", "TableSetToSelectFile"},
                                        {".ula", "TableSetToSelectFileSet"}})
            RegisterSessionExtension(ext, type);
    }
    void RegisterSessionFileSettings() override {
        for (const char* type :
             {"TableToSelectFile", "QueryToSelectFile", "TableSetToSelectFile", "TableSetToSelectFileSet"})
            FileSettings[type] = {"TableSessions", "", "uld", "Unload"};
    }
    void RegisterPageForms() override {}
    void RegisterPartClasses() override {
        RegisterSourceClass("Table", "SourceOptions", "TableSourceOptions");
        RegisterSourceClass("Query", "SourceOptions", "QuerySourceOptions");
        RegisterSourceClass("Table", "SourceSetChoiceOptions", "SchemaChoiceOptions");
        RegisterDestClass("Txt", "DestOptions", "FileDestOptions");
        RegisterDestClass("Txt", "FileExportOptions", "TxtExportOptions");
        RegisterDestClass("Txt", "DestSetContainOptions", "FolderContainOptions");
        RegisterUnloadClasses();
    }
    std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string&) override {
        return CreateRegistered<TItemMapSourceColumnOptions>("TableItemMapSourceColumnOptions");
    }
    std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string&) override {
        return CreateRegistered<TItemMapDestColumnOptions>("FileItemMapDestColumnOptions");
    }
    std::unique_ptr<TLobConvertOptions> NewLobUnloadOptions() override {
        return std::make_unique<TBlobUnloadOptions>();
    }
};

// A SQLite database file as the source database of the process, and the
// session factory as the process's.
class UnloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDatabaseClasses();
        db = std::make_unique<TDBObjectFactory>("Sqlite");
        db->GetConnection().Database = dir.Path("source.db");
        transfer.SetConnection(&db->GetConnection());
        SourceDBObject = db.get();
        SourceConvertObjectFactory = &transfer;
        factory = TConvertSessionObjectFactory::Create<TUnloadTestFactory>();
        GlobalSessionObjectFactory = factory.get();
    }
    void TearDown() override {
        GlobalSessionObjectFactory = nullptr;
        SourceDBObject = nullptr;
        SourceConvertObjectFactory = nullptr;
        factory.reset();
        db.reset();
    }

    void Exec(const std::string& sql) {
        TUniQuery q(&db->GetConnection());
        q.SetSQL(sql);
        q.Execute();
    }

    // A session file of the lines given ("[Unload]" first, "key=value" after).
    std::string WriteSession(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return dir.Write(name, text);
    }

    // Loads the session file and runs it as the command line does; true when
    // every item converted completely.
    bool Run(const std::string& sessionFile) {
        std::unique_ptr<TTaskSession> session = factory->LoadSession(sessionFile);
        TConvertSessionExecutor executor;
        TLogConvertOutputer outputer;
        executor.SetSession(session.get());
        executor.SetOutputer(&outputer);
        executor.SetRunMode(true);
        executor.Execute();
        return executor.AllSucceeded();
    }

    static std::string Read(const std::string& path) { return TTempDir::Read(path); }

    TTempDir dir;
    std::unique_ptr<TDBObjectFactory> db;
    TDBTransferObjectFactory transfer;
    std::unique_ptr<TConvertSessionObjectFactory> factory;
};

}  // namespace qm::test
