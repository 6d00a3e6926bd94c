/*
 * Checks the life of the one application object: what it builds and publishes when made, what is
 * left after a failed start, and how its date-time setting reaches the database readers.
 * TConvertApp::Create makes the object with its parts, which GetInstance and
 * GlobalSessionObjectFactory lead to until it is destroyed. TTestApp supplies a simple logon and
 * factory, and can be told to fail while starting. The instance, the factory pointer,
 * FixedDateTimeText, the log and the report handler are shared by the whole program, so the tests
 * must leave them as they found them.
 */
#include <gtest/gtest.h>

#include "SessionTestFactory.h"
#include "database/USqliteDBLogonOption.h"
#include "database/UUniDBReader.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "session/UConvertApp.h"
#include "tests/database/DBWriterTestUtil.h"
#include "tests/database/TestUtil.h"

using namespace qm;
using namespace qm::test;

namespace {

// Keeps the two logons it is handed, so a test can see which ones the application passed on.
class TTestBatchFileCreator : public TBatchFileCreator {
    QM_CLASS(TTestBatchFileCreator)
public:
    std::unique_ptr<TBatchFileCreateDlg> CreateDialog() override { return nullptr; }
    TDBLogonOption* Source = nullptr;
    TDBLogonOption* Target = nullptr;
};

// An application with a test factory; its database objects are one SQLite logon
// setting, or fail to be made when asked.
class TTestApp : public TConvertApp {
    QM_CLASS(TTestApp)
public:
    TTestApp(std::vector<std::string> params, bool failDBObjects = false)
        : TConvertApp("/opt/q/quillmoor", std::move(params)), failDBObjects_(failDBObjects) {}
    // A virtual call from the base destructor would no longer reach this class, so the logon is
    // freed here. Resetting an empty Logon does nothing, which also suits an application whose
    // start failed.
    ~TTestApp() override { FreeDBObjects(); }

    void RunGUI() override {}
    void CreateDBObjects() override {
        if (failDBObjects_) throw Exception("No database kind.");
        Logon = std::make_unique<TSqliteDBLogonOption>();
    }
    void FreeDBObjects() override { Logon.reset(); }
    void CreateSessionObjectFactory() override {
        SessionObjectFactory = TConvertSessionObjectFactory::Create<TTestSessionFactory>();
    }
    TDBLogonOption* GetSourceLogonOption() override { return Logon.get(); }
    TDBLogonOption* GetTargetLogonOption() override { return nullptr; }
    std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption* source,
                                                           TDBLogonOption* target) override {
        auto creator = std::make_unique<TTestBatchFileCreator>();
        creator->Source = source;
        creator->Target = target;
        return creator;
    }

    std::unique_ptr<TSqliteDBLogonOption> Logon;

private:
    bool failDBObjects_;
};

// A product that asks for fixed date-time text from database readers.
class TFixedDatesApp : public TTestApp {
    QM_CLASS(TFixedDatesApp)
public:
    using TTestApp::TTestApp;
    bool UseFixedDateTimeText() override { return true; }
};

class ConvertAppReader : public SqliteDBTest {
protected:
    // FixedDateTimeText is global; a test that ends early must not leave it on for the tests that
    // follow.
    void TearDown() override {
        FixedDateTimeText = false;
        SqliteDBTest::TearDown();
    }
    // The text of the first row's date-time field, as a database source reads it.
    std::string FirstDateText() {
        auto reader = transfer.CreateReader();
        reader->SourceKind = "Table";
        reader->Table = "t";
        reader->Sql = "select d from t";
        reader->Open();
        // Rows count from 1 here, while the field index below counts from 0.
        reader->GotoIndex(1);
        return reader->GetFieldText(0);
    }
};

}  // namespace

