/*
 * Pins the fixed formula tables to known values: the function list reached through ExcelFuncNames,
 * the ExcelFunctions array and the token sizes in PtgSizes. The tests only read the tables and
 * share nothing, so their order does not matter. A table edit that moves an id, a count or an
 * argument limit checked here makes a literal fail to match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/model/XLSFormulaTypes.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;

TEST(FormulaTables, ModelFunctionList) {
    const TXLSExcelFuncNames& names = ExcelFuncNames();
    for (const char* sum : {"sum", "Sum", "SUM"}) EXPECT_EQ(names.IndexOf(sum), 4) << sum;
    EXPECT_EQ(names.IndexOf("ISHYPERLINK"), 380);
    EXPECT_EQ(names.IndexOf("EDATE"), 873);
    EXPECT_EQ(names.IndexOf("NOSUCHFUNCTION"), -1);
    EXPECT_TRUE(names.HasFixedArgs(31));
    EXPECT_FALSE(names.HasFixedArgs(29));
    EXPECT_FALSE(names.HasFixedArgs(60));
    // Being below Count() does not make an id known: 53 raises, where 29 and 60 answer false.
    EXPECT_EQ(What([&] { names.HasFixedArgs(53); }), "Unknown function id \"53\"");
    EXPECT_EQ(names.Name(500), "");
    EXPECT_EQ(names.Data(500), nullptr);
    EXPECT_EQ(names.Count(), 874);
    // Count() is one past the highest id, not the number of functions: 874 ids are walked, 328
    // have data and the rest give nullptr. As ids rise, the last record met is the highest.
    int32_t records = 0, highest = 0;
    for (int32_t id = 0; id < names.Count(); ++id) {
        if (const TXssFuncData* f = names.Data(id)) {
            ++records;
            highest = id;
            EXPECT_EQ(f->Id, id);
            EXPECT_EQ(names.IndexOf(f->Name), id) << f->Name;
        }
    }
    EXPECT_EQ(records, 328);
    EXPECT_EQ(highest, 873);
}

TEST(FormulaTables, BiffFunctionTable) {
    int32_t named = 0;
    for (const TExcelFunctions& f : ExcelFunctions) {
        // A slot goes uncounted when both limits are 255; 255 in just one of them would still
        // count.
        if (!(f.MinArgs == 255 && f.MaxArgs == 255)) ++named;
    }
    EXPECT_EQ(named, 246);
    const TExcelFunctions& mid = ExcelFunctions[31];
    EXPECT_EQ(std::string(mid.Name), "MID");
    EXPECT_EQ(mid.MinArgs, 1);
    EXPECT_EQ(mid.MaxArgs, 3);
    const TExcelFunctions& sumif = ExcelFunctions[345];
    EXPECT_EQ(std::string(sumif.Name), "SUMIF");
    EXPECT_EQ(sumif.MinArgs, 3);
    EXPECT_EQ(sumif.MaxArgs, 99);
    EXPECT_EQ(sumif.Classes[0], 0x20);
    EXPECT_EQ(sumif.Classes[1], 0x40);
    EXPECT_EQ(sumif.Classes[2], 0x20);
    EXPECT_EQ(ExcelFunctions[255].MinArgs, 255);  // refused
    EXPECT_EQ(std::string(ExcelFunctions[255].Name), "255");
    EXPECT_EQ(std::string(ExcelFunctions[53].Name), "GOTO");
    EXPECT_EQ(std::string(ExcelFunctions[54].Name), "HALT");
    EXPECT_EQ(std::string(ExcelFunctions[357].Name), "VIEW.GET");
    // Only the unassigned numbers are named by their number.
    std::vector<int32_t> numbered;
    for (int32_t i = 0; i < BiffFunctionCount; ++i) {
        if (ExcelFunctions[i].Name[0] >= '0' && ExcelFunctions[i].Name[0] <= '9') numbered.push_back(i);
    }
    EXPECT_EQ(numbered, (std::vector<int32_t>{202, 203, 217, 218, 249, 250, 255, 333}));
}

TEST(FormulaTables, TokenSizes) {
    // One base token in its three operand classes, 0x20 apart, so the sizes must agree.
    EXPECT_EQ(PtgSizes[0x24], 5);
    EXPECT_EQ(PtgSizes[0x44], 5);
    EXPECT_EQ(PtgSizes[0x64], 5);
    EXPECT_EQ(PtgSizes[0x0F], 2);
    EXPECT_EQ(PtgSizes[0x01], -1);
    EXPECT_EQ(PtgSizes[0x7B], 11);  // PtgArea3d, array class
    EXPECT_EQ(PtgSizes[xptgTableRef], 19);
    for (int id : {0x02, 0x17, 0x19, 0x26, 0x27, 0x28, 0x29, 0x87, 0x88, 0x8A, 0xF2}) EXPECT_EQ(PtgSizes[id], -1) << id;
}
