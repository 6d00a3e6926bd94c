/*
 * Shows a text in a fixed-width font, so that columns line up, and blocks in ShowText until the
 * dialog is closed.
 */
#include "app/ui/UTextViewerForm.h"

#include <QFontDatabase>

#include "ui_UTextViewerForm.h"
#include "foundation/ui/UQtText.h"

namespace qm {

TTextViewerForm::TTextViewerForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TextViewerForm>()) {
    ui_->setupUi(this);
    ui_->memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

TTextViewerForm::~TTextViewerForm() = default;

void TTextViewerForm::ShowText(const std::string& text) {
    ui_->memLog->setPlainText(ToQ(text));
    exec();
}

// Line ends come back as a single \n, even where the text shown had \r\n.
std::string TTextViewerForm::Text() const {
    return FromQ(ui_->memLog->toPlainText());
}

}  // namespace qm
