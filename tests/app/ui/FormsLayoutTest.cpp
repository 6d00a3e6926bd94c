// How the main window's forms are laid out and drawn: radio-group columns,
// dialog sizes, the Window menu's layouts, mnemonics of every .ui form.
#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <fstream>

#include "../../foundation/TempDir.h"
#include "app/UAppSettings.h"
#include "app/UQuillmoor.h"
#include "app/ui/UDBTransferFormManager.h"
#include "app/ui/ULogViewerForm.h"
#include "app/ui/UMDIPager.h"
#include "app/ui/UMainForm.h"
#include "app/ui/UPanDBGrid.h"
#include "app/ui/UQuillmoorGUI.h"
#include "app/ui/UQuillmoorOptionDlg.h"
#include "app/ui/USelectFileTypeDlg.h"
#include "app/ui/USqlForm.h"
#include "app/ui/UStartTaskDlg.h"
#include "app/ui/USupportInfoDlg.h"
#include "app/ui/UTextViewerForm.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuillmoorClassInit.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UDebugHelper.h"
#include "foundation/ULog.h"
#include "services/dac/sqlite/USqliteProvider.h"
#include "platform/ui/URadioGroup.h"
#include "tests/ui/QmUiTest.h"
#include "ui_ULogViewerForm.h"
#include "ui_UMainForm.h"
#include "ui_USelectDestFileTypeDlg.h"
#include "ui_USelectSourceFileTypeDlg.h"
#include "ui_USupportInfoDlg.h"
#include "ui_UTabRenameDlg.h"

namespace qm::test {
namespace {

// The column each item of a radio group stands in, counted from 0 by the
// items' left edges.
std::vector<int> ItemColumns(TRadioGroup* group) {
    std::vector<int> lefts;
    for (QRadioButton* button : group->findChildren<QRadioButton*>())
        lefts.push_back(button->geometry().left());
    // The distinct left edges, in order, are the columns: edges 10, 10, 90 leave 10, 90 and give
    // the items 0, 0, 1. Edges are compared to the pixel, so the group must be laid out before
    // this is called. The result follows the order of findChildren, not the place on the screen.
    std::vector<int> sorted = lefts;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<int> columns;
    for (int left : lefts)
        columns.push_back(
            static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), left) - sorted.begin()));
    return columns;
}

TEST(RadioGroupColumnsTest, ItemsFillTheColumnsTopDown) {
    struct Case {
        int columns;
        int items;
        std::vector<int> expected;  // the column of each item
    };
    // The items are split into rows first, rounded up: 5 items in 2 columns make 3 rows, so the
    // first column takes 3 and the second 2. With 4 items in 3 columns there are 2 rows, and the
    // third column stays empty. A column count of 0 is expected to act as 1.
    for (const Case& c :
         {Case{1, 3, {0, 0, 0}}, Case{2, 2, {0, 1}}, Case{2, 5, {0, 0, 0, 1, 1}}, Case{3, 4, {0, 0, 1, 1}},
          Case{8, 8, {0, 1, 2, 3, 4, 5, 6, 7}}, Case{0, 2, {0, 0}}}) {
        TRadioGroup group;
        QStringList items;
        for (int i = 0; i < c.items; ++i) items << QStringLiteral("Item %1").arg(i);
        group.setColumns(c.columns);
        group.setItems(items);
        group.resize(group.sizeHint().width() + 100, group.sizeHint().height());
        group.show();
        // Lets the pending layout run; before it the buttons do not yet have the places that are
        // read next.
        QApplication::processEvents();
        EXPECT_EQ(ItemColumns(&group), c.expected) << c.columns << " columns, " << c.items << " items";
        // Set after the items, the columns lay them out again.
        group.setColumns(1);
        QApplication::processEvents();
        EXPECT_EQ(ItemColumns(&group), std::vector<int>(static_cast<std::size_t>(c.items), 0));
    }
}

