/* The yardstick of bench/excel/write.sh: the cells of XlsxWriteBench.cpp (ROWS x 8: four numbers,
 * two dates with the built-in format 14, two texts of which one repeats) written by libxlsxwriter
 * in constant_memory mode.
 *   qm_excel_xlsxwriter_write ROWS FILE TMPDIR
 * Rows past a sheet's 1,048,576 go to a second sheet. Prints the seconds from the first cell to the closed file. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s ROWS FILE TMPDIR\n", argv[0]);
        return 2;
    }
    const long rows = atol(argv[1]);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    lxw_workbook_options options = {0};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = argv[3];
    lxw_workbook* wb = workbook_new_opt(argv[2], &options);
    lxw_worksheet* ws = NULL;
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format_index(date, 14);
    char text[32];
    for (long r = 0; r < rows; ++r) {
        const lxw_row_t row = (lxw_row_t)(r % 1048576);
        /* A sheet holds 1,048,576 rows: further rows go to the next sheet. */
        if (row == 0) ws = workbook_add_worksheet(wb, NULL);
        worksheet_write_number(ws, row, 0, (double)r, NULL);
        worksheet_write_number(ws, row, 1, r * 0.25, NULL);
        worksheet_write_number(ws, row, 2, -r * 1.5, NULL);
        worksheet_write_number(ws, row, 3, r / 7.0, NULL);
        worksheet_write_number(ws, row, 4, 40000 + r % 3000, date);
        worksheet_write_number(ws, row, 5, 45000.5 + r % 1000, date);
        worksheet_write_string(ws, row, 6, "Same text", NULL);
        snprintf(text, sizeof text, "Text %ld", r);
        worksheet_write_string(ws, row, 7, text, NULL);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) return 1;
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%.3f\n", (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
    return 0;
}
