/*
 * Tests the destination side of the wizard, namely the file page, the folder page, the file viewer
 * and the grid preview, and also the table source page that shows its rows. Pages are built by
 * NewPage from widgets that carry the object names the UI packages look for. A package is bound to
 * its page, the controller gets its model and then the package, and from there values pass between
 * widgets and options. The session object factory maps a type and a role to a class name, so the
 * registrations must come before the first New call for that type.
 */
#include <QComboBox>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "WizardTestFixture.h"
#include "foundation/USystemUtil.h"
#include "platform/ui/UCodeEdit.h"
#include "platform/ui/UStringGrid.h"
#include "session/UFileDestOptions.h"
#include "session/UFolderContainOptions.h"
#include "session/ui/UFileDestController.h"
#include "session/ui/UFileViewerForm.h"
#include "session/ui/UFolderContainController.h"
#include "session/ui/UGridPreviewController.h"
#include "session/ui/UGridPreviewUIPackage.h"

namespace qm::test {
namespace {

// The export half of the test format: its own controls are none.
class TTestExportController : public TFileExportController {
    // Only records the calls it gets, so that a test can see through Events whether the file
    // destination passed a change on to its export half.
    QM_CLASS(TTestExportController)
public:
    void FileNameChanged(const std::string& name) override { Events().push_back("export file " + name); }
    void SourceChanged(TSourceOptions*) override { Events().push_back("export source"); }
};

// A page with the named widgets: (kind, name).
std::unique_ptr<QWidget> NewPage(const std::vector<std::pair<std::string, std::string>>& controls) {
    auto page = std::make_unique<QWidget>();
    page->setObjectName("TestDestDlg");
    auto* layout = new QVBoxLayout(page.get());
    for (const auto& [kind, name] : controls) {
        // A new kind needs its own branch below, because the name is set through this pointer.
        QWidget* widget = nullptr;
        if (kind == "file") widget = new TFileNameEdit;
        if (kind == "folder") widget = new TDirectoryEdit;
        if (kind == "combo") {
            auto* combo = new QComboBox;
            // The order counts: the tests choose by position, with index 1 for "UTF-8".
            combo->addItems({"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode"});
            widget = combo;
        }
        if (kind == "strings") widget = new TStringGrid;
        widget->setObjectName(ToQ(name));
        layout->addWidget(widget);
    }
    return page;
}

class DestPartsTest : public TWizardTest {
protected:
    void SetUp() override {
        TWizardTest::SetUp();
        // Names given to the factory leave out the leading T: TTestExportController is registered
        // below as "TestExportController".
        QM_REGISTER_CLASS(UTestExportController, TTestExportController);
        TConvertSessionObjectFactory& objects = *App->SessionObjectFactory;
        // Both types get the same classes, so a test can change type through the argument of
        // FileDest alone.
        for (const char* type : {"Txt", "Excel"}) {
            objects.RegisterDestClass(type, "DestOptions", "FileDestOptions");
            objects.RegisterDestClass(type, "FileExportOptions", "TestTxtExportOptions");
            objects.RegisterDestClass(type, "DestUIPackage", "FileDestUIPackage");
            objects.RegisterDestClass(type, "DestController", "FileDestController");
            objects.RegisterDestClass(type, "FileExportUIPackage", "PartUIPackage");
            objects.RegisterDestClass(type, "FileExportController", "TestExportController");
            objects.RegisterDestClass(type, "DestSetContainUIPackage", "FolderContainUIPackage");
            objects.RegisterDestClass(type, "DestSetContainController", "FolderContainController");
        }
    }
    // The file destination of the type over a page with a file edit and an encoding box.
    TFileDestController& FileDest(const std::string& type = "Txt") {
        // A second call replaces all four parts held by the fixture, so a reference returned by an
        // earlier call must not be used afterwards.
        options = App->SessionObjectFactory->NewDestOptions(type);
        page = NewPage({{"file", "edtDataFile"}, {"combo", "cbbEncoding"}});
        package = UiFactory->NewDestUIPackage(type);
        package->BindControls(page.get());
        controller = UiFactory->NewDestController(type);
        controller->SetModel(options.get());
        // Once the package is set the edit already shows a proposed name, which the first test
        // reads without any further call.
        controller->SetUIPackage(package.get());
        return dynamic_cast<TFileDestController&>(*controller);
    }
    // Needs a prior call of FileDest, which fills the controller; Edit needs it likewise for the
    // page.
    TDestFileView& FileView() { return dynamic_cast<TFileDestController&>(*controller).FileController->FileView(); }
    TFileNameEdit* Edit() { return UUIUtil::FindControlOrRaise<TFileNameEdit>(page.get(), "edtDataFile"); }