// Gives each test its own application object and main window on a SQLite configuration. Logging on
// needs no user: a handler takes the dialog's place and connects to a database file in the test's
// temporary folder.
class FormsLayoutTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        RegisterDatabaseClasses();
        RegisterSqliteProvider();
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the application and the window are made.
        std::ofstream(TDBImportSettings::ConfigFileName(), std::ios::binary)
            << "[Database]\r\nDBType=Sqlite\r\n";
        App = TConvertApp::Create<TQuillmoor>("/opt/q/quillmoor", std::vector<std::string>{});
        SetupGUI();
        // The handler is stored outside the fixture and holds its this pointer, so TearDown has to
        // take it away again before the fixture is gone.
        TDBLogon::SetLogonDialog([this](TDBLogon& logon) {
            logon.GetConnection().Database = Dir.Path("a database with a long file name.db");
            logon.GetConnection().Connect();
        });
        TAppSettings::ShowLaunch = false;
        Form = std::make_unique<TMainForm>();
        Form->resize(952, 682);
    }
    void TearDown() override {
        // The base class cleans up while the main window still exists; then the window goes before
        // the GUI setup and the application object that were there when it was built. Keep this
        // order when adding a step.
        TUiTest::TearDown();
        Form.reset();
        TeardownGUI();
        TDBLogon::SetLogonDialog(nullptr);
        App.reset();
    }
    QMdiArea* Area() { return Form->ui->mdiArea; }
    // Opens n SQL windows on a shown, logged-on main window.
    QList<QMdiSubWindow*> OpenWindows(int n) {
        Form->show();
        Form->ui->actLogon->trigger();
        // With n of 0 no SQL window is opened, and the main window is just shown and logged on;
        // some tests need no more.
        for (int i = 0; i < n; ++i) Form->ui->actQuery->trigger();
        ProcessEvents();
        // In creation order windows[i] is the i-th one opened, whichever is active or on top. The
        // tests that index the list rely on this.
        return Area()->subWindowList(QMdiArea::CreationOrder);
    }

    // Declared first and so destroyed last: the folder with the database outlives the window and
    // the application.
    TTempDir Dir;
    std::unique_ptr<TQuillmoor> App;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(FormsLayoutTest, SelectConvertTypeDialogsStandAtTheirSizeWithTheirItemsInColumns) {
    // The main window keeps the ownership of both dialogs, so these pointers are good only as long
    // as Form is.
    TSelectSourceFileTypeDlg* source = Form->SelectSourceDlg.get();
    TSelectDestFileTypeDlg* dest = Form->SelectDestDlg.get();
    Snapshot(source);
    Snapshot(dest);
    source->show();
    dest->show();
    ProcessEvents();
    EXPECT_EQ(source->size(), QSize(474, 209));
    EXPECT_EQ(dest->size(), QSize(473, 162));
    EXPECT_EQ(ItemColumns(source->ui->rgSourceFrom), (std::vector<int>{0, 1}));
    // A column for each item means one single row: six source formats here, eight target formats
    // below.
    EXPECT_EQ(ItemColumns(source->ui->rgSourceFormat), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ItemColumns(dest->ui->rgTargetFormat), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The element type is spelled out because the two pointers have different classes, and a bare
    // list could not settle on one.
    for (QWidget* dialog : std::initializer_list<QWidget*>{source, dest}) {
        // OK and nothing else: no Back, no Cancel.
        QStringList shown;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisible()) shown << button->text();
        // The whole list is compared, so a second visible button fails as surely as a missing OK.
        EXPECT_EQ(shown, QStringList{"OK"}) << dialog->objectName().toStdString();
        // Every item is whole inside the dialog.
        for (QRadioButton* item : dialog->findChildren<QRadioButton*>()) {
            // A radio button's own position counts from its parent, the group, so it is mapped to
            // the dialog before it is held against the dialog's rectangle.
            const QRect box(item->mapTo(dialog, QPoint(0, 0)), item->size());
            EXPECT_TRUE(dialog->rect().contains(box)) << item->text().toStdString();
            EXPECT_GE(item->width(), item->sizeHint().width()) << item->text().toStdString();
        }
    }
    // "Files To Table" hides "From"; the dialog keeps its size.
    source->HideSourceFrom();
    ProcessEvents();
    EXPECT_EQ(source->size(), QSize(474, 209));
    source->ShowSourceFrom();
}

TEST_F(FormsLayoutTest, StartAndOptionsDialogsStandAtTheirSizes) {
    auto* start = BuildForm<TStartTaskDlg>(*Form);
    auto* options = BuildForm<TQuillmoorOptionDlg>();
    start->show();
    options->show();
    ProcessEvents();
    EXPECT_EQ(start->size(), QSize(634, 695));
    EXPECT_EQ(options->size(), QSize(362, 217));
    // Nothing is cut: every control gets the width it asks for.
    for (QWidget* form : std::initializer_list<QWidget*>{start, options})
        for (QWidget* w : form->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) {
                // The measure is the minimum hint, not the preferred size, so a control may be
                // squeezed down to that. Hidden controls are left out, as a layout gives them no
                // room.
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
            }
}

