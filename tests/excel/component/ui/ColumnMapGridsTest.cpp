// The column maps of every destination page at the page's own size: each
// header whole, every column in sight, the grid taking the free height; and
// on the folder pages the map, its caption and its buttons going together.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

#include "formats/ui/UFileColumnMapController.h"
#include "platform/ui/UColumnGrid.h"
#include "session/ui/UFieldMapUIPackage.h"
#include "tests/formats/ui/UnloadPageKit.h"

namespace qm::test {
namespace {

// Builds destination pages through the page factory, fills their field grids with three sample
// rows, and measures the laid-out widgets. Page() does the shared work: it creates the dialog,
// stores it in Pages, fills the grid, sizes and shows the page, then runs the event loop so that
// geometry is settled before a test reads it. One test walks thirteen item types through the same
// layout checks; the other binds a view to a single page and drives it by clicking its check box.
class ColumnMapGrids : public UnloadPageTest {
protected:
    // A page of the factory at the wizard's size, with a few typical rows.
    TWizardDlg* Page(const char* itemType, const char* pageName) {
        // Pages keeps the dialog alive after this returns, so the raw pointer handed to the test
        // stays usable.
        Pages.push_back(UiFactory->NewDlg(itemType, pageName));
        TWizardDlg* page = Pages.back().get();
        Snapshot(page);
        auto* grid = Control<TColumnGrid>(page, "grdFields");
        const char* const names[] = {"ID", "NAME", "BIRTH_DATE"};
        grid->setRowCount(3);
        for (int r = 0; r < 3; ++r) {
            grid->setChecked(0, r, true);
            grid->setCellText(1, r, QString::fromLatin1(names[r]));
            // Column 2 is a pick list on some pages and plain text on others. A list needs its
            // items first, because the cell then holds an index: row 2 stores 2 and shows
            // BIRTH_DATE.
            if (grid->column(2)->kind() == TGridColumnKind::List) {
                grid->column(2)->setItems({"ID", "NAME", "BIRTH_DATE"});
                grid->setCellNumber(2, r, r);
            } else {
                grid->setCellText(2, r, QString::fromLatin1(names[r]));
            }
        }
        grid->setCellText(3, 2, QStringLiteral("yyyy-mm-dd"));
        page->resize(624, 442);
        page->show();
        // The header lays its sections out on a timer of its own.
        for (int i = 0; i < 3; ++i) ProcessEvents();
        return page;
    }
};

TEST_F(ColumnMapGrids, EveryHeaderFitsAndEveryColumnIsInSight) {
    const std::pair<const char*, const char*> pages[] = {
        {"Txt", "Dest"},         {"Excel", "Dest"},     {"Xml", "Dest"},        {"Json", "Dest"},
        {"Html", "Dest"},        {"Sql", "Dest"},       {"Table", "Dest"},      {"TxtSet", "DestSet"},
        {"ExcelSet", "DestSet"}, {"XmlSet", "DestSet"}, {"JsonSet", "DestSet"}, {"HtmlSet", "DestSet"},
        {"SqlSet", "DestSet"}};
    for (const auto& [itemType, pageName] : pages) {
        TWizardDlg* page = Page(itemType, pageName);
        const std::string where = FromQ(page->objectName()) + " (" + itemType + ")";
        auto* grid = Control<TColumnGrid>(page, "grdFields");
        QHeaderView* header = grid->horizontalHeader();
        for (int c = 0; c < grid->columnCount(); ++c) {
            // A hidden column reports a width of 0 and would fail the checks below.
            if (grid->isColumnHidden(c)) continue;
            EXPECT_GE(grid->columnWidth(c), header->sectionSizeHint(c))
                << where << ": " << FromQ(grid->column(c)->header());
            // The comparison is strict, so a text exactly as wide as its column also fails.
            for (int r = 0; r < grid->rowCount(); ++r)
                EXPECT_GT(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(grid->cellText(c, r)))
                    << where << ": " << FromQ(grid->cellText(c, r));
        }
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << where << ": a column out of sight";
        // The free height goes to the grid.
        const int height = grid->height();
        page->resize(624, 542);
        ProcessEvents();
        // The page grew from 442 to 542, so the grid must gain all 100 pixels; a smaller gain
        // means another widget took a share.
        EXPECT_EQ(grid->height(), height + 100) << where;
        page->resize(624, 442);
    }
}

TEST_F(ColumnMapGrids, UncheckedMapColumnsHidesTheMapWithItsCaption) {
    TWizardDlg* page = Page("TxtSet", "DestSet");
    TFieldMapUIPackage package;
    package.BindControls(page);
    TFileColumnMapView view(package);
    auto* caption = Control<QLabel>(page, "lblColumnsMap");
    auto shown = [&] {
        return std::vector<bool>{caption->isVisible(), package.Grid->isVisible(),
                                 package.SelectAllButton->isVisible(), package.SelectNoneButton->isVisible()};
    };
    EXPECT_EQ(shown(), std::vector<bool>(4, false));
    // The check box being visible proves the page itself is shown. Without that, isVisible() would
    // be false for every child and the check above would pass for the wrong reason.
    EXPECT_TRUE(package.MapColumnsCheckBox->isVisible());
    GrabNow(page, "SaveTxtSetDlg_NoMap");
    package.MapColumnsCheckBox->click();
    EXPECT_EQ(shown(), std::vector<bool>(4, true));
    GrabNow(page, "SaveTxtSetDlg_MapColumns");
    package.MapColumnsCheckBox->click();
    EXPECT_EQ(shown(), std::vector<bool>(4, false));
}

}  // namespace
}  // namespace qm::test