    // Members are destroyed in reverse order: the controller goes first, then the package and the
    // page it was bound to, and the options last.
    std::unique_ptr<TDestOptions> options;
    std::unique_ptr<QWidget> page;
    std::unique_ptr<TPartUIPackage> package;
    std::unique_ptr<TDestController> controller;
};

TEST_F(DestPartsTest, FileNamesFollowTheSourceAndTheFileType) {
    TFileDestController& dest = FileDest();
    // A page that names no extension takes its format's: never a name ending in ".".
    EXPECT_EQ(FromQ(Edit()->fileName()), USystemUtil::GetMyDocumentsFolder() + "/query.txt");
    Edit()->setDefaultExt("txt");
    Edit()->setFileName(ToQ(Dir.Path("old.txt")));
    // The folder of old.txt stays and only the name changes. Signs barred from file names become
    // "_", the pair | and " gives a single one, the closing quote gives none, and the A turns
    // small: a_b_c_d, plus the default extension.
    FileView().ProposeFileName("A*b/c|\"d\"");
    EXPECT_EQ(FromQ(Edit()->fileName()), Dir.Path("a_b_c_d.txt"));

    // The source file itself is never the destination.
    TTestTxtSourceOptions source;
    // Source file and item share folder and name, so the plain proposal would be emp.txt, the
    // source itself; "_1" is added to keep them apart.
    source.SetSourceName(Dir.Path("emp.txt"));
    source.ItemName = "emp";
    dest.SetSourceOptions(&source);
    dest.UpdateFromSource(nullptr);
    EXPECT_EQ(FromQ(Edit()->fileName()), Dir.Path("emp_1.txt"));
    EXPECT_EQ(dest.FileDestOptions->GetDestFile(), Dir.Path("emp_1.txt"));
    // The export half is told of the source as well.
    EXPECT_EQ(Events().back(), "export source");

    // The folder has a dot of its own, so the extension must be sought after the last slash:
    // out.xls becomes out.xlsx and book.v1 stays whole.
    Edit()->setFileName(ToQ(Dir.Path("book.v1/out.xls")));
    FileView().SetFileType("xlsx (excel 2007)");
    EXPECT_EQ(FromQ(Edit()->fileName()), Dir.Path("book.v1/out.xlsx"));
    EXPECT_EQ(Edit()->filter(), "Excel 2007 file (*.xlsx)|*.xlsx");
    Edit()->setFileName(ToQ(Dir.Path("book.v1/noext")));
    FileView().SetFileType("Sql Loader File");
    // A name without an extension is left as it is; only the default extension follows the type.
    EXPECT_EQ(FromQ(Edit()->fileName()), Dir.Path("book.v1/noext"));
    EXPECT_EQ(Edit()->defaultExt(), "ctl");
    FileView().SetFileType("json");
    // The filter set for an earlier type must not remain when the new type has none.
    EXPECT_EQ(Edit()->filter(), "");
}

TEST_F(DestPartsTest, TheFileNameMustBeGivenAndWritable) {
    FileDest();
    Edit()->setFileName("");
    EXPECT_FALSE(FileView().Validate());
    // The folder "sub" cannot be made below a regular file, so this fails whatever rights the test
    // runs with.
    const std::string blocked = Dir.Write("file", "x") + "/sub/out.txt";  // a file where a folder should be
    Edit()->setFileName(ToQ(blocked));
    EXPECT_FALSE(FileView().Validate());
    Edit()->setFileName(ToQ(Dir.Path("ok.txt")));
    EXPECT_TRUE(FileView().Validate());
    const std::vector<std::string> texts = Dialogs->Texts();
    // Two messages for three checks: a name that passes shows none.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Please input data file name.");
    EXPECT_EQ(texts[1].rfind("Can not create data file \"" + blocked + "\" : ", 0), 0u) << texts[1];
    // The reason after the prefix comes from the system and varies, so the test asks only that
    // there is one.
    EXPECT_GT(texts[1].size(), ("Can not create data file \"" + blocked + "\" : ").size());
}

TEST_F(DestPartsTest, TheEditsGoIntoTheModelAndResultsOpenByKind) {
    TFileDestController& dest = FileDest();
    Edit()->setFileName(ToQ(Dir.Path("out.txt")));
    UUIUtil::FindControlOrRaise<QComboBox>(page.get(), "cbbEncoding")->setCurrentIndex(1);
    controller->SaveAllSessionOptions();
    EXPECT_EQ(dest.FileDestOptions->FileOptions->DestFile, Dir.Path("out.txt"));
    EXPECT_EQ(dest.FileDestOptions->FileOptions->Encoding, "UTF-8");
    dest.FileDestOptions->FileOptions->Encoding = "Unknown";
    controller->LoadAllSessionOptions();
    // The model's encoding is not among the items, so the box selects nothing rather than keeping
    // "UTF-8" from before.
    EXPECT_EQ(UUIUtil::FindControlOrRaise<QComboBox>(page.get(), "cbbEncoding")->currentIndex(), -1);

    // Replaces the fixture's parts; dest is not used from here on.
    TFileDestController& excel = FileDest("Excel");
    excel.FileDestOptions->FileOptions->DestFile = Dir.Path("out.xlsx");
    excel.ViewResult(nullptr);
    ASSERT_EQ(Dialogs->Calls().size(), 1u);
    // The workbook is handed to the system's program for documents, and Dialogs records the call.
    EXPECT_EQ(Dialogs->Calls()[0].Kind, TRecordingDialogs::TKind::OpenDocument);
    EXPECT_EQ(Dialogs->Calls()[0].Text, Dir.Path("out.xlsx"));
}

TEST_F(DestPartsTest, TheViewerColoursByExtensionAndReadsOnlyTheStart) {
    auto* viewer = BuildForm<TFileViewerForm>();
    viewer->LoadFile(Dir.Write("run.bat", "@echo off\r\nrem hello\r\n"));
    EXPECT_EQ(viewer->edtFileContent->lexerName(), "Batch");
    EXPECT_EQ(FromQ(viewer->windowTitle()), Dir.Path("run.bat"));
    viewer->LoadFile(Dir.Write("a.txt", "plain"));
    // An extension without colouring clears the lexer left by the batch file.
    EXPECT_EQ(viewer->edtFileContent->lexerName(), "");
    EXPECT_EQ(viewer->edtFileContent->text(), "plain");
    const std::string big = Dir.Write("big.sql", "select 1;\nselect 2;\n");
    // "select 1;" and its line break make 10 bytes, so the limit cuts exactly after the first
    // line.
    viewer->LoadFile(big, 10);
    EXPECT_EQ(viewer->edtFileContent->text(), "select 1;\n");
    EXPECT_EQ(FromQ(viewer->windowTitle()), big + " (first 64 MiB)");
    EXPECT_EQ(viewer->edtFileContent->lexerName(), "SQL");
    viewer->LoadFile(Dir.Write("data.json", "[1]"));
}

TEST_F(DestPartsTest, TheFolderPartMakesItsDefaultFolder) {
    const std::string folder = USystemUtil::GetMyDocumentsFolder() + "/export_tables";
    // Removed first, so that the later check proves this run made the folder and not an earlier
    // one.
    std::filesystem::remove_all(folder);
    auto contain = App->SessionObjectFactory->NewDestSetContainOptions("Txt");
    page = NewPage({{"folder", "edtDataFolder"}, {"combo", "cbbEncoding"}});
    package = UiFactory->NewDestSetContainUIPackage("Txt");
    package->BindControls(page.get());
    auto container = UiFactory->NewDestSetContainController("Txt");
    container->SetModel(contain.get());
    container->SetUIPackage(package.get());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    auto& typed = dynamic_cast<TFolderContainController&>(*container);
    EXPECT_EQ(typed.FolderController->FolderView().GetFolder(), folder);
    typed.FolderController->FolderView().SetFolder(Dir.Path("out"));
    typed.FolderController->FolderView().SetEncoding("Unicode");
    container->SaveAllSessionOptions();
    // Hides the fixture's member of the same name; these are the folder options.
    auto& options = dynamic_cast<TFolderContainOptions&>(*contain);
    EXPECT_EQ(options.FolderOptions->DestFolder, Dir.Path("out"));
    EXPECT_EQ(options.FolderOptions->Encoding, "Unicode");
}

// --- previews

class PreviewTest : public TWizardTest {
protected:
    void SetUp() override {
        TWizardTest::SetUp();
        page = NewPage({{"strings", "grdPreview"}});
        package.BindControls(page.get());
        controller.SetSourceOptions(&source);
        controller.SetDestOptions(&dest);
        controller.SetUIPackage(&package);
        Snapshot(page.get(), "preview");
    }
    TStringGrid& Grid() { return *package.PreviewGrid; }
    // Fills the source with cells that tell their own place: column NAME in row 10 holds "NAME10".
    // With rows at 0 only the names are added.
    void Columns(const std::vector<std::string>& names, int rows) {
        for (const std::string& name : names) source.OriginColumnNames.Add(name);
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> row;
            for (const std::string& name : names) row.push_back(name + std::to_string(r + 1));
            source.SampleRows.push_back(row);
        }
    }