TEST_F(FormsLayoutTest, TheTreeShowsTheDatabaseNameWhole) {
    OpenWindows(0);
    QTreeWidget* tree = Form->ui->tvDB;
    // Stops the test here if the tree is empty, because topLevelItem(0) would then be null and is
    // used below.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ProcessEvents();
    EXPECT_EQ(tree->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    // The advance is the width of the text alone, without indent or icon, so it is the least the
    // item must have. The fixture's long file name is there to make a column of fixed width show
    // up.
    EXPECT_GE(tree->visualItemRect(tree->topLevelItem(0)).width(),
              tree->fontMetrics().horizontalAdvance(tree->topLevelItem(0)->text(0)));
}

TEST_F(FormsLayoutTest, TheWindowMenuGivesEachLayoutItsOwnShape) {
    const QList<QMdiSubWindow*> windows = OpenWindows(3);
    // The checks below use the indexes 0 to 2, so a wrong count must end the test.
    ASSERT_EQ(windows.size(), 3);
    Snapshot(windows[1]->widget());  // an empty SQL window (the one left open)
    const QRect area = Area()->viewport()->rect();
    // A sub-window's geometry counts from the area's viewport, as the area rectangle does, so the
    // two compare directly. Each call returns copies, which lets an earlier layout be held against
    // a later one.
    auto geometries = [&] {
        std::vector<QRect> rects;
        for (QMdiSubWindow* w : windows) rects.push_back(w->geometry());
        return rects;
    };

    // Horizontally: full-width bands one above the other; vertically: full-height columns side by side.
    const struct {
        QAction* Action;
        bool Bands;
        const char* Snapshot;
    } tiles[] = {{Form->ui->WindowTileHorizontal1, true, "MainForm_TileHorizontally"},
                 {Form->ui->WindowTileVertical1, false, "MainForm_TileVertically"}};
    std::vector<std::vector<QRect>> tiled;
    for (const auto& tile : tiles) {
        tile.Action->trigger();
        tiled.push_back(geometries());
        // Taken after the push_back, which may move the elements; nothing is added to tiled while
        // this reference is in use.
        const std::vector<QRect>& rects = tiled.back();
        // along is the side that each window fills whole, across the side that the three share. In
        // an area of 900 x 600, bands are 900 wide and about 200 high, columns 600 high and about
        // 300 wide.
        const int along = tile.Bands ? area.width() : area.height();
        const int across = tile.Bands ? area.height() : area.width();
        for (std::size_t i = 0; i < 3; ++i) {
            const QRect& r = rects[i];
            EXPECT_EQ(tile.Bands ? r.width() : r.height(), along) << tile.Snapshot << " " << i;
            // The pixel of tolerance takes up the remainder of the division: 500 / 3 is 166, and
            // two of the windows must be 167 to fill the area.
            EXPECT_NEAR(tile.Bands ? r.height() : r.width(), across / 3, 1) << tile.Snapshot << " " << i;
            if (i > 0) {
                const QRect& before = rects[i - 1];
                // QRect's bottom() and right() are the last pixel inside: a band at top 0 with
                // height 200 has bottom 199, and the next starts at 200. This rules out both gaps
                // and overlaps, and expects the windows in creation order.
                EXPECT_EQ(tile.Bands ? r.top() : r.left(),
                          (tile.Bands ? before.bottom() : before.right()) + 1)
                    << tile.Snapshot << " " << i;
            }
        }
        GrabNow(Form.get(), tile.Snapshot);
    }
    EXPECT_NE(tiled[0], tiled[1]);

    Form->ui->WindowCascade1->trigger();
    const std::vector<QRect> cascade = geometries();
    // The cascade is held only to differ from both tilings; its offsets are not checked.
    EXPECT_NE(cascade, tiled[0]);
    EXPECT_NE(cascade, tiled[1]);

    // Arrange lines the minimised windows up along the bottom and leaves the others.
    windows[0]->showMinimized();
    windows[2]->showMinimized();
    // Both are moved off the bottom edge, with windows[2] to the left of and above windows[0].
    // Since windows[0] is still expected first, the check shows that the order of the windows
    // decides, not where they stood.
    windows[0]->move(200, 100);
    windows[2]->move(50, 30);
    const QRect open = windows[1]->geometry();
    Form->ui->WindowArrange1->trigger();
    EXPECT_EQ(windows[1]->geometry(), open);
    EXPECT_EQ(windows[0]->geometry().bottomLeft(), QPoint(0, area.bottom()));
    // The second starts where the first ends: with a width of 160 the first covers 0 to 159, the
    // second begins at 160.
    EXPECT_EQ(windows[2]->geometry().bottomLeft(), QPoint(windows[0]->width(), area.bottom()));
    GrabNow(Form.get(), "MainForm_Arrange");
}

TEST_F(FormsLayoutTest, LogOffClosesTheSqlWindowsOnceTheConnectionIsClosed) {
    const QList<QMdiSubWindow*> windows = OpenWindows(2);
    ASSERT_EQ(windows.size(), 2);
    std::vector<bool> connectedAtClose;
    for (QMdiSubWindow* w : windows) {
        auto* sql = qobject_cast<TSqlForm*>(w->widget());
        ASSERT_NE(sql, nullptr);
        // The lambda writes to a local vector, so the windows have to close before the test
        // returns; the last check sees to it that none is left.
        QObject::connect(sql, &TSqlForm::Closed,
                         [&] { connectedAtClose.push_back(Form->DBObject->GetLogon().IsConnected()); });
    }
    Form->ui->actLogoff->trigger();
    ProcessEvents();
    // Two entries mean that each window reported its closing once; false in both means that the
    // connection was already closed by then.
    EXPECT_EQ(connectedAtClose, (std::vector<bool>{false, false}));
    EXPECT_TRUE(Area()->subWindowList().isEmpty());
}

TEST_F(FormsLayoutTest, SmallWindowsAreDrawnInTheirState) {
    OpenWindows(0);
    TDebugHelper::Init();
    // Puts the line into the log that the log viewer is checked for below, so it must come before
    // LoadLog.
    TLog::Global().Debug("Logged on to " + Form->DBObject->GetLogon().GetConnectionText());
    auto* support = BuildForm<TSupportInfoDlg>();
    EXPECT_TRUE(support->ui->memInfo->toPlainText().startsWith("DB Type: Sqlite"));
    auto* log = BuildForm<TLogViewerForm>();
    log->LoadLog();
    EXPECT_TRUE(log->ui->memLog->toPlainText().contains("Logged on to"));
    auto* text = BuildForm<TTextViewerForm>();
    // Set up before ShowText, so that it can look at the open viewer and close it. If ShowText
    // waits for the close, a call placed after it would never be reached.
    Later([text] {
        EXPECT_EQ(text->Text(), "ID,NAME\n1,Ada\n2,Grace\n");
        GrabNow(text, "TextViewerForm");
        text->close();
    });
    text->ShowText("ID,NAME\n1,Ada\n2,Grace\n");
    auto* rename = BuildForm<TTabRenameDlg>();
    rename->ui->lblCurrentName->setText(" Query");
    rename->ui->edtNewName->setText(" Query");
}

TEST(SqlGridKeysTest, TabShiftTabAndCtrlTabLeaveTheResultGrid) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Tab follows the order in which the widgets were made, not their order in the layout, so the
    // creation order before, grid, after is what the expected neighbours rest on.
    auto* before = new QLineEdit(&window);
    auto* grid = new TPanDBGrid(&window);
    auto* after = new QLineEdit(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{before, grid, after}) layout->addWidget(w);
    window.show();
    window.activateWindow();
    // Only an active window has a focus widget; without this wait focusWidget() could be null for
    // every key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift still among the modifiers.
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        QWidget* Next;
    } keys[] = {{Qt::Key_Tab, Qt::NoModifier, after},
                {Qt::Key_Backtab, Qt::ShiftModifier, before},
                {Qt::Key_Tab, Qt::ControlModifier, after},
                {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, before}};
    for (const auto& key : keys) {
        // The key before has moved the focus away, so each round starts from the grid again.
        grid->setFocus();
        QTest::keyClick(grid, key.Key, key.Modifiers);
        EXPECT_EQ(QApplication::focusWidget(), key.Next) << key.Key << " " << key.Modifiers.toInt();
    }
}

