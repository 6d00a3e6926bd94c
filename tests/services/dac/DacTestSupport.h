#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "services/dac/UUniConnection.h"
#include "services/dac/UUniQuery.h"

// The message of what the call raises, "(no error)" when it raises nothing.
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A fresh folder per test and a SQLite connection on a file in it.
class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("qm_dac_" + std::string(info->test_suite_name()) +
                                                        "_" + info->name() + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        connection.ProviderName = "SQLite";
        connection.Database = (dir / "test.db").string();
    }
    void TearDown() override {
        connection.Disconnect();
        std::filesystem::remove_all(dir);
    }

    // Runs a statement and returns the first column of its first row as text.
    std::string Scalar(const std::string& sql) {
        qm::TUniQuery q(&connection);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? std::string() : q.Fields(0).AsString();
    }
    void Exec(const std::string& sql) {
        qm::TUniQuery q(&connection);
        q.SetSQL(sql);
        q.Execute();
    }

    std::filesystem::path dir;
    qm::TUniConnection connection;
};
