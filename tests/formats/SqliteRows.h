#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

// The rows of a statement on a SQLite file: "|" between values, "\n" after each row, NULL as
// "NULL". A failing statement fails the test that ran it.
inline std::string SqliteRows(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    std::string out;
    char* error = nullptr;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int n, char** values, char**) {
            auto& s = *static_cast<std::string*>(text);
            for (int i = 0; i < n; ++i) s += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
            s += "\n";
            return 0;
        },
        &out, &error);
    if (error) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return out;
}
