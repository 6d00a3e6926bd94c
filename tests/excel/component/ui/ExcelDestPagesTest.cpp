// The Excel destination pages, offscreen, through the product's page factory: the rows per
// sheet that follow the format, the sheets of an existing workbook, new sheets, the folder.
#include <QCheckBox>
#include <QComboBox>
#include <filesystem>

#include "excel/component/ui/UExcelExportController.h"
#include "excel/component/ui/UExcelFolderContainController.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/URadioGroup.h"
#include "platform/ui/USpinEdit.h"
#include "tests/excel/component/ExcelDestFixture.h"
#include "tests/formats/ui/UnloadPageKit.h"

namespace qm::test {
namespace {

// Drives the two Excel destination pages through their real controls and compares the widgets, the
// recorded dialog texts and the options model. Each controller test binds a UI package to the
// page, then gives the controller its model and that package, and only then uses the view. Values
// travel both ways: edits reach the options through SaveSessionOptions, and changed options reach
// the widgets through LoadSessionOptions. Message() reads the latest dialog text and empties the
// record, so each check sees only what was reported since the previous call.
class ExcelDestPages : public UnloadPageTest {
protected:
    std::string Message() {
        const std::vector<std::string> texts = Dialogs->Texts();
        Dialogs->Clear();
        return texts.empty() ? std::string() : texts.back();
    }
};

TEST_F(ExcelDestPages, FactoryMakesThePages) {
    Pages.push_back(UiFactory->NewDlg("Excel", "Dest"));
    EXPECT_EQ(FromQ(Pages.back()->objectName()), "SaveExcelDlg");
    Snapshot(Pages.back().get());
    Pages.push_back(UiFactory->NewDlg("ExcelSet", "DestSet"));
    EXPECT_EQ(FromQ(Pages.back()->objectName()), "SaveExcelSetDlg");
    Snapshot(Pages.back().get());
    // The options object for "Excel" is the general file one, not a class of its own.
    EXPECT_STREQ(App->SessionObjectFactory->NewDestOptions("Excel")->ClassName(), "TFileDestOptions");
}

TEST_F(ExcelDestPages, SheetAndRowsFollowTheChosenFile) {
    Pages.push_back(UiFactory->NewDlg("Excel", "Dest"));
    QWidget* page = Pages.back().get();
    Snapshot(page);
    TExcelExportUIPackage package;
    package.BindControls(page);
    TExcelExportOptions options;
    TExcelExportController controller;
    controller.SetModel(&options);
    controller.SetUIPackage(&package);
    TExcelExportView& view = controller.ExcelView();
    auto* records = Control<TSpinEdit>(page, "edtRecordsPerSheet");
    auto* sheets = Control<QComboBox>(page, "cbbSheetName");
    auto* replace = Control<QCheckBox>(page, "chkNewFile");
    EXPECT_TRUE(replace->isChecked());

    // A file that does not exist: nothing to replace, no sheets to list.
    view.SetFileName(Db.Dir.Path("none.xls"));
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_EQ(sheets->count(), 0);
    EXPECT_EQ(records->value(), 65536);
    // 70000 is above the xls limit, so it is reported and cut back to 65536. The same number is
    // accepted without a message once the file is an xlsx.
    records->setValue(70000);
    EXPECT_EQ(Message(), "xls file sheet max records 65536.");
    EXPECT_EQ(records->value(), 65536);
    // The upper-case extension shows that the format is recognised whatever the case of the file
    // name.
    view.SetFileName(Db.Dir.Path("A.XLSX"));
    EXPECT_EQ(records->value(), 1048576);
    records->setValue(70000);
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(records->value(), 70000);
    records->setValue(2000000);
    EXPECT_EQ(Message(), "xlsx file sheet max records 1048576.");

    // An existing workbook updated rather than replaced: its sheets, "Data" chosen.
    const std::string book = Db.Dir.Path("book.xls");
    WriteRows({book, "Data"}, {{"N"}}, NumberedRows(1, 1));
    // "append" adds a second sheet to the same book. The page is expected to list it ahead of
    // "Data", so the order checked below is not the order of writing.
    WriteRows({book, "Other", "append"}, {{"N"}}, NumberedRows(1, 1));
    view.SetReplace(false);
    // Emptying the text first means that "Data" below can only come from loading the workbook, not
    // from something left in the box.
    sheets->setEditText("");
    view.SetFileName(book);
    EXPECT_TRUE(replace->isEnabled());
    EXPECT_EQ(Items(page, "cbbSheetName"), (QStringList{"Other", "Data"}));
    EXPECT_EQ(view.GetSheetText(), "Data");

    // A sheet of the user's own.
    Dialogs->AnswerText("Summary");
    // The answer is queued before the click because the click itself asks for the sheet name.
    Click(page, "btnNewSheet");
    EXPECT_EQ(Items(page, "cbbSheetName"), (QStringList{"Other", "Data", "Summary"}));
    EXPECT_EQ(view.GetSheetText(), "Summary");
    controller.SaveSessionOptions();
    EXPECT_EQ(options.SheetName, "Summary");
    // SaveType and ReplaceExistFile are separate settings: the first reads "Replace" even though
    // the existing file is to be kept.
    EXPECT_EQ(options.SaveType, "Replace");
    EXPECT_FALSE(options.ReplaceExistFile);
    // Choosing book.xls brought the limit back down to the xls maximum after the earlier xlsx file
    // had raised it.
    EXPECT_EQ(options.RecordLimit, 65536);

    view.SetReplace(true);
    view.SetFileName(Db.Dir.Path("new.xlsx"));
    sheets->setEditText("");
    EXPECT_FALSE(view.Validate());
    EXPECT_EQ(Message(), "choice or input sheet name");
    view.SetSheetText("ORDERS");
    EXPECT_TRUE(view.Validate());

    // Back from the model.
    options.SheetName = "Data";
    options.RecordLimit = 1000;
    options.ReplaceExistFile = false;
    options.FileName = book;
    controller.LoadSessionOptions();
    EXPECT_EQ(view.GetSheetText(), "Data");
    // The saved 1000 must survive the load, although choosing a file by itself sets the row count
    // to the format's maximum.
    EXPECT_EQ(records->value(), 1000);
    EXPECT_FALSE(replace->isChecked());
}

TEST_F(ExcelDestPages, FolderPageProposesAFolderAndCapsRowsByFileType) {
    Pages.push_back(UiFactory->NewDlg("ExcelSet", "DestSet"));
    QWidget* page = Pages.back().get();
    Snapshot(page);
    TExcelFolderContainUIPackage package;
    package.BindControls(page);
    TExcelFolderContainOptions options;
    TExcelFolderContainController controller;
    controller.SetModel(&options);
    controller.SetUIPackage(&package);
    TExcelFolderContainView& view = controller.FolderView();
    auto* records = Control<TSpinEdit>(page, "edtRecordsPerSheet");
    auto* types = Control<TRadioGroup>(page, "rgFileType");

    const std::string proposed = Db.Dir.Path("") + "/export_tables";
    // Both paths are normalised before comparing, since joining the strings by hand may leave a
    // doubled separator that the view's path lacks.
    EXPECT_EQ(std::filesystem::weakly_canonical(view.GetFolder()), std::filesystem::weakly_canonical(proposed));
    // The test body never creates this folder; it has to exist once the controller is set up. The
    // model already holds it too, without a call to SaveSessionOptions.
    EXPECT_TRUE(std::filesystem::is_directory(proposed));
    EXPECT_EQ(options.DestFolder, view.GetFolder());
    EXPECT_TRUE(view.Validate());

    view.SetFileType("xlsx (excel 2007)");
    // The type is matched without regard to case, and the view gives back the spelling of its own
    // item.
    EXPECT_EQ(view.GetFileType(), "Xlsx (Excel 2007)");
    EXPECT_EQ(records->value(), 1048576);
    records->setValue(2000000);
    EXPECT_EQ(Message(), "xlsx file sheet max records 1048576.");
    EXPECT_EQ(records->value(), 1048576);
    types->setItemIndex(0);
    EXPECT_EQ(records->value(), 65536);
    records->setValue(70000);
    EXPECT_EQ(Message(), "xls file sheet max records 65536.");
    EXPECT_EQ(records->value(), 65536);
    // 65536 would also be a legal xlsx value, yet the count goes up to 1048576: changing the type
    // sets the new maximum instead of merely capping the old number.
    types->setItemIndex(1);
    EXPECT_EQ(records->value(), 1048576);

    // An empty folder and one that does not exist are both refused, each with its own message.
    view.SetFolder("");
    EXPECT_FALSE(view.Validate());
    EXPECT_EQ(Message(), "Please choice data file folder.");
    const std::string missing = Db.Dir.Path("missing");
    view.SetFolder(missing);
    EXPECT_FALSE(view.Validate());
    EXPECT_EQ(Message(), "Directory \"" + missing + "\" not exists.");

    options.DestFolder = proposed;
    options.FileType = "Xlsx (Excel 2007)";
    options.RecordLimit = 5000;
    controller.LoadSessionOptions();
    EXPECT_EQ(view.GetFolder(), proposed);
    // As on the single-file page, a stored limit below the maximum is kept on loading, and saving
    // then returns the same type and limit.
    EXPECT_EQ(records->value(), 5000);
    controller.SaveSessionOptions();
    EXPECT_EQ(options.FileType, "Xlsx (Excel 2007)");
    EXPECT_EQ(options.RecordLimit, 5000);
}

}  // namespace
}  // namespace qm::test
