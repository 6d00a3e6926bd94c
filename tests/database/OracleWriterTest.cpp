/*
 * Runs the Oracle writer and parts of the connection layer against a table of fake OCI functions
 * that record what they are asked to do. SetUp installs the table and connects, Writer builds a
 * writer for a mode, and WriteRows feeds it. A test usually notes the number of events before the
 * work and compares those that follow. The fake functions capture nothing and reach the recorder
 * through the global client pointer, so that pointer must be set for as long as a connection is in
 * use. Tests provoke errors by setting the recorder's refusal fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "database/UDBLogon.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UOracleWriter.h"
#include "database/UQuillmoorClassInit.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniQuery.h"
#include "services/dac/oracle/UOciApi.h"

using namespace qm;
using namespace qm::oci;

namespace {

// An Oracle client without a server: every logon succeeds, every statement
// runs unless its text starts with a refused prefix or a rule below refuses
// it, and what reaches the client is recorded as "prepare <sql>",
// "execute <rows>", "failed <rows>" (refused by a rule), "commit" and
// "rollback".
struct TRecordingClient {
    std::vector<std::string> events;
    // Compared with the very start of the text, case included. Such a refusal leaves only the
    // "prepare" event behind, with no "failed" event.
    std::vector<std::string> refused;  // statement text prefixes that fail
    bool refuseArrays = false;         // every execution of more than one row fails
    // Zero refuses none, because singles is raised before the comparison and is then at least 1.
    int refuseSingle = 0;              // the n-th single-row execution (from 1) fails
    int singles = 0;
    // The address of each string serves as its statement handle. A deque keeps its elements in
    // place when it grows at the end, whereas a vector would move them and leave the handles
    // dangling.
    std::deque<std::string> statements;
    std::string error;
    ub4 lastRows = 0;
    // Text binds of the statement about to run, and what each execution held in them.
    struct TTextBind {
        // Only the addresses are kept at bind time. The values are read when the statement
        // executes, so the caller's buffers must live until then.
        const char* data;
        sb8 size;
        const sb2* indicators;
        const ub4* lengths;
    };
    std::vector<TTextBind> textBinds;
    std::vector<std::string> boundTexts;  // per execution: the slots, "|" between them
    std::vector<std::pair<const std::int64_t*, const sb2*>> intBinds;  // 64-bit integer binds
    std::vector<std::string> boundIntegers;                            // as boundTexts

    // The executions, each with its rows, and "commit" marks, in order.
    std::vector<std::string> Since(std::size_t from, bool withPrepares = false) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < events.size(); ++i)
            if (withPrepares || events[i].rfind("prepare", 0) != 0) out.push_back(events[i]);
        return out;
    }
};
TRecordingClient* client = nullptr;
// Supplies distinct non-null addresses, one for each handle type, and the fake functions do not
// read the bytes. HandleAlloc uses the type as the index, so a type must stay below 16. Two
// handles of the same type share an address.
char handles[16];

// Valid only for a handle that came from StmtPrepare2. A handle from HandleAlloc points into the
// byte array and not at a string.
std::string& TextOf(OCIStmt* stmt) {
    return *reinterpret_cast<std::string*>(stmt);
}

TOciApi RecordingApi() {
    // Entries not assigned below stay empty, so code that starts using another OCI function needs
    // an entry here too.
    TOciApi api{};
    api.EnvNlsCreate = [](OCIEnv** env, ub4, void*, void* (*)(void*, std::size_t),
                          void* (*)(void*, void*, std::size_t), void (*)(void*, void*), std::size_t, void**,
                          ub2, ub2) {
        *env = reinterpret_cast<OCIEnv*>(&handles[0]);
        return OCI_SUCCESS;
    };
    api.HandleAlloc = [](const void*, void** h, ub4 type, std::size_t, void**) {
        *h = &handles[type];
        return OCI_SUCCESS;
    };
    api.HandleFree = [](void*, ub4) { return OCI_SUCCESS; };
    // The text is the last one StmtExecute stored, but the code is the same for every error, so
    // the tests tell errors apart by their text.
    api.ErrorGet = [](void*, ub4, OraText*, sb4* code, OraText* buf, ub4 size, ub4) {
        std::strncpy(reinterpret_cast<char*>(buf), client->error.c_str(), size - 1);
        *code = 942;
        return OCI_SUCCESS;
    };
    api.AttrSet = [](void*, ub4, void*, ub4, ub4, OCIError*) { return OCI_SUCCESS; };
    api.AttrGet = [](const void* target, ub4, void* value, ub4*, ub4 attr, OCIError*) {
        // Only a text starting with lower-case "select" counts as a query. All others get one and
        // the same type, whatever their verb.
        if (attr == OCI_ATTR_STMT_TYPE) {
            const std::string& sql = TextOf(static_cast<OCIStmt*>(const_cast<void*>(target)));
            *static_cast<ub2*>(value) = sql.rfind("select", 0) == 0 ? OCI_STMT_SELECT : 3;
        } else if (attr == OCI_ATTR_ROW_COUNT) {
            *static_cast<ub4*>(value) = client->lastRows;
        } else if (attr == OCI_ATTR_PARAM_COUNT) {
            *static_cast<ub4*>(value) = 0;
        }
        return OCI_SUCCESS;
    };
    api.ServerAttach = [](OCIServer*, OCIError*, const OraText*, sb4, ub4) { return OCI_SUCCESS; };
    api.ServerDetach = [](OCIServer*, OCIError*, ub4) { return OCI_SUCCESS; };
    api.SessionBegin = [](OCISvcCtx*, OCIError*, OCISession*, ub4, ub4) { return OCI_SUCCESS; };
    api.SessionEnd = [](OCISvcCtx*, OCIError*, OCISession*, ub4) { return OCI_SUCCESS; };
    api.StmtPrepare2 = [](OCISvcCtx*, OCIStmt** stmt, OCIError*, const OraText* text, ub4 length,
                          const OraText*, ub4, ub4, ub4) {
        // The text is copied by its length, because OCI passes a pointer and a count. Preparing
        // the same text again adds another string and another event.
        client->statements.emplace_back(reinterpret_cast<const char*>(text), length);
        client->events.push_back("prepare " + client->statements.back());
        *stmt = reinterpret_cast<OCIStmt*>(&client->statements.back());
        return OCI_SUCCESS;
    };
    api.StmtRelease = [](OCIStmt*, OCIError*, const OraText*, ub4, ub4) { return OCI_SUCCESS; };
    api.BindByName2 = [](OCIStmt*, OCIBind**, OCIError*, const OraText*, sb4, void* value, sb8 size, ub2 type,
                         void* indicators, ub4* lengths, ub2*, ub4, ub4*, ub4) {
        if (type == SQLT_CHR)
            client->textBinds.push_back(
                {static_cast<const char*>(value), size, static_cast<const sb2*>(indicators), lengths});
        // Integers of another width are accepted but not recorded, so boundIntegers speaks only of
        // 64-bit columns.
        if (type == SQLT_INT && size == sizeof(std::int64_t))
            client->intBinds.emplace_back(static_cast<const std::int64_t*>(value),
                                          static_cast<const sb2*>(indicators));
        return OCI_SUCCESS;
    };
    api.StmtExecute = [](OCISvcCtx*, OCIStmt* stmt, OCIError*, ub4 iters, ub4, const void*, void*, ub4) {
        const std::string& sql = TextOf(stmt);
        // This check comes first, so a refused statement neither counts as a single-row execution
        // nor has its binds read.
        for (const std::string& prefix : client->refused)
            if (sql.rfind(prefix, 0) == 0) {
                client->error = "ORA-00942: refused " + prefix + "\n";
                return OCI_ERROR;
            }
        // The counter moves only for executions of exactly one row. Arrays and queries, which run
        // with 0 rows, do not shift the number that refuseSingle names.
        if ((iters > 1 && client->refuseArrays) ||
            (iters == 1 && ++client->singles == client->refuseSingle)) {
            client->error = "ORA-00001: unique constraint violated\n";
            client->events.push_back("failed " + std::to_string(iters));
            return OCI_ERROR;
        }
        for (const auto& b : client->textBinds) {
            std::string slots;
            // Slots lie side by side at the width given in the bind: with a size of 20, row 2
            // starts at byte 40. An indicator of -1 means null, and the length of such a slot is
            // not read.
            for (ub4 r = 0; r < iters; ++r)
                slots +=
                    (r ? "|" : "") + (b.indicators[r] == -1 ? std::string("NULL")
                                                            : std::string(b.data + r * b.size, b.lengths[r]));
            client->boundTexts.push_back(slots);
        }
        client->textBinds.clear();
        for (const auto& [values, indicators] : client->intBinds) {
            std::string slots;
            for (ub4 r = 0; r < iters; ++r)
                slots += (r ? "|" : "") + (indicators[r] == -1 ? std::string("NULL") : std::to_string(values[r]));
            client->boundIntegers.push_back(slots);
        }
        client->intBinds.clear();
        // Reported as the affected row count, so an array of 1000 counts as 1000 rows. A refused
        // execution leaves the earlier number.
        client->lastRows = iters;
        client->events.push_back("execute " + std::to_string(iters));
        return OCI_SUCCESS;
    };
    api.StmtFetch2 = [](OCIStmt*, OCIError*, ub4, ub2, sb4, ub4) { return OCI_NO_DATA; };
    api.TransCommit = [](OCISvcCtx*, OCIError*, ub4) {
        client->events.push_back("commit");
        return OCI_SUCCESS;
    };
    api.TransRollback = [](OCISvcCtx*, OCIError*, ub4) {
        client->events.push_back("rollback");
        return OCI_SUCCESS;
    };
    return api;
}

class OracleWriterTest : public ::testing::Test {
protected:
    // The recorder pointer and the function table come before Connect, since connecting already
    // calls through them.
    void SetUp() override {
        RegisterDatabaseClasses();
        client = &recorder;
        ReplaceApi(&api);
        connection.ProviderName = "Oracle";
        connection.Server = "orcl";
        connection.Username = "scott";
        connection.Connect();
        transfer.SetConnection(&connection);
        model.SetDBType("Oracle");
        model.Schema = "SCOTT";
        model.TableName = "EMP";
        model.AllFieldNames = {"ID", "NAME", "PHOTO", "DOC"};
        model.FieldDBTypes = {"ID=NUMBER", "NAME=VARCHAR2(40)", "PHOTO=BLOB", "DOC=CLOB"};
        model.FieldTypes = {{"ID", ftInteger}, {"NAME", ftString}, {"PHOTO", ftOraBlob}, {"DOC", ftOraClob}};
        model.FieldNames = {"ID", "NAME"};
    }
    // Takes things down in reverse. The writer goes while its connection is still open, and
    // Disconnect still runs through the fake table, whose functions need the client pointer. That
    // pointer is therefore cleared last.
    void TearDown() override {
        writer.reset();
        connection.Disconnect();
        ReplaceApi(nullptr);
        client = nullptr;
    }
    // Replaces the fixture's writer, so a reference from an earlier call is no longer valid. The
    // caller sets the model's fields first and calls BeforeWork itself.
    TUniDBWriter& Writer(const std::string& mode) {
        model.WriteMode = mode;
        model.UpdateKey = "ID";
        writer = transfer.CreateWriter();
        writer->SetTableStruct(&model);
        return *writer;
    }
    // Row 1 is "1" and "n1". The model must have two written fields, and rows left in an unfilled
    // array stay there until the caller flushes.
    void WriteRows(int rows) {
        for (int i = 1; i <= rows; ++i) {
            writer->BeginRow();
            writer->SetValue(0, std::to_string(i));
            writer->SetValue(1, "n" + std::to_string(i));
            writer->Write();
        }
    }
    // How many single-row executions precede each commit.
    std::vector<int> RowsAtCommits(std::size_t from) const {
        std::vector<int> out;
        int rows = 0;
        for (const std::string& e : recorder.Since(from)) {
            if (e == "execute 1") ++rows;
            if (e == "commit") out.push_back(rows);
        }
        return out;
    }

    TRecordingClient recorder;
    TOciApi api = RecordingApi();
    TUniConnection connection;
    TDBTransferObjectFactory transfer;
    TTableStruct model;
    std::unique_ptr<TUniDBWriter> writer;
};

}  // namespace

// Append and Replace send arrays unless a BLOB is among the written fields, while a CLOB does not
// prevent them. Update and Upsert go row by row. The mode is read without regard to case.
TEST_F(OracleWriterTest, WriteMethodByModeAndFields) {
    struct Case {
        const char* mode;
        std::vector<std::string> fields;
        const char* method;
    };
    const Case cases[] = {
        {"Append", {"ID", "NAME"}, "batch_operate"}, {"Replace", {"ID", "NAME"}, "batch_operate"},
        {"append", {"ID", "DOC"}, "batch_operate"},  {"Update", {"ID", "NAME"}, "one_by_one"},
        {"Upsert", {"ID", "NAME"}, "one_by_one"},    {"Append", {"ID", "PHOTO"}, "one_by_one"},
        {"Replace", {"ID", "PHOTO"}, "one_by_one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.fields.back());
        model.FieldNames.Clear();
        for (const std::string& f : c.fields) model.FieldNames.Add(f);
        TUniDBWriter& w = Writer(c.mode);
        EXPECT_STREQ(w.ClassName(), "TOracleWriter");
        w.BeforeWork();
        EXPECT_EQ(w.GetWriteMethod(), c.method);
        EXPECT_EQ(w.IsBatchMode(), std::string(c.method) == "batch_operate");
        w.AfterWork();
    }
    EXPECT_EQ(writer->GetDestDescription(), "To Table: \"SCOTT\".\"EMP\"");
}

TEST_F(OracleWriterTest, ArrayExecutionsOfAThousandRows) {
    Writer("Append").BeforeWork();
    const std::size_t from = recorder.events.size();
    WriteRows(2500);
    // The two full arrays already ran inside Write. The last 500 rows of the 2500 wait for this
    // call.
    writer->Flush();
    writer->AfterWork();
    // Each array execution outside a transaction commits on its own.
    EXPECT_EQ(recorder.Since(from), (std::vector<std::string>{"execute 1000", "commit", "execute 1000",
                                                              "commit", "execute 500", "commit"}));
}

TEST_F(OracleWriterTest, AFailedArrayIsRolledBackBeforeItsRowsRunAlone) {
    Writer("Append").BeforeWork();
    recorder.refuseArrays = true;
    recorder.refuseSingle = 3;
    const std::size_t from = recorder.events.size();
    std::vector<std::string> errors;
    // Exactly 1000 rows fill one array, so the failure comes out of the last Write although the
    // refused row is the third.
    for (int i = 1; i <= 1000; ++i) {
        try {
            writer->BeginRow();
            writer->SetValue(0, std::to_string(i));
            // The quote makes the value easy to find: if it were written into a statement, "n'"
            // would show up in a "prepare" event.
            writer->SetValue(1, "n'" + std::to_string(i));
            writer->Write();
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{"Write error at index:  3"});
    EXPECT_EQ(writer->GetFailedCount(), 1);
    EXPECT_EQ(writer->GetErrorText().rfind("At: 3, ORA-00001", 0), 0u) << writer->GetErrorText();
    EXPECT_EQ(writer->GetFailedRowsText(), "\"3\",\"n'3\"");
    // The array's rows are undone first, so that none is written twice.
    const std::vector<std::string> events = recorder.Since(from, true);
    std::vector<std::string> head;
    for (const std::string& e : events)
        if (e.rfind("prepare", 0) != 0 && head.size() < 5) head.push_back(e);
    EXPECT_EQ(head,
              (std::vector<std::string>{"failed 1000", "rollback", "execute 1", "execute 1", "failed 1"}));
    // The row-by-row run goes on after row 3 fails, so 999 of the 1000 rows succeed.
    EXPECT_EQ(std::count(events.begin(), events.end(), "execute 1"), 999);
    // The rows run alone with their values bound, never pasted into the statement.
    for (const std::string& e : events) EXPECT_EQ(e.find("n'"), std::string::npos) << e;
    writer->AfterWork();
}

TEST_F(OracleWriterTest, UpdateCommitsEveryThousandRowsAndAtTheEnd) {
    Writer("Update").BeforeWork();
    const std::size_t from = recorder.events.size();
    WriteRows(2500);
    writer->AfterWork();
    EXPECT_EQ(RowsAtCommits(from), (std::vector<int>{1000, 2000, 2500}));

    // A run that fails part way rolls the rows since the last commit back.
    Writer("Update").BeforeWork();
    const std::size_t again = recorder.events.size();
    WriteRows(1200);
    // Of the 1200 rows the first 1000 are already committed, so 200 are undone. The AfterWork that
    // follows must not add a commit.
    writer->AbortWork();
    writer->AfterWork();
    EXPECT_EQ(RowsAtCommits(again), (std::vector<int>{1000}));
    EXPECT_EQ(recorder.events.back(), "rollback");
    EXPECT_EQ(writer->GetRolledBackCount(), 200);
}

TEST_F(OracleWriterTest, ABFileColumnIsRefusedBeforeTheTableIsTouched) {
    // SCAN is not among the written fields. A BFILE column in the table's type list is enough for
    // the refusal.
    model.FieldDBTypes.Add("SCAN=BFILE");
    const std::size_t from = recorder.events.size();
    TUniDBWriter& w = Writer("Replace");
    EXPECT_EQ(MessageOf([&] { w.BeforeWork(); }), "BFILE is not supported now.");
    // Replace would otherwise have emptied the table before the error came up.
    EXPECT_TRUE(recorder.Since(from, true).empty());
    EXPECT_EQ(w.GetExecutor(), nullptr);

    // The test is on the type text exactly as the dictionary gives it.
    model.FieldDBTypes.SetValue("SCAN", "bfile");
    EXPECT_FALSE(dynamic_cast<TOracleWriter&>(Writer("Append")).HasBFileColumn());
}

TEST_F(OracleWriterTest, ReplaceDeletesWhenTruncateIsRefused) {
    struct Case {
        std::vector<std::string> refused;
        std::vector<std::string> prepared;
        const char* error;
    };
    const std::string truncate = "truncate table \"SCOTT\".\"EMP\"", del = "delete from \"SCOTT\".\"EMP\"";
    const Case cases[] = {
        {{}, {truncate}, ""},
        {{"truncate"}, {truncate, del}, ""},
        {{"truncate", "delete"},
         {truncate, del},
         "delete from \"SCOTT\".\"EMP\"\r\n\r\nORA-00942: refused delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prepared.size());
        recorder.refused = c.refused;
        const std::size_t from = recorder.events.size();
        TUniDBWriter& w = Writer("Replace");
        EXPECT_EQ(MessageOf([&] { w.BeforeWork(); }), *c.error ? c.error : "(no exception)");
        // Prefix refusals leave no event of their own, so the attempts are read from the "prepare"
        // events. The insert is left out, and substr(8) cuts off "prepare ".
        std::vector<std::string> prepared;
        for (const std::string& e : recorder.Since(from, true))
            if (e.rfind("prepare ", 0) == 0 && e.find("insert") == std::string::npos)
                prepared.push_back(e.substr(8));
        EXPECT_EQ(prepared, c.prepared);
        // An executor exists only if the table could be emptied. AfterWork must also cope with a
        // BeforeWork that threw.
        EXPECT_EQ(w.GetExecutor() != nullptr, !*c.error);
        w.AfterWork();
    }
}

TEST_F(OracleWriterTest, EnsureConnectedRunsTheConnectionTest) {
    std::vector<std::string> shown;
    // The hook is static and holds a reference to a local list, so it has to be removed before the
    // test ends.
    TDBLogon::SetMessageHook([&](const std::string& message) { shown.push_back(message); });
    TDBLogon logon("Oracle");
    logon.GetConnection().Server = "orcl";
    logon.GetConnection().Username = "scott";
    logon.GetConnection().Connect();
    for (bool testFails : {false, true}) {
        SCOPED_TRACE(testFails);
        recorder.refused =
            testFails ? std::vector<std::string>{"select sysdate from dual"} : std::vector<std::string>{};
        const std::size_t from = recorder.events.size();
        EXPECT_TRUE(logon.EnsureConnected());
        EXPECT_EQ(recorder.Since(from, true).front(), "prepare select sysdate from dual");
        // A failed test drops the session (its work rolled back) and opens a new one.
        EXPECT_EQ(recorder.Since(from), std::vector<std::string>{testFails ? "rollback" : "execute 0"});
    }
    EXPECT_TRUE(shown.empty());
    TDBLogon::SetMessageHook(nullptr);
}

// The 13-digit number is the longest text here. A slot sized by the text "a" alone would cut it
// off.
TEST_F(OracleWriterTest, MixedArrayColumnsBindEveryValueWhole) {
    // A column of texts and numbers goes to the client as text; each slot must hold the
    // longest of them, numbers and booleans included.
    TUniQuery q(&connection);
    q.SetSQL("insert into T (V) values (:V)");
    q.Params().SetValueCount(4);
    q.ParamByName("V").SetValue(0, TValue::Text("a"));
    q.ParamByName("V").SetValue(1, TValue::Integer(1234567890123));
    q.ParamByName("V").SetValue(2, TValue::Boolean(false));
    q.ParamByName("V").SetValue(3, TValue());
    q.Execute(4);
    ASSERT_EQ(recorder.boundTexts.size(), 1u);
    EXPECT_EQ(recorder.boundTexts[0], "a|1234567890123|" + TValue::Boolean(false).ToString() + "|NULL");
}

TEST_F(OracleWriterTest, ArrayBindingKeepsEveryDigitOfDecimalsAndIntegers) {
    // NUMBER with a scale is an exact decimal: it goes to the client as its text, never as a double;
    // a binary float column takes a double, a 64-bit integer column an integer.
    model.AllFieldNames = {"ID", "AMOUNT", "RATE"};
    model.FieldNames = {"ID", "AMOUNT", "RATE"};
    model.FieldDBTypes = {"ID=NUMBER(18)", "AMOUNT=NUMBER(20,2)", "RATE=BINARY_DOUBLE"};
    // AMOUNT and RATE share one field type, so only the dictionary's type text can tell the exact
    // decimal from the binary float.
    model.FieldTypes = {{"ID", ftLargeint}, {"AMOUNT", ftFloat}, {"RATE", ftFloat}};
    Writer("Append").BeforeWork();
    // 9007199254740993 is 2^53 + 1, the first whole number a double can not hold: it would arrive
    // as 9007199254740992. The amount has 19 digits, also more than a double keeps.
    const std::vector<std::vector<std::string>> rows = {{"9007199254740993", "12345678901234567.89", "0.5"},
                                                        {"-9223372036854775807", "-0.01", ""}};
    for (const auto& row : rows) {
        writer->BeginRow();
        for (std::size_t c = 0; c < row.size(); ++c) writer->SetValue(static_cast<int>(c), row[c]);
        writer->Write();
    }
    // Two rows do not fill an array. They leave together here, which is why each recorded text
    // below holds both rows.
    writer->Flush();
    writer->AfterWork();
    // Only the decimal column is bound as text.
    EXPECT_EQ(recorder.boundTexts, std::vector<std::string>{"12345678901234567.89|-0.01"});
    EXPECT_EQ(recorder.boundIntegers, std::vector<std::string>{"9007199254740993|-9223372036854775807"});
}
