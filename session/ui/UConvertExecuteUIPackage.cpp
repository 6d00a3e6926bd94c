/*
 * Binds the output controls and the view button of the convert page. The caption is stored as well
 * as applied, so SetViewCaption and BindControls may come in either order.
 */
#include "session/ui/UConvertExecuteUIPackage.h"

#include <QAbstractButton>

#include "foundation/ui/UUIUtil.h"

namespace qm {

TConvertExecuteUIPackage::TConvertExecuteUIPackage() : OutputPackage(std::make_unique<TOutputUIPackage>()) {}

TConvertExecuteUIPackage::~TConvertExecuteUIPackage() = default;

void TConvertExecuteUIPackage::BindControls(QWidget* form) {
    OutputPackage->BindControls(form);
    ViewButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnView");
    // Without a stored caption the button keeps the form's text.
    if (!viewCaption_.empty()) ViewButton->setText(ToQ(viewCaption_));
}

void TConvertExecuteUIPackage::SetViewCaption() {
    viewCaption_ = "View Last";
    if (ViewButton) ViewButton->setText(ToQ(viewCaption_));
}

}  // namespace qm
