/*
 * Checks two source pages on their own, with no wizard around them: the text page, whose
 * delimiter, default extension and filter follow the file type, and the folder page, whose filter
 * list is split from a semicolon-separated string of masks.
 */
#include <QComboBox>
#include <QPushButton>

#include "WizardTestFixture.h"
#include "session/ui/UOpenFolderDlg.h"
#include "session/ui/UOpenTxtDlg.h"
#include "ui_UOpenFolderDlg.h"
#include "ui_UOpenTxtDlg.h"

namespace qm::test {
namespace {

class SourcePagesTest : public TUiTest {};

TEST_F(SourcePagesTest, TheTextPageFollowsItsFileType) {
    const struct {
        const char* type;
        const char* delimiter;
        const char* ext;
        const char* filter;
    } cases[] = {
        {"Csv", ",", "csv", "CSV file (*.csv)|*.csv|All files (*.*)|*.*"},
        {"Tsv", "TAB", "tsv", "TSV file (*.tsv)|*.tsv|All files (*.*)|*.*"},
        {"Txt", "|", "txt", "Text file (*.txt)|*.txt|All files (*.*)|*.*"},
        {"Json", "|", "", ""},  // not a text type: nothing changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TOpenTxtDlg* page = BuildForm<TOpenTxtDlg>();
        // A known start value: Csv and Tsv have to replace it, and Json has to leave it alone.
        page->ui->cbbDelimiter->setCurrentText("|");
        page->SetFileType(c.type);
        EXPECT_EQ(page->ui->cbbDelimiter->currentText(), c.delimiter);
        EXPECT_EQ(page->ui->edtDataFile->defaultExt(), c.ext);
        EXPECT_EQ(page->ui->edtDataFile->filter(), c.filter);
        EXPECT_EQ(page->ui->cbbEncoding->currentText(), "Auto Detect");
    }
}

TEST_F(SourcePagesTest, TheFolderPageListsTheMasksItIsGiven) {
    TOpenFolderDlg* page = BuildForm<TOpenFolderDlg>();
    EXPECT_TRUE(page->BackButton()->isHidden());
    page->SetFileMasks("*.csv;*.*");
    ASSERT_EQ(page->ui->cbbFilter->count(), 2);
    EXPECT_EQ(page->ui->cbbFilter->currentText(), "*.csv");
    // Quotes protect a semicolon inside a mask, so the first entry is *.a;b with its quotes
    // removed, not *.a.
    page->SetFileMasks("\"*.a;b\";*.*");
    EXPECT_EQ(page->ui->cbbFilter->itemText(0), "*.a;b");
    // An empty string clears the list and does not leave one blank entry.
    page->SetFileMasks("");
    EXPECT_EQ(page->ui->cbbFilter->count(), 0);
    page->SetFileMasks("*.xls;*.xlsx;*.xlsb;*.xlsm;*.*");
    EXPECT_EQ(page->ui->cbbFilter->count(), 5);
    EXPECT_EQ(page->ui->cbbFilter->currentIndex(), 0);
}

}  // namespace
}  // namespace qm::test
