#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../foundation/TempDir.h"
#include "TestUtil.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBTableStruct.h"
#include "database/UDBTransferObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "database/UUniDBWriter.h"
#include "services/dac/UUniConnection.h"
#include "services/dac/UUniQuery.h"

using TRows = std::vector<std::vector<std::string>>;

// A Sqlite DB object on a fresh database file, a second connection that sees
// only what is committed, and writers made by the transfer factory.
class SqliteDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::RegisterDatabaseClasses();
        db = std::make_unique<qm::TDBObjectFactory>("Sqlite");
        db->GetConnection().Database = dir.Path("test.db");
        observer.ProviderName = "SQLite";
        observer.Database = dir.Path("test.db");
        transfer.SetConnection(&db->GetConnection());
    }
    void TearDown() override {
        observer.Disconnect();
        db.reset();
    }

    void Exec(const std::string& sql) {
        qm::TUniQuery q(&db->GetConnection());
        q.SetSQL(sql);
        q.Execute();
    }
    // The first column of the first row, as committed data shows it.
    std::string Scalar(const std::string& sql) {
        qm::TUniQuery q(&observer);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? std::string() : q.Fields(0).AsString();
    }
    std::int64_t Count(const std::string& table = "t", const std::string& where = "") {
        return std::stoll(Scalar("select count(*) from " + table + (where.empty() ? "" : " where " + where)));
    }

    // A writer of the table, its model filled from the live table.
    std::unique_ptr<qm::TUniDBWriter> NewWriter(const std::string& table, const std::string& mode,
                                                const std::string& key = "") {
        model = std::make_unique<qm::TDBTableStruct>();
        model->SetDBObject(db.get());
        model->TableName = table;
        model->WriteMode = mode;
        model->UpdateKey = key;
        model->FillStruct();
        std::unique_ptr<qm::TUniDBWriter> writer = transfer.CreateWriter();
        writer->SetTableStruct(model.get());
        return writer;
    }

    static void WriteRow(qm::TDataWriter& writer, const std::vector<std::string>& row) {
        writer.BeginRow();
        for (std::size_t c = 0; c < row.size(); ++c) writer.SetValue(static_cast<int>(c), row[c]);
        writer.Write();
    }

    TTempDir dir;
    std::unique_ptr<qm::TDBObjectFactory> db;
    qm::TUniConnection observer;
    qm::TDBTransferObjectFactory transfer;
    std::unique_ptr<qm::TDBTableStruct> model;
};
