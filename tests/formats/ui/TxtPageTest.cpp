/*
 * Drives the text source page through its controls and checks what reaches the options behind it.
 * Build wires the form, a TTxtSourceOptions model, a UI package and a TTxtSourceController; the
 * tests then choose a file, set a row or click a button, and compare the widgets with Options.
 * Messages gather in Dialogs until cleared, and Changes counts the OnChange calls. The preview
 * limits are tested on ReadPreviewLines directly, without a page.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "formats/UTxtSourceOptions.h"
#include "formats/ui/UTxtSourceController.h"
#include "formats/ui/UTxtSourceUIPackage.h"
#include "formats/ui/UTxtSourceView.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/USpinEdit.h"
#include "session/ui/UOpenTxtDlg.h"
#include "tests/foundation/TempDir.h"
#include "tests/ui/QmUiTest.h"
#include "ui_UOpenTxtDlg.h"

namespace qm::test {
namespace {

// The text page over a text source of the given set type.
class TxtPageTest : public TUiTest {
protected:
    // A set type other than SetType1To1 is handed to the controller before the model and the
    // package. OnChange is hooked up last, so notifications raised during the wiring are not
    // counted in Changes.
    void Build(const std::string& setType = "SetType1To1", const std::string& fileType = "Csv") {
        Page = BuildForm<TOpenTxtDlg>();
        Page->SetFileType(fileType);
        Options = std::make_unique<TTxtSourceOptions>();
        Options->SetType = setType;
        Package = std::make_unique<TTxtSourceUIPackage>();
        Package->SetType = setType;
        Package->BindControls(Page);
        Controller = std::make_unique<TTxtSourceController>();
        if (setType != "SetType1To1") Controller->SetSetType(setType);
        Controller->SetModel(Options.get());
        Controller->SetUIPackage(Package.get());
        Controller->OnChange = [this](QObject*) { ++Changes; };
    }
    TTxtParseView& Parse() { return Controller->ParseController->ParseView(); }
    void Choose(const std::string& file) { Page->ui->edtDataFile->setFileName(QString::fromStdString(file)); }
    std::string Selected() { return Page->ui->edtFileData->textCursor().selectedText().toStdString(); }

    TTempDir Dir;
    TOpenTxtDlg* Page = nullptr;
    std::unique_ptr<TTxtSourceOptions> Options;
    std::unique_ptr<TTxtSourceUIPackage> Package;
    std::unique_ptr<TTxtSourceController> Controller;
    int Changes = 0;
};

TEST_F(TxtPageTest, AChosenFileShowsItsSizeDetectedSettingsAndTopLines) {
    Build();
    std::string text = "ID;NAME;\"CITY\"\r\n";
    // The last field holds a semicolon inside quotes, so a split that ignored the quotes would
    // give 4 fields instead of the 3 expected below.
    for (int i = 1; i <= 30; ++i) text += std::to_string(i) + ";n" + std::to_string(i) + ";\"c; d\"\r\n";
    // Header and 30 rows take 448 bytes; resize pads them with x to 1534 and the final line break
    // makes 1536, and 1536 / 1024 = 1.500 KB.
    text.resize(1536 - 2, 'x');
    text += "\r\n";
    const std::string file = Dir.Write("people.csv", text);
    Choose(file);
    EXPECT_EQ(Page->ui->lblFileSize->text(), "File Size: 1.500 KB");
    EXPECT_EQ(Page->ui->cbbDelimiter->currentText(), ";");
    EXPECT_EQ(Page->ui->cbbQuote->currentText(), "\"");
    EXPECT_TRUE(Page->ui->chkHeader->isChecked());
    EXPECT_EQ(Page->ui->edtFieldCount->value(), 3);
    EXPECT_EQ(Page->ui->edtFileData->document()->findBlockByNumber(0).text(), "ID;NAME;\"CITY\"");
    EXPECT_EQ(Selected(), "ID;NAME;\"CITY\"");
    // The models follow: the item is named after the file, the source has its columns.
    EXPECT_EQ(Options->ItemName, "people");
    EXPECT_EQ(Options->ParseOptions->Delimiter, U';');
    EXPECT_EQ(Options->FileChoice->FileName, file);
    EXPECT_EQ(Changes, 1);
    // Start row 3 selects line 3.
    Page->ui->edtStartRow->setValue(3);
    EXPECT_EQ(Selected(), "2;n2;\"c; d\"");
    EXPECT_EQ(Options->ParseOptions->StartRow, 3);
    EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(TxtPageTest, AMissingOrEmptyFileIsReportedAndChangesNothing) {
    Build();
    const std::string good = Dir.Write("a.csv", "A,B\r\n1,2\r\n");
    Choose(good);
    const std::string missing = Dir.Path("missing.csv");
    const std::string empty = Dir.Write("empty.csv", "");
    Choose(missing);
    Choose(empty);
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"File " + missing + " not exists.",
                                                          "File " + empty + " is empty."}));
    // Both rejected names leave the earlier file in the options and its text in the preview, and
    // raise no further OnChange.
    EXPECT_EQ(Options->ParseOptions->FileName, good);
    EXPECT_EQ(Page->ui->edtFileData->toPlainText(), "A,B\n1,2");
    EXPECT_EQ(Changes, 1);
    // Leaving the page checks that the file is there; an empty one was reported when chosen.
    Dialogs->Clear();
    EXPECT_TRUE(Controller->ValidateAll());
    Choose(missing);
    // The choice itself has already reported the missing file; that message is dropped so the
    // final comparison starts with the one from ValidateAll.
    Dialogs->Clear();
    EXPECT_FALSE(Controller->ValidateAll());
    Choose("");
    EXPECT_FALSE(Controller->ValidateAll());
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"File " + missing + " not exists.", "select data file"}));
}

TEST_F(TxtPageTest, CustomDelimiterAndQuoteTakeOneCharacterOrAName) {
    Build();
    Choose(Dir.Write("a.txt", "A\tB;C\r\n1\t2;3\r\n"));
    // A known name stays as the combo text and maps to its character, WHITESPACE to a space; input
    // such as ;; is cut to its first character, both in the combo and in the options.
    const struct {
        const char* entered;
        const char* shown;
        char32_t delimiter;
    } cases[] = {{"TAB", "TAB", U'\t'}, {";;", ";", U';'}, {"WHITESPACE", "WHITESPACE", U' '}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        Dialogs->AnswerText(c.entered);
        Page->ui->btnDelimiterCustom->click();
        EXPECT_EQ(Page->ui->cbbDelimiter->currentText(), c.shown);
        EXPECT_EQ(Options->ParseOptions->Delimiter, c.delimiter);
    }
    Dialogs->AnswerText("%%");
    Page->ui->btnQuoteCustom->click();
    EXPECT_EQ(Page->ui->cbbQuote->currentText(), "%");
    EXPECT_EQ(Options->ParseOptions->QuoteChar, U'%');
    Dialogs->AnswerText(std::nullopt);  // cancelled: nothing changes
    Page->ui->btnQuoteCustom->click();
    EXPECT_EQ(Options->ParseOptions->QuoteChar, U'%');
}

// In both set types the file edit is disabled and SetSourceItem supplies the file; the preview and
// ValidateAll then work on that file. SetTypeNToN also hides the multi-line box and the field
// count, which SetTypeNTo1 keeps.
TEST_F(TxtPageTest, InsideASetTheFileComesFromTheSet) {
    for (const std::string setType : {"SetTypeNTo1", "SetTypeNToN"}) {
        SCOPED_TRACE(setType);
        Build(setType);
        EXPECT_FALSE(Page->ui->edtDataFile->isEnabled());
        EXPECT_TRUE(Page->ui->lblFileSize->isHidden());
        const bool nToN = setType == "SetTypeNToN";
        EXPECT_EQ(Page->ui->chkMultiLine->isHidden(), nToN);
        EXPECT_EQ(Page->ui->lblFieldCount->isHidden(), nToN);
        EXPECT_EQ(Page->ui->edtFieldCount->isHidden(), nToN);
        const std::string file = Dir.Write("first.csv", "A,B\r\n1,2\r\n");
        Controller->SetSourceItem(file);
        EXPECT_EQ(Options->ParseOptions->FileName, file);
        EXPECT_EQ(Page->ui->edtFileData->toPlainText(), "A,B\n1,2");
        EXPECT_TRUE(Controller->ValidateAll());
    }
}

// A page shows ten rows; it never reads a whole file to do so.
TEST_F(TxtPageTest, ThePreviewReadsAtMostAHundredLinesAndOneMiB) {
    std::string many;
    for (int i = 1; i <= 250; ++i) many += "line " + std::to_string(i) + "   \r\n";
    const TStringList lines = ReadPreviewLines(Dir.Write("many.txt", many), "Auto Detect");
    ASSERT_EQ(lines.Count(), 100u);
    EXPECT_EQ(lines[99], "line 100");
    // One line of 3 MiB (a multi-byte character across the cut) comes cut at 1 MiB.
    std::string endless(3 << 20, 'a');
    // The two bytes of the UTF-8 character land at offsets 1048575 and 1048576, so a cut after
    // 1048576 bytes keeps just its first half. The incomplete character is dropped, which leaves
    // 1048575 letters.
    endless.replace((1 << 20) - 1, 2, "\xC3\xA9");
    const TStringList cut = ReadPreviewLines(Dir.Write("endless.txt", endless), "UTF-8");
    ASSERT_EQ(cut.Count(), 1u);
    EXPECT_EQ(cut[0], std::string((1 << 20) - 1, 'a'));
}

}  // namespace
}  // namespace qm::test
