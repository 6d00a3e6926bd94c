/*
 * Shows a modal about box with the program's name, texts, version and icon, and a link the user
 * can click. TAboutBoxDialog holds the texts and copies them into the form before it opens; the
 * form then reads the link and its type back from its own labels.
 */
#include "app/ui/UAboutBoxDialog.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>

#include "app/ui/UVersionLabel.h"
#include "foundation/USystemUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UDialogService.h"
#include "ui_UAboutBox.h"

namespace qm {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::AboutBox>()) {
    ui->setupUi(this);
    connect(ui->OKButton, &QPushButton::clicked, this, [this](bool) { accept(); });
    // The link's clicks are caught by the form's eventFilter.
    ui->HyperLink1->installEventFilter(this);
}

TAboutBox::~TAboutBox() = default;

// Acts on the release of any mouse button over the link and returns true, so the label does not
// handle that event itself. Everything else takes the normal way.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->HyperLink1 && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { HyperLink1Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The type label decides how the link opens: "Homepage:" as it is, "Support:" as a mail address
// behind "mailto:". With another text the click does nothing.
void TAboutBox::HyperLink1Click() {
    const std::string link = FromQ(ui->HyperLink1->text());
    const QString type = ui->HyperType->text();
    if (type == QStringLiteral("Homepage:"))
        Dialogs().OpenDocument(link);
    else if (type == QStringLiteral("Support:"))
        Dialogs().OpenDocument("mailto:" + link);
}

// Returns true however the box was closed.
bool TAboutBoxDialog::Execute(QWidget* parent) {
    TAboutBox form(parent);
    Fill(form);
    form.exec();
    return true;
}

void TAboutBoxDialog::Fill(TAboutBox& form) const {
    form.ui->ProductName->setText(ToQ(ProductName + " (x64)"));
    form.ui->Copyright->setText(ToQ(Copyright));
    form.ui->Comments->setText(ToQ(Comments));
    form.ui->HyperType->setText(ToQ(HyperType));
    form.ui->HyperLink1->setText(ToQ(URL));
    form.ui->VersionLabel1->SetFileName(USystemUtil::GetExePath());
    QIcon icon = QApplication::windowIcon();
    // An application without a window icon gets the style's computer icon, so the picture is not
    // left empty.
    if (icon.isNull()) icon = form.style()->standardIcon(QStyle::SP_ComputerIcon);
    form.ui->ProgramIcon->setPixmap(icon.pixmap(48, 48));
}

}  // namespace qm