TEST(ConvertApp, OneApplicationOwnsAndPublishesItsParts) {
    EXPECT_EQ(MessageOf([] { TConvertApp::GetInstance(); }), "TConvertApp not create.");
    {
        auto app = TConvertApp::Create<TTestApp>(std::vector<std::string>{"session=x.ldr"});
        EXPECT_EQ(&TConvertApp::GetInstance(), app.get());
        EXPECT_EQ(GlobalSessionObjectFactory, app->SessionObjectFactory.get());
        EXPECT_FALSE(FixedDateTimeText);
        EXPECT_EQ(app->SessionManager->BatchFileCreator, app->BatchFileCreator.get());
        // The cast to a reference throws if the application made some other creator, so the lines
        // below can rely on the type.
        auto& creator = dynamic_cast<TTestBatchFileCreator&>(*app->BatchFileCreator);
        EXPECT_EQ(creator.Source, app->Logon.get());
        EXPECT_EQ(creator.Target, nullptr);

        // A second application is refused silently and the first stays.
        try {
            // The constructor itself refuses, so this object never comes to exist and its
            // destructor does not run. The parts published by the first application therefore stay
            // in place.
            TTestApp second({});
            ADD_FAILURE() << "a second application was made";
        } catch (const EAbort& e) {
            EXPECT_STREQ(e.what(), "Operation aborted");
        }
        EXPECT_EQ(&TConvertApp::GetInstance(), app.get());
    }
    EXPECT_EQ(GlobalSessionObjectFactory, nullptr);
    EXPECT_EQ(MessageOf([] { TConvertApp::GetInstance(); }), "TConvertApp not create.");
}

TEST(ConvertApp, FailureWhileStartingIsLoggedReportedOnlyWithAWindowAndAborts) {
    std::vector<std::string> reports;
    TExceptionStat::SetReportHandler([&](const std::string& message) { reports.push_back(message); });
    TMemoryLogAppender errors;
    errors.SetErrorLevel();
    TLog::Global().AddAppender(&errors);
    // A parameter means a run from the command line, where nobody may be there to answer a report:
    // the failure goes to the log alone. Without parameters it is reported as well. Both ways the
    // caller gets EAbort instead of the original exception.
    for (const bool commandLine : {true, false}) {
        SCOPED_TRACE(commandLine);
        reports.clear();
        errors.Clear();
        std::vector<std::string> params;
        if (commandLine) params.push_back("session=x.ldr");
        EXPECT_THROW(TConvertApp::Create<TTestApp>(params, true), EAbort);
        EXPECT_EQ(reports,
                  commandLine ? std::vector<std::string>{} : std::vector<std::string>{"No database kind."});
        ASSERT_EQ(errors.Lines.size(), 1u);
        EXPECT_NE(errors.Lines[0].find("No database kind."), std::string::npos);
        // The half-made application is gone with everything it had made.
        EXPECT_EQ(MessageOf([] { TConvertApp::GetInstance(); }), "TConvertApp not create.");
        EXPECT_EQ(GlobalSessionObjectFactory, nullptr);
    }
    // The log holds the address of a local appender, and the handler refers to the local list of
    // reports. Both must be unhooked before the test returns.
    TLog::Global().RemoveAppender(&errors);
    TExceptionStat::SetReportHandler(nullptr);
}

TEST_F(ConvertAppReader, TheProductsFixedDateTimeTextReachesTheDatabaseReader) {
    Exec("CREATE TABLE t (d DATETIME)");
    Exec("INSERT INTO t VALUES ('2024-03-05 07:08:09')");
    const std::string localeText = FirstDateText();
    // Makes sure the two forms differ; otherwise the check under the application below would prove
    // nothing.
    EXPECT_NE(localeText, "2024-03-05 07:08:09");
    {
        auto app = TConvertApp::Create<TFixedDatesApp>(std::vector<std::string>{"session=x.ldr"});
        EXPECT_EQ(FirstDateText(), "2024-03-05 07:08:09");
    }
    FixedDateTimeText = false;
    EXPECT_EQ(FirstDateText(), localeText);
}
