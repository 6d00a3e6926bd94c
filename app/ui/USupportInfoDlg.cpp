/*
 * Gathers details of the source connection and the local Oracle client into two text boxes and
 * joins them for the clipboard. The constructor connects the buttons and calls FormShow, which
 * fills one box with headed sections and the other with the text of the tnsnames file. Copying
 * reads the boxes back rather than asking the system again, so it gives what is on screen.
 */
#include "app/ui/USupportInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <filesystem>

#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/UGetOCIAliases.h"
#include "database/UOraUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringList.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "ui_USupportInfoDlg.h"

namespace qm {

TSupportInfoDlg::TSupportInfoDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SupportInfoDlg>()) {
    ui->setupUi(this);
    connect(ui->btnClose, &QPushButton::clicked, this, Guarded([this](bool) { btnCloseClick(); }));
    connect(ui->btnCopy, &QPushButton::clicked, this, Guarded([this](bool) { btnCopyClick(); }));
    FormShow();
}

TSupportInfoDlg::~TSupportInfoDlg() = default;

void TSupportInfoDlg::FormShow() {
    QStringList lines;
    // Both tests come before the version is asked for; without a live connection these lines are
    // left out and the text starts with the homes.
    if (SourceDBObject && SourceDBObject->GetLogon().IsConnected()) {
        lines << ToQ("DB Type: " + SourceDBObject->GetDBType())
              << ToQ("Version: " + SourceDBObject->GetConnection().ServerVersion()) << QString();
    }
    lines << QStringLiteral("[Homes]") << ToQ(UOraUtil::GetOracleHome()) << QString();
    const std::string tnsFile = UOraUtil::GetTnsNamesFile();
    lines << QStringLiteral("[TNS File]") << ToQ(tnsFile) << QString();
    lines << QStringLiteral("[Aliases]");
    TStringList aliases;
    UGetOCIAliases::GetOCIAliases(aliases);
    for (std::size_t i = 0; i < aliases.Count(); ++i) lines << ToQ(aliases[i]);
    lines << QString() << QStringLiteral("[Oracle Categories]");
    TStringList keys;
    UOraUtil::GetOracleKeyNames(keys);
    for (std::size_t i = 0; i < keys.Count(); ++i) lines << ToQ(keys[i]);
    ui->memInfo->setPlainText(lines.join(QLatin1Char('\n')));
    std::error_code ec;
    ui->memTNSNames->clear();
    // With the error_code, exists() returns false instead of throwing, so a path that can't be
    // reached leaves the box empty. It was cleared above, so a repeated call keeps no old text.
    if (!tnsFile.empty() && std::filesystem::exists(tnsFile, ec))
        ui->memTNSNames->setPlainText(ToQ(UFileUtil::ReadTextFile(tnsFile)));
}

void TSupportInfoDlg::btnCopyClick() {
    ui->memHide->clear();
    // The joined text passes through memHide, and the clipboard takes that box's whole text,
    // whatever is selected.
    ui->memHide->setPlainText(ui->memInfo->toPlainText() + QStringLiteral("\n[TNS Names]\n") +
                              ui->memTNSNames->toPlainText());
    ui->memHide->selectAll();
    QApplication::clipboard()->setText(ui->memHide->toPlainText());
}

}  // namespace qm