// Every caption of every .ui form: a label's '&' marks the key of the control
// it names (its buddy); a caption that shows its '&' as it stands (a window
// title, a list item, a grid header, a label without a buddy) has none.
TEST(MnemonicsTest, EveryAmpersandOfAFormIsAMnemonicWithItsControl) {
    const QString root = QStringLiteral(QM_FIXTURES_DIR "/../..");
    // Finds an '&' with no other beside it: "&Name" and "Save &As" match, "R&&D", which shows a
    // plain '&', does not.
    const QRegularExpression single(QStringLiteral("(^|[^&])&([^&]|$)"));
    int forms = 0;
    QDirIterator it(root, {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The path counts from the root, so the prefix also leaves out folders such as
        // build-debug.
        if (relative.startsWith("build") || relative.startsWith("tests/")) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++forms;
        QXmlStreamReader xml(&file);
        QStringList classes;  // the open <widget> elements
        QSet<QString> names;
        struct TLabel {
            QString Name, Text, Buddy;
        };
        std::vector<TLabel> labels;
        QString property;
        bool inItem = false;
        while (!xml.atEnd()) {
            xml.readNext();
            const QString tag = xml.name().toString();
            if (xml.isStartElement()) {
                if (tag == "widget") {
                    classes.push_back(xml.attributes().value("class").toString());
                    names.insert(xml.attributes().value("name").toString());
                    // Entered when the element opens, with text and buddy still empty; the label's
                    // properties follow inside the element and fill in labels.back().
                    if (classes.back() == "QLabel")
                        labels.push_back({xml.attributes().value("name").toString(), {}, {}});
                } else if (tag == "property") {
                    property = xml.attributes().value("name").toString();
                } else if (tag == "item" || tag == "column") {
                    // Layouts wrap their widgets in <item> too, so this is also true for a button
                    // in a layout; the class test below picks out the entries of lists, combo
                    // boxes, tables and trees.
                    inItem = tag == "column" || !classes.isEmpty();
                } else if ((tag == "string" || tag == "cstring") && !classes.isEmpty()) {
                    // Reads up to and including the end tag, so the end of a string never reaches
                    // the branch below. The innermost open widget, classes.back(), is the one the
                    // text belongs to.
                    const QString text = xml.readElementText();
                    const QString& cls = classes.back();
                    if (inItem && property == "text" &&
                        (cls.contains("Combo") || cls.contains("List") || cls.contains("Table") ||
                         cls.contains("Tree")))
                        EXPECT_FALSE(text.contains(single))
                            << relative.toStdString() << ": item " << text.toStdString();
                    else if (property == "windowTitle")
                        EXPECT_FALSE(text.contains(single))
                            << relative.toStdString() << ": " << text.toStdString();
                    else if (cls == "QLabel" && !labels.empty() && property == "text")
                        labels.back().Text = text;
                    else if (cls == "QLabel" && !labels.empty() && property == "buddy")
                        labels.back().Buddy = text;
                }
            } else if (xml.isEndElement()) {
                if (tag == "widget") classes.pop_back();
                if (tag == "property") property.clear();
                if (tag == "item" || tag == "column") inItem = false;
            }
        }
        // atEnd() is also true after an error, so a broken form would otherwise just end the loop
        // early and pass half read.
        EXPECT_FALSE(xml.hasError()) << relative.toStdString() << ": " << xml.errorString().toStdString();
        // Checked only once the whole form is read, because a label may stand before the control
        // it names.
        for (const TLabel& label : labels) {
            if (label.Text.contains(QStringLiteral("<a ")) || !label.Text.contains(single)) continue;
            EXPECT_FALSE(label.Buddy.isEmpty()) << relative.toStdString() << ": " << label.Name.toStdString()
                                                << " shows " << label.Text.toStdString();
            // An empty buddy passes here, as the check above has already reported it; this one is
            // for a name that no widget of the form has.
            EXPECT_TRUE(label.Buddy.isEmpty() || names.contains(label.Buddy))
                << relative.toStdString() << ": " << label.Name.toStdString() << " names "
                << label.Buddy.toStdString();
        }
    }
    // Keeps the test from passing on nothing: with a wrong root the loop would find no form and no
    // check would run.
    EXPECT_GE(forms, 50);
}

}  // namespace
}  // namespace qm::test
