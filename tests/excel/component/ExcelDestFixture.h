#pragma once
// Running the Excel destination writer over rows in memory, and what readers we did not write
// (xlrd for .xls, openpyxl for .xlsx) find in the workbooks it leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/UTableStruct.h"
#include "excel/component/UDirectExcelWriter.h"
#include "tests/excel/xls/XlsFixture.h"
#include "tests/foundation/TempDir.h"

namespace qm::test {

// Every sheet in order as "[name]", then its non-empty cells as "row,col=s:text" or
// "row,col=n:number" (0-based; texts longer than 60 characters as "s#<length>").
inline std::string SheetCells(const std::string& path) {
    const std::string script =
        "import sys\n"
        "p = sys.argv[1]\n"
        "out = []\n"
        "def cell(r, c, v):\n"
        "  if isinstance(v, str):\n"
        "    out.append('%d,%d=s#%d' % (r, c, len(v)) if len(v) > 60 else '%d,%d=s:%s' % (r, c, v))\n"
        "  elif isinstance(v, (int, float)) and not isinstance(v, bool):\n"
        "    out.append('%d,%d=n:%.15g' % (r, c, v))\n"
        "  else:\n"
        "    out.append('%d,%d=?:%r' % (r, c, v))\n"
        "if p.lower().endswith('.xls'):\n"
        "  import xlrd\n"
        "  b = xlrd.open_workbook(p)\n"
        "  for s in b.sheets():\n"
        "    out.append('[' + s.name + ']')\n"
        "    for r in range(s.nrows):\n"
        "      for c in range(s.ncols):\n"
        "        x = s.cell(r, c)\n"
        "        if x.ctype not in (0, 6): cell(r, c, x.value)\n"
        "else:\n"
        "  import openpyxl\n"
        "  b = openpyxl.load_workbook(p)\n"
        "  for s in b.worksheets:\n"
        "    out.append('[' + s.title + ']')\n"
        "    for row in s.iter_rows():\n"
        "      for x in row:\n"
        "        if x.value is not None: cell(x.row - 1, x.column - 1, x.value)\n"
        "sys.stdout.buffer.write(('\\n'.join(out) + '\\n').encode('utf-8'))\n";
    return Python(script, path);
}

// One column of the rows a writer gets: its name and type.
struct TDestColumn {
    std::string Name;
    TFieldType Type = ftString;
};

// The writer's settings for one run.
struct TDestRun {
    TDestRun(std::string file, std::string sheet = "Data", std::string saveType = "Replace", int32_t recordLimit = 0,
             std::function<void(TDirectExcelWriter&)> configure = {})
        : File(std::move(file)),
          Sheet(std::move(sheet)),
          SaveType(std::move(saveType)),
          RecordLimit(recordLimit),
          Configure(std::move(configure)) {}

    std::string File;
    std::string Sheet;
    std::string SaveType;
    int32_t RecordLimit;
    std::function<void(TDirectExcelWriter&)> Configure;  // before the run, after the settings
};

// Runs a writer over the rows as the record loop does; what AfterWork raises goes to the caller.
inline void WriteRows(const TDestRun& run, const std::vector<TDestColumn>& columns,
                      const std::vector<std::vector<std::string>>& rows) {
    TTableStruct structure;
    TStringList names;
    for (const TDestColumn& c : columns) {
        names.Add(c.Name);
        structure.FieldTypes[c.Name] = c.Type;
    }
    structure.FieldNames = names;
    TDirectExcelWriter writer;
    writer.SetFileName(run.File);
    writer.SetSheetName(run.Sheet);
    writer.SetRecordLimit(run.RecordLimit);
    writer.SetSaveType(run.SaveType);
    writer.InitBySourceTableStruct(structure);
    if (run.Configure) run.Configure(writer);
    writer.BeforeWork();
    for (const auto& row : rows) {
        writer.BeginRow();
        for (std::size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
        writer.Write();
    }
    writer.AfterWork();
}

// Rows 1..n of one text column "N" holding the row number.
inline std::vector<std::vector<std::string>> NumberedRows(int from, int to) {
    std::vector<std::vector<std::string>> rows;
    for (int i = from; i <= to; ++i) rows.push_back({std::to_string(i)});
    return rows;
}

}  // namespace qm::test
