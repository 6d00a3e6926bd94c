/*
 * Builds the folder page inside the wizard's work area and fills its filter box from a mask list.
 */
#include "session/ui/UOpenFolderDlg.h"

#include "foundation/UStringList.h"
#include "foundation/ui/UQtText.h"
#include "ui_UOpenFolderDlg.h"

namespace qm {

TOpenFolderDlg::TOpenFolderDlg() : TWizardDlg("OpenFolderDlg"), ui(std::make_unique<Ui::OpenFolderDlg>()) {
    ui->setupUi(WorkArea());
    HideBackButton(this);
}

// Defined here, where the Ui class is complete, because the unique_ptr needs that to delete it.
TOpenFolderDlg::~TOpenFolderDlg() = default;

void TOpenFolderDlg::SetFileMasks(const std::string& masks) {
    TStringList entries;
    entries.Delimiter = ';';
    entries.QuoteChar = '"';
    entries.SetDelimitedText(masks);
    // Emptied first, so a second call replaces the old masks instead of adding to them.
    ui->cbbFilter->clear();
    for (std::size_t i = 0; i < entries.Count(); ++i) ui->cbbFilter->addItem(ToQ(entries[i]));
    if (ui->cbbFilter->count() > 0) ui->cbbFilter->setCurrentIndex(0);
}

}  // namespace qm
