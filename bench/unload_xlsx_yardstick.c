/* The yardstick of bench/unload_xlsx.sh: reads every row of a SQLite table and writes the same
 * cells into a new .xlsx with libxlsxwriter in constant-memory mode: a header row of the column
 * names, integers and reals as numbers, everything else as text, NULLs left empty, a new sheet
 * every 1,048,576 rows (header included).
 *   unload_xlsx_yardstick <database> <table> <out.xlsx> */
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <xlsxwriter.h>

#define MAX_ROWS 1048576

static lxw_worksheet *new_sheet(lxw_workbook *book, int number, sqlite3_stmt *stmt, int columns) {
    char name[32];
    if (number == 1)
        snprintf(name, sizeof name, "Data");
    else
        snprintf(name, sizeof name, "Data_%d", number);
    lxw_worksheet *sheet = workbook_add_worksheet(book, name);
    for (int c = 0; c < columns; ++c) worksheet_write_string(sheet, 0, (lxw_col_t)c, sqlite3_column_name(stmt, c), NULL);
    return sheet;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s <database> <table> <out.xlsx>\n", argv[0]);
        return 2;
    }
    sqlite3 *db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    char sql[256];
    snprintf(sql, sizeof sql, "select * from \"%s\"", argv[2]);
    sqlite3_stmt *stmt = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook *book = workbook_new_opt(argv[3], &options);
    const int columns = sqlite3_column_count(stmt);
    int sheets = 1;
    lxw_worksheet *sheet = new_sheet(book, sheets, stmt, columns);
    lxw_row_t row = 1;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (row == MAX_ROWS) {
            sheet = new_sheet(book, ++sheets, stmt, columns);
            row = 1;
        }
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL: break;
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    worksheet_write_number(sheet, row, (lxw_col_t)c, sqlite3_column_double(stmt, c), NULL);
                    break;
                default:
                    worksheet_write_string(sheet, row, (lxw_col_t)c, (const char *)sqlite3_column_text(stmt, c), NULL);
            }
        }
        ++row;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