    std::unique_ptr<QWidget> page;
    TGridPreviewUIPackage package;
    TTestTxtSourceOptions source;
    TTestTableDestOptions dest;
    TGridPreviewController controller;
};

TEST_F(PreviewTest, SampleRowsAreNumberedUnderTheirFields) {
    controller.LoadSessionOptions();
    // Without any column the grid still keeps a header and one empty row, and a numbering column
    // beside one empty field.
    EXPECT_EQ(Grid().colCount(), 2);
    EXPECT_EQ(Grid().rowCount(), 2);

    Columns({"ID", "NAME"}, 10);
    // Columns holds positions in OriginColumnNames as text, counted from 0.
    source.Columns = TStringList{"0", "1"};
    for (const char* name : {"id", "name"}) dest.AddItem({name, "", "", false});
    controller.LoadSessionOptions();
    // Two fields and the numbering column make 3; ten sample rows and the header make 11.
    EXPECT_EQ(Grid().colCount(), 3);
    ASSERT_EQ(Grid().rowCount(), 11);
    EXPECT_EQ(Grid().colWidth(0), 20);
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(Grid().cell(0, r), QString::number(r));
    EXPECT_EQ(Grid().cell(1, 0), "id");
    // Cells are addressed by column, then row: the second field in the tenth row. Headers come
    // from the destination's items, hence "id" and not "ID".
    EXPECT_EQ(Grid().cell(2, 10), "NAME10");
}

TEST_F(PreviewTest, ALeftOutColumnGetsNoWidthAndNoHeader) {
    Columns({"A", "B", "C", "D"}, 2);
    // Position 2, the column C, is left out. Its grid column is 3, as the numbering column takes
    // 0.
    source.Columns = TStringList{"0", "1", "3"};
    for (const char* name : {"a", "b", "d"}) dest.AddItem({name, "", "", false});
    controller.LoadSessionOptions();
    EXPECT_EQ(Grid().cell(3, 0), "");
    EXPECT_EQ(Grid().colWidth(3), 0);
    // "d" is the third item but stands over the fourth field, so headers follow the chosen
    // positions and not a plain count.
    EXPECT_EQ(Grid().cell(4, 0), "d");
    EXPECT_GT(Grid().colWidth(4), 0);
}

TEST_F(PreviewTest, AWideColumnComesBackTo200AtItsNextFit) {
    Columns({"A"}, 0);
    controller.LoadSessionOptions();
    const std::string wide(60, 'w');
    controller.FitColumn(1, wide);
    // Width is the number of letters times the font size, with no upper limit on this first fit.
    EXPECT_EQ(Grid().colWidth(1), 60 * Grid().fontSize());
    ASSERT_GT(Grid().colWidth(1), 200);
    // One letter needs far less, but a column wider than 200 is set back to 200 and not to the
    // width of the text.
    controller.FitColumn(1, "x");
    EXPECT_EQ(Grid().colWidth(1), 200);
    controller.FitColumn(9, wide);  // beyond the columns: nothing
}

TEST_F(PreviewTest, TableSourcesWrapTheirOwnPartsAndShowTheirRows) {
    TConvertSessionObjectFactory& objects = *App->SessionObjectFactory;
    objects.RegisterSourceClass("Table", "SourceUIPackage", "ShowDataSourceUIPackage");
    objects.RegisterSourceClass("Table", "SourceController", "ShowDataSourceController");
    // The wrapper finds the parts it wraps under the type's name with "_Origin" added, so looking
    // them up does not lead back to the wrapper itself.
    objects.RegisterSourceClass("Table_Origin", "SourceUIPackage", "TestFileSourceUIPackage");
    objects.RegisterSourceClass("Table_Origin", "SourceController", "TestFileSourceController");
    auto sourcePackage = UiFactory->NewSourceUIPackage("Table");
    auto& show = dynamic_cast<TShowDataSourceUIPackage&>(*sourcePackage);
    EXPECT_EQ(show.OriginName, "Table_Origin");
    EXPECT_STREQ(show.OriginPackage->ClassName(), "TTestFileSourceUIPackage");
    // One page serves both: the file edit belongs to the wrapped part, the grid to the wrapper.
    auto sourcePage = NewPage({{"file", "edtDataFile"}, {"strings", "grdData"}});
    sourcePackage->BindControls(sourcePage.get());
    ASSERT_NE(show.DataGrid, nullptr);

    auto sourceController = UiFactory->NewSourceController("Table");
    auto& wrapper = dynamic_cast<TShowDataSourceController&>(*sourceController);
    EXPECT_STREQ(wrapper.OriginController->ClassName(), "TTestFileSourceController");
    TTestTxtSourceOptions model;
    model.OriginColumnNames = TStringList{"ID", "NAME"};
    model.SampleRows = {{"1", "a"}};
    sourceController->SetModel(&model);
    sourceController->SetUIPackage(sourcePackage.get());
    int changes = 0;
    sourceController->OnChange = [&](QObject*) { ++changes; };
    const std::string csv = WriteCsv(Dir.Path("x.csv"), 1);
    // The new file name travels from the wrapped controller to the wrapper, which refills the grid
    // and calls OnChange. The cell "n1" comes from the file and replaces the "a" set in the model
    // above.
    UUIUtil::FindControlOrRaise<TFileNameEdit>(sourcePage.get(), "edtDataFile")->setFileName(ToQ(csv));
    EXPECT_EQ(show.DataGrid->cell(1, 0), "ID");
    EXPECT_EQ(show.DataGrid->cell(2, 1), "n1");
    EXPECT_EQ(show.DataGrid->cell(0, 1), "1");
    // Only a lower bound, since one edit may be announced more than once.
    EXPECT_GE(changes, 1);
}

}  // namespace
}  // namespace qm::test
