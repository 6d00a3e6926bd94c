/*
 * Checks the workbook model from the outside: objects are built, changed through their methods and
 * read back against exact values. Most tests start from a Model, whose manager leads to the
 * sheets, defined names, styles, shared strings and document properties, so a change made in one
 * of them can be looked for in another. Steps within a test build on the lines above them, such as
 * list indexes, freed slots and the event cell's position. No model is shared between tests.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <tuple>
#include <vector>

#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataSST.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xlsx/package/XssFileData.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"
#include "foundation/UDateTime.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;

namespace {

// Members are built in the order written, and the manager's initialiser takes the addresses of
// factory and errors, so both must stand before it; they are also destroyed after it.
// CreateMembers runs before a test can call sheets() or names().
struct Model {
    TXLSDefaultClassFactory factory;
    TXLSErrorManager errors;
    TXssManager manager{&factory, &errors};
    Model() { manager.CreateMembers(); }
    TXssDataWorksheets& sheets() { return manager.Worksheets(); }
    TXssDefinedNames& names() { return *manager.Workbook().DefinedNames; }
};

}  // namespace

TEST(WorkbookModel, NewWorkbookHasTheSchemaDefaults) {
    TXLSDefaultClassFactory factory;
    TXssDataWorkbook wb(&factory);
    EXPECT_EQ(wb.FileVersion.appName, "xl");
    EXPECT_EQ(wb.FileVersion.lastEdited, "4");
    EXPECT_EQ(wb.FileVersion.lowestEdited, "4");
    EXPECT_EQ(wb.FileVersion.rupBuild, "5246");
    wb.FileVersion.SetAppName("");
    EXPECT_EQ(wb.FileVersion.appName, "xl");
    wb.FileVersion.SetAppName("Calc");
    EXPECT_EQ(wb.FileVersion.appName, "Calc");

    ASSERT_EQ(wb.BookViews.Count(), 1);
    const TXssBookView* view = wb.BookViews[0];
    EXPECT_TRUE(view->showHorizontalScroll && view->showVerticalScroll && view->showSheetTabs);
    EXPECT_EQ(view->tabRatio, 600);
    EXPECT_TRUE(view->autoFilterDateGrouping);
    EXPECT_EQ(wb.Sheets.Count(), 0);
    EXPECT_EQ(wb.WorkbookPr.defaultThemeVersion, 124226);
    EXPECT_EQ(wb.FunctionGroups.builtInGroupCount, 16);

    const TXssCalcPr& calc = wb.CalcPr;
    EXPECT_EQ(calc.calcId, 125725);
    EXPECT_EQ(calc.calcMode, 1);
    EXPECT_EQ(calc.iterateCount, 100);
    EXPECT_DOUBLE_EQ(calc.iterateDelta, 0.001);
    EXPECT_TRUE(calc.fullPrecision && calc.calcCompleted && calc.calcOnSave && calc.concurrentCalc);

    // These values are moved off their defaults first, so the checks after Clear show a real
    // reset: the sheet goes, 3 returns to 16 and the added group is dropped.
    wb.OleSize = XssUtils::SetArea(1, 2, 3, 4);
    wb.Sheets.Add()->name = "x";
    wb.FunctionGroups.builtInGroupCount = 3;
    wb.FunctionGroups.Add("Mine");
    wb.Clear();
    EXPECT_EQ(wb.Sheets.Count(), 0);
    EXPECT_EQ(wb.FunctionGroups.builtInGroupCount, 16);
    EXPECT_EQ(wb.FunctionGroups.Count(), 0);
    EXPECT_EQ(wb.OleSize, XssUtils::SetArea(1, 2, 3, 4));  // kept by Clear
    EXPECT_EQ(wb.BookViews.Reset(false), nullptr);
    EXPECT_EQ(wb.BookViews.Count(), 0);
}

TEST(WorkbookModel, NewWorksheetHasTheSchemaDefaults) {
    Model m;
    TXssDataWorksheet* sheet = m.sheets().Add(-1);
    ASSERT_EQ(sheet->SheetViews.Count(), 1);
    const TXssSheetView* view = sheet->SheetViews[0];
    EXPECT_EQ(view->zoomScale, 100);
    EXPECT_EQ(view->colorId, 64);
    EXPECT_TRUE(view->showGridLines && view->showRowColHeaders && view->showZeros && view->showRuler &&
                view->showOutlineSymbols && view->showWhiteSpace);
    EXPECT_FALSE(view->Pane.HasPane);
    // activePane holds 3 even without a pane, so HasPane is the field to ask.
    EXPECT_EQ(view->Pane.activePane, 3);
    EXPECT_EQ(view->Selections.Count(), 0);

    TXssSelection selection;
    EXPECT_EQ(selection.activeCell, XssUtils::SetAreaToCell(0, 0));
    EXPECT_EQ(selection.sqref.GetAsString(), "A1");

    const TXssPageSetup& page = sheet->PageSetup;
    EXPECT_EQ(page.paperSize, 0);
    EXPECT_EQ(page.scale, 100);
    EXPECT_EQ(page.horizontalDpi, 600);
    EXPECT_EQ(page.verticalDpi, 600);
    EXPECT_EQ(page.PrinterSettings, nullptr);
    const TXssPageMargins& mg = sheet->PageMargins;
    EXPECT_EQ(std::make_tuple(mg.left, mg.right, mg.top, mg.bottom, mg.header, mg.footer),
              std::make_tuple(0.7, 0.7, 0.75, 0.75, 0.3, 0.3));

    const TXssSheetProtection& p = sheet->SheetProtection;
    EXPECT_EQ(p.password, 0);
    EXPECT_TRUE(p.formatCells && p.formatColumns && p.formatRows && p.insertColumns && p.insertRows &&
                p.insertHyperlinks && p.deleteColumns && p.deleteRows && p.sort && p.autoFilter && p.pivotTables);
    EXPECT_FALSE(p.selectLockedCells || p.selectUnlockedCells);

    EXPECT_EQ(sheet->SheetPr.tabColor.ColorType, xcctUnassigned);
    EXPECT_EQ(sheet->SheetFormatPr.baseColWidth, 8);
    // The OOXML road keeps points × 20.
    sheet->SheetFormatPr.defaultRowHeight = 15 * 20;
    EXPECT_EQ(sheet->SheetFormatPr.defaultRowHeight, 300);
}

TEST(WorkbookModel, ConditionalFormatRulesAndInputCells) {
    TXssCfRule rule;
    EXPECT_EQ(rule.type, 255);
    EXPECT_EQ(rule.operator_, 255);
    EXPECT_EQ(rule.timePeriod, 255);
    EXPECT_TRUE(rule.aboveAverage);
    EXPECT_EQ(rule.IconSet.iconSet, 3);  // 3TrafficLights1
    EXPECT_EQ(rule.DataBar.minLength, 10);
    EXPECT_EQ(rule.DataBar.maxLength, 90);
    EXPECT_EQ(rule.DataBar.color.ColorType, xcctUnassigned);

    EXPECT_EQ(What([&] { rule.SerFormulas(3, "A1"); }), "Index out of range");
    EXPECT_EQ(What([&] { rule.GetFormulas(-1); }), "Index out of range");
    rule.SerFormulas(1, "A1>0");
    rule.Ptgs(1) = {0xFF, 1, 2};
    EXPECT_EQ(rule.PtgsSz(1), 3);
    // New formula text drops the token bytes of the same slot: the size falls from 3 to 0, so
    // tokens of the old text cannot outlive it.
    rule.SerFormulas(1, "A1>1");
    EXPECT_EQ(rule.PtgsSz(1), 0);
    EXPECT_EQ(rule.GetFormulas(1), "A1>1");

    Tx12InputCells cells;
    const TXssInputCell* cell = cells.AddRef("B3");
    EXPECT_EQ(cell->Col, 1);
    EXPECT_EQ(cell->Row, 2);

    TXssPageSetup page;
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer("abcdef", 6);
    // Writing leaves the position at 6, the end. Without the rewind the copy would start there and
    // hold nothing, as the second stream shows.
    stream->SetPosition(0);
    page.SetPrinterSettings(std::move(stream));
    ASSERT_NE(page.PrinterSettings, nullptr);
    EXPECT_EQ(page.PrinterSettings->GetSize(), 6);
    auto shortStream = std::make_unique<TMemoryStream>();
    shortStream->WriteBuffer("abc", 3);  // left at its end: nothing to read
    // The bytes from its position to its end, whatever size it declares; a member that lies
    // raises its own error (the ZIP and lying-part tests).
    page.SetPrinterSettings(std::move(shortStream));
    ASSERT_NE(page.PrinterSettings, nullptr);
    EXPECT_EQ(page.PrinterSettings->GetSize(), 0);
    page.Clear();
    EXPECT_EQ(page.PrinterSettings, nullptr);
}

TEST(WorkbookModel, SheetListAddsInsertsFindsAndQuotes) {
    Model m;
    TXssDataWorksheets& list = m.sheets();
    TXssDataWorksheet* first = list.Add(-1);
    EXPECT_EQ(first->Index, 0);
    EXPECT_EQ(first->SheetId, 1);
    EXPECT_EQ(list.Add(7)->SheetId, 7);
    // The chosen id follows the number of sheets, not the highest id: with ids 1 and 7 present,
    // the third sheet gets 3, not 8. Inserting at 0 also moves the first sheet's Index to 1.
    TXssDataWorksheet* inserted = list.Insert(0);
    EXPECT_EQ(inserted->Index, 0);
    EXPECT_EQ(inserted->SheetId, 3);
    EXPECT_EQ(first->Index, 1);

    first->Name = "Sheet1";
    EXPECT_EQ(list.Find("SHEET1"), 1);
    EXPECT_EQ(list.Find("Sheet2"), -1);
    list[2]->Name = "\xC3\x84pfel";  // Äpfel
    EXPECT_EQ(list.Find("\xC3\xA4PFEL"), 2);

    // A name of letters and digits stays bare, a space or an underscore brings quotes, an inner
    // apostrophe is doubled, and an empty name gets no quotes.
    const std::vector<std::pair<std::string, std::string>> quoting = {
        {"Sheet1", "Sheet1"}, {"My Sheet", "'My Sheet'"}, {"Data_1", "'Data_1'"},
        {"O'Brien", "'O''Brien'"}, {"", ""}};
    for (const auto& [name, quoted] : quoting) {
        first->Name = name;
        EXPECT_EQ(first->GetQuotedName(), quoted) << name;
    }
}

TEST(WorkbookModel, ClearingTheSheetsResetsStringsAndStyles) {
    Model m;
    TXssDataWorksheet* sheet = m.sheets().Add(-1);
    sheet->Cells->AddString(0, 0, 0, "hello");
    m.manager.StyleSheet().Fonts.Add();
    // Counted after the Add, so fonts - 1 below is the size before it: clearing the sheets must
    // also take the added font out of the style sheet.
    const int32_t fonts = m.manager.StyleSheet().Fonts.Count();
    m.sheets().Clear();
    EXPECT_EQ(m.sheets().Count(), 0);
    EXPECT_EQ(m.manager.SharedStrings().Count(), 0);
    EXPECT_EQ(m.manager.StyleSheet().Fonts.Count(), fonts - 1);
}

TEST(WorkbookModel, DefinedNamesBuiltInsLookupsAndReuse) {
    Model m;
    TXssDefinedNames& names = m.names();
    // A known built-in is stored as its BuiltIn code with an empty name. If the prefix differs in
    // case or the rest is unknown, the text is kept as an ordinary name with bnNone.
    TXssDefinedName* area = names.AddName("_xlnm.Print_Area", 0);
    EXPECT_EQ(area->name, "");
    EXPECT_EQ(area->BuiltIn, bnPrintArea);
    EXPECT_EQ(area->localSheetId, 0);
    TXssDefinedName* caps = names.AddName("_XLNM.Print_Area", -1);
    EXPECT_EQ(caps->name, "_XLNM.Print_Area");
    EXPECT_EQ(caps->BuiltIn, bnNone);
    TXssDefinedName* other = names.AddName("_xlnm.Foo", -1);
    EXPECT_EQ(other->name, "_xlnm.Foo");
    EXPECT_EQ(other->BuiltIn, bnNone);

    // No entry is deleted yet, so a new name goes to the end and the count taken before AddName is
    // its index: 3 for the global name, 4 for the local one.
    const int32_t global = names.Count();
    names.AddName("Data", -1);
    // A lookup for a sheet falls back to the global name. Once sheet 2 has its own "data", that
    // one wins there, while sheet 1 still gets the global one.
    EXPECT_EQ(names.Find("DATA", 2), global);
    const int32_t local = names.Count();
    names.AddName("data", 2);
    EXPECT_EQ(names.Find("DATA", 2), local);
    EXPECT_EQ(names.Find("DATA", 1), global);

    // Deleted entries are found no more, local or global, and are reused emptied.
    names.GetItems(local)->SetPtgs(std::vector<std::uint8_t>{1, 2, 3}.data(), 3);
    names.MarkDeleted(local);
    EXPECT_EQ(names.FindLocal("data", 2), -1);
    EXPECT_EQ(names.Find("DATA", 2), global);
    names.GetItems(global)->Deleted = true;  // set directly, as the component may
    EXPECT_EQ(names.Find("Data", -1), -1);
    TXssDefinedName* reused = names.AddName("Fresh", -1);
    // The free slot with the lower index is taken first, although it was deleted last: index 3
    // goes to "Fresh" and 4 to the built-in name after it.
    EXPECT_EQ(reused, names.GetItems(global));
    EXPECT_EQ(reused->PtgsSize(), 0);
    EXPECT_EQ(names.Find("fresh", -1), global);
    TXssDefinedName* reused2 = names.AddBuiltIn(bnCriteria, 1);
    EXPECT_EQ(reused2, names.GetItems(local));
    EXPECT_EQ(reused2->PtgsSize(), 0);
    EXPECT_EQ(reused2->name, "");

    // A rename moves the lookup with it.
    names.Rename(global, "Renamed");
    EXPECT_EQ(names.Find("Fresh", -1), -1);
    EXPECT_EQ(names.Find("RENAMED", -1), global);
    names.Clear();
    EXPECT_EQ(names.Find("Renamed", -1), -1);
}

TEST(WorkbookModel, ManagerVersionAfterReadAndTables) {
    Model m;
    m.manager.SetVersion(xvExcel97);
    EXPECT_FALSE(m.manager.SharedStrings().Escaping());
    m.manager.SetVersion(xvExcel2007);
    EXPECT_TRUE(m.manager.SharedStrings().Escaping());

    // AfterRead: palette applied, strings hashed, handler called.
    TXssDataStyleSheet& ss = m.manager.StyleSheet();
    ss.Palette[xcRed] = 0x010203;
    TXssColor red;
    // The colour is resolved against DefaultPalette first, so the 0x010203 found later shows that
    // AfterRead worked the index out again with the workbook's own palette.
    XssUtils::MakeXssColorIndexed(red, xcRed, DefaultPalette);
    ss.Fonts.GetDefaultFont()->SetColor(red);
    m.manager.SharedStrings().AppendString("twice");
    int afterRead = 0;
    m.manager.OnAfterRead = [&](TXssManager& mgr) {
        ++afterRead;
        EXPECT_FALSE(mgr.Reading);
    };
    m.manager.BeginRead();
    EXPECT_TRUE(m.manager.Reading);
    m.manager.AfterRead();
    EXPECT_EQ(afterRead, 1);
    EXPECT_EQ(ss.Fonts.GetDefaultFont()->GetColor().Resolved, 0x010203u);
    EXPECT_EQ(m.manager.SharedStrings().AddString("twice"), 0);  // found through the hash

    // A sheet without tables comes first, so a sheetIndex of 1 proves the search went past it.
    // FindTable returns the table's place in its sheet's list, here 0, and hands back that list
    // and the sheet index through its last two arguments.
    m.sheets().Add(-1);
    m.sheets().Add(-1)->Tables->Add()->Name = "Table1";
    TXssTables* tables = nullptr;
    int32_t sheetIndex = -1;
    EXPECT_EQ(m.manager.FindTable("table1", tables, sheetIndex), 0);
    EXPECT_EQ(sheetIndex, 1);
    EXPECT_EQ(tables, m.sheets()[1]->Tables.get());
    EXPECT_EQ(m.manager.FindTable("table2", tables, sheetIndex), -1);

    // Clear removes the sheet this pointer refers to, so it has to null the pointer too. The 3
    // passed in ends up in XLinks().SheetCount, though no sheet is left.
    m.manager.BIFFObject2 = m.sheets()[0];
    m.manager.Clear(3);
    EXPECT_EQ(m.manager.BIFFObject2, nullptr);
    EXPECT_EQ(m.sheets().Count(), 0);
    EXPECT_EQ(m.manager.XLinks().SheetCount, 3);
}

TEST(WorkbookModel, DocumentTimesBeforeAnOoxmlSave) {
    Model m;
    const TDateTime now = EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 7, 0);
    m.manager.Clock = [&] { return now; };
    TXgdSimpleDOM& core = m.manager.FileData().CoreProperties();
    // Each call loads a whole new document, so no time is carried over from the case before.
    const auto withCreated = [&](const std::string& created) {
        core.LoadFromString(
            "<cp:coreProperties xmlns:cp=\"c\" xmlns:dcterms=\"d\"><dcterms:created>" + created +
            "</dcterms:created><dcterms:modified>2001-01-01T00:00:00Z</dcterms:modified></cp:coreProperties>");
    };
    const auto text = [&](const char* path) { return core.Root().FindPath(path, true)->Text; };

    // A creation time in 1999 is replaced by the clock, while one in 2015 further down is kept;
    // the limit lies somewhere between them.
    withCreated("1999-05-01T10:00:00Z");
    m.manager.BeforeWriteXLSX();
    EXPECT_EQ(text("cp:coreProperties/dcterms:created"), "2026-03-04T05:06:07Z");
    EXPECT_EQ(text("cp:coreProperties/dcterms:modified"), "2026-03-04T05:06:07Z");

    withCreated("2015-01-01T00:00:00Z");
    EXPECT_DOUBLE_EQ(m.manager.DocProps().GetCreated(), EncodeDate(2015, 1, 1));
    m.manager.BeforeWriteXLSX();
    EXPECT_EQ(text("cp:coreProperties/dcterms:created"), "2015-01-01T00:00:00Z");

    withCreated("not a date");  // reads as 0: replaced
    m.manager.BeforeWriteXLSX();
    EXPECT_EQ(text("cp:coreProperties/dcterms:created"), "2026-03-04T05:06:07Z");

    withCreated("1999-05-01T10:00:00Z");
    m.manager.DocProps().UpdateTimes = false;
    m.manager.BeforeWriteXLSX();
    EXPECT_EQ(text("cp:coreProperties/dcterms:created"), "1999-05-01T10:00:00Z");

    // The real clock is UTC: within a day of the epoch arithmetic.
    const double unixDays = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
    // Unix seconds divided by 86400 are days, and 25569 is the day number of 1970-01-01 in
    // TDateTime. The tolerance of 0.001 day is about 86 seconds.
    EXPECT_NEAR(TXssManager::UtcNow(), unixDays, 0.001);
}

TEST(WorkbookModel, ProgressAndWriteEvents) {
    Model m;
    std::vector<std::tuple<int, int, double>> progress;
    m.manager.BeginProgress(2, 4);  // no handler: nothing
    m.manager.OnProgress = [&](std::uint8_t kind, std::uint8_t state, double f) {
        progress.emplace_back(kind, state, f);
    };
    // The handler gets the kind, a state (0 at the start, 1 for a step, 2 at the end) and a
    // fraction. One step of 4 gives 0.25; the end reports 1.0 though three steps were not taken.
    m.manager.BeginProgress(2, 4);
    m.manager.ProgressStep(1);
    m.manager.EndProgress();
    m.manager.BeginProgress(3, 0);
    m.manager.ProgressStep(1);  // no total: no step
    EXPECT_EQ(progress, (std::vector<std::tuple<int, int, double>>{
                            {2, 0, 0.0}, {2, 1, 0.25}, {2, 2, 1.0}, {3, 0, 0.0}}));

    // The manager hands out a reference to the cell it walks with, so the range set here is the
    // one FireWriteCellEvent goes through: 3 columns by 2 rows.
    TXLSEventCell& cell = m.manager.GetEventCell();
    cell.FirstCol = 0;
    cell.LastCol = 2;
    cell.FirstRow = 0;
    cell.LastRow = 1;
    std::vector<std::pair<int, int>> calls;
    m.manager.FireWriteCellEvent(false);  // no handler
    m.manager.OnWriteCell = [&](TXLSEventCell& c) { calls.emplace_back(c.Col, c.Row); };
    cell.ResetForWrite();
    std::vector<std::vector<std::pair<int, int>>> afterEach;
    // Ten calls are more than the range needs: three cells, a move to row 1, three cells, a move
    // to row 2, and two calls that do nothing. The saved copies show which calls fired.
    for (int i = 0; i < 10; ++i) {
        m.manager.FireWriteCellEvent(false);
        afterEach.push_back(calls);
    }
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(afterEach[3].size(), 3u);  // the fourth call moves to row 1 without calling
    EXPECT_EQ(afterEach[7].size(), 6u);  // the eighth moves past the last row
    EXPECT_EQ(cell.Row, 2);

    // A stop from the handler ends the events.
    calls.clear();
    cell.ResetForWrite();
    cell.Stop = false;
    m.manager.OnWriteCell = [&](TXLSEventCell& c) {
        calls.emplace_back(c.Col, c.Row);
        c.Stop = true;
    };
    // Stop is set during the first event and stays in the cell, so the three calls that follow do
    // nothing.
    for (int i = 0; i < 4; ++i) m.manager.FireWriteCellEvent(false);
    EXPECT_EQ(calls.size(), 1u);

    // Values take formula types once a formula is set; the text buffer is reused.
    cell.ClearValue();
    // The type is settled when the value is set, so the formula has to come first: the same text
    // gives xctString before SetFormula and xctStringFormula after it.
    cell.SetAsString("abc");
    EXPECT_EQ(cell.GetCellType(), xctString);
    cell.SetFormula("A1&\"c\"");
    cell.SetAsString("abc");
    EXPECT_EQ(cell.GetCellType(), xctStringFormula);
    cell.SetAsFloat(1.5);
    EXPECT_EQ(cell.GetCellType(), xctFloatFormula);
    EXPECT_TRUE(cell.SetRefText("C7"));
    EXPECT_EQ(std::make_pair(cell.Col, cell.Row), std::make_pair(2, 6));

    // -1 lies below the cell's position, column 2 and row 6, so the first check counts as a move
    // and records it. The second finds nothing further out; row 7 then passes the stored 6 and
    // becomes the new MaxRow.
    cell.MaxCol = cell.MaxRow = -1;
    EXPECT_TRUE(m.manager.CheckEventCellMoved());
    EXPECT_FALSE(m.manager.CheckEventCellMoved());
    cell.Row = 7;
    EXPECT_TRUE(m.manager.CheckEventCellMoved());
    EXPECT_EQ(cell.MaxRow, 7);
}

TEST(WorkbookModel, LocaleFacts) {
    TXLSDefaultClassFactory factory;
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    comma.ListSeparator = ';';
    comma.PaperSize = 9;
    TXssManager german(&factory, nullptr, comma);
    // A comma that marks decimals cannot also part the columns of an array, so the backslash takes
    // its place.
    EXPECT_EQ(german.ArrayColSeparator, '\\');
    EXPECT_EQ(german.ListSeparator, ';');
    EXPECT_EQ(german.PaperSize, 9);
    TXssManager english(&factory, nullptr, TFormatSettings::Default());
    EXPECT_EQ(english.ArrayColSeparator, ',');
    EXPECT_EQ(english.PaperSize, 0);

    // Heights are in millimetres. 297, the height of A4, gives 9, and so does a height that
    // matches nothing, such as 1; 0 stays 0.
    const std::vector<std::pair<int, int>> heights = {{0, 0}, {279, 1}, {356, 5}, {420, 8}, {297, 9}, {1, 9}};
    for (const auto& [mm, size] : heights) EXPECT_EQ(TFormatSettings::PaperSizeFromHeight(mm), size) << mm;

    const TFormatSettings c = TFormatSettings::FromLocale("C");
    EXPECT_EQ(c.ListSeparator, ',');
    for (const auto& [name, size, list] : {std::make_tuple("en_US.UTF-8", 1, ','),
                                           std::make_tuple("de_DE.UTF-8", 9, ';')}) {
        // Opened just to learn whether the system has this locale, and freed at once because
        // FromLocale takes the name, not the handle. Where it is missing, the case is skipped.
        locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
        if (loc == static_cast<locale_t>(nullptr)) continue;  // not installed here
        freelocale(loc);
        const TFormatSettings s = TFormatSettings::FromLocale(name);
        EXPECT_EQ(s.PaperSize, size) << name;
        EXPECT_EQ(s.ListSeparator, list) << name;
    }
}

TEST(WorkbookModel, TwoManagersKeepTheirOwnPalettes) {
    Model a, b;
    // Changed in one manager alone. Both fonts start with the same colour from DefaultPalette, and
    // AfterRead resolves it again with the manager's own palette, so b must keep the default blue.
    a.manager.StyleSheet().Palette[xcBlue] = 0x123456;
    for (Model* m : {&a, &b}) {
        TXssColor blue;
        XssUtils::MakeXssColorIndexed(blue, xcBlue, DefaultPalette);
        m->manager.StyleSheet().Fonts.GetDefaultFont()->SetColor(blue);
        m->manager.AfterRead();
    }
    EXPECT_EQ(a.manager.StyleSheet().Fonts.GetDefaultFont()->GetColor().Resolved, 0x123456u);
    EXPECT_EQ(b.manager.StyleSheet().Fonts.GetDefaultFont()->GetColor().Resolved, DefaultPalette[xcBlue]);
}

TEST(WorkbookModel, ClassFactoryMakesTheModelClasses) {
    TXLSDefaultClassFactory factory;
    // The place in the array is the kind passed to CreateAClass, so the order matters: 8 is the
    // single TXssConditionalFormatting and 9 its list, the reverse of the pairs before them.
    const char* names[] = {"TXssDefinedNames",          "TXssDefinedName",     "TXssMergedCells",
                           "TXssMergedCell",            "TXssHyperlinks",      "TXssHyperlink",
                           "TXssDataValidations",       "TXssDataValidation",  "TXssConditionalFormatting",
                           "TXssConditionalFormattings", "TXssAutoFilter",     "TXssAutoFilterColumn",
                           "TXssDrawing"};
    for (std::uint8_t kind = 0; kind <= 12; ++kind) {
        const std::unique_ptr<TObject> made = factory.CreateAClass(kind, nullptr);
        ASSERT_NE(made, nullptr) << int(kind);
        EXPECT_STREQ(made->ClassName(), names[kind]);
    }
    EXPECT_EQ(factory.CreateAClass(13, nullptr), nullptr);

    Model m;
    TXssDataWorksheet* sheet = m.sheets().Add(-1);
    EXPECT_EQ(sheet->AutoFilter->Sheet, sheet);
    TXssHyperlink* link = sheet->Hyperlinks->Add();
    EXPECT_EQ(link->Owner, sheet->Hyperlinks.get());
    link->Area = XssUtils::SetArea(0, 0, 1, 1);
    EXPECT_EQ(sheet->Hyperlinks->GetAsString(), "A1:B2");
    sheet->MergedCells->Add(XssUtils::SetArea(2, 2, 3, 4));
    EXPECT_EQ(sheet->MergedCells->GetItems(0)->GetRefText(), "C3:D5");
    EXPECT_EQ(sheet->ConditionalFormats->Sheet, sheet);
    EXPECT_STREQ(sheet->DataValidations->Add()->ClassName(), "TXssDataValidation");
    EXPECT_STREQ(sheet->ConditionalFormats->Add()->ClassName(), "TXssConditionalFormatting");

    // A factory that makes the wrong class is caught where the model asks.
    struct Wrong : TXLSClassFactory {
        // Returns a drawing whatever kind is asked for, so the workbook's request for kind 0 gets
        // a live object of the wrong class. A null check alone would not catch that.
        std::unique_ptr<TObject> CreateAClass(std::uint8_t, TObject*) override {
            return std::make_unique<TXssDrawing>();
        }
    } wrong;
    EXPECT_EQ(What([&] { TXssDataWorkbook wb(&wrong); }),
              "The class factory made no TXssDefinedNames for kind 0");
}
