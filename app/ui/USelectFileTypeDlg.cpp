/*
 * Turns a wizard page into a one-question dialog: a radio group in the work area, with the page's
 * Next button shown as OK. Confirming sets Selected and accepts. The type getters read the caption
 * chosen at the time of the call and translate it through FileTypeWord. Neither class sets
 * Selected back to false, so code that shows a dialog again must clear it first to tell a new
 * answer from the last one.
 */
#include "app/ui/USelectFileTypeDlg.h"

#include <QPushButton>

#include "foundation/Exception.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/URadioGroup.h"
#include "platform/ui/UStepImage.h"
#include "ui_USelectDestFileTypeDlg.h"
#include "ui_USelectSourceFileTypeDlg.h"

namespace qm {

// Captions are compared exactly, so "Excel" is found and "EXCEL" gives the empty string. A radio
// item added to either form needs a row here, or its type getter throws.
std::string FileTypeWord(const std::string& itemText) {
    static const char* const kWords[][2] = {{"TXT", "Txt"},   {"CSV", "Csv"}, {"TSV", "Tsv"},   {"Excel", "Excel"},
                                            {"SQL", "Sql"},   {"XML", "Xml"}, {"JSON", "Json"}, {"Html", "Html"}};
    for (const auto& word : kWords)
        if (itemText == word[0]) return word[1];
    return {};
}

namespace {
// A dialog of one question: no steps, no way back, OK in place of Next and
// no Cancel button (the window's close and Escape leave it unconfirmed).
void MakeQuestion(TWizardDlg* page, int width, int height) {
    page->setWindowTitle(QStringLiteral("Select Convert Type"));
    page->StepImage->hide();
    TWizardDlg::HideBackButton(page);
    page->CancelButton()->hide();
    QPushButton* ok = page->NextButton();
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    page->setFixedSize(width, height);
}
}  // namespace

TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg()
    : TWizardDlg("SelectSourceFileTypeDlg"), ui(std::make_unique<Ui::SelectSourceFileType>()) {
    ui->setupUi(WorkArea());
    MakeQuestion(this, 474, 209);
    // A first choice is set so that OK pressed at once still finds a caption to translate.
    ui->rgSourceFrom->setItemIndex(0);
    ui->rgSourceFormat->setItemIndex(0);
    OnNext = [this](TWizardDlg*) { btnNextClick(); };
}

TSelectSourceFileTypeDlg::~TSelectSourceFileTypeDlg() = default;

void TSelectSourceFileTypeDlg::ShowSourceFrom() { ui->rgSourceFrom->show(); }
void TSelectSourceFileTypeDlg::HideSourceFrom() { ui->rgSourceFrom->hide(); }

std::string TSelectSourceFileTypeDlg::GetSourceType() const {
    const std::string item = FromQ(ui->rgSourceFormat->itemText());
    const std::string word = FileTypeWord(item);
    if (word.empty()) throw Exception("Wrong Import File Type: " + item);
    return word;
}

// The caption itself is the value, with no table between, so rewording a radio item changes what
// callers receive.
std::string TSelectSourceFileTypeDlg::GetSourceStoreType() const { return FromQ(ui->rgSourceFrom->itemText()); }

void TSelectSourceFileTypeDlg::btnNextClick() {
    Selected = true;
    accept();
}

TSelectDestFileTypeDlg::TSelectDestFileTypeDlg()
    : TWizardDlg("SelectDestFileTypeDlg"), ui(std::make_unique<Ui::SelectDestFileType>()) {
    ui->setupUi(WorkArea());
    MakeQuestion(this, 473, 162);
    ui->rgTargetFormat->setItemIndex(0);
    OnNext = [this](TWizardDlg*) { btnNextClick(); };
}

TSelectDestFileTypeDlg::~TSelectDestFileTypeDlg() = default;

std::string TSelectDestFileTypeDlg::GetDestType() const {
    const std::string item = FromQ(ui->rgTargetFormat->itemText());
    const std::string word = FileTypeWord(item);
    if (word.empty()) throw Exception("Wrong Export File Type: " + item);
    return word;
}

void TSelectDestFileTypeDlg::btnNextClick() {
    // Set before accept, so that code run by the accepted signal already sees the answer as
    // confirmed.
    Selected = true;
    accept();
}

}  // namespace qm
