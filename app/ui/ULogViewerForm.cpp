/*
 * Copies the in-memory debug log into a text box when asked; later entries appear only after
 * another LoadLog.
 */
#include "app/ui/ULogViewerForm.h"

#include <QScrollBar>

#include "foundation/UDebugHelper.h"
#include "foundation/ui/UQtText.h"
#include "ui_ULogViewerForm.h"

namespace qm {

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::LogViewerForm>()) {
    ui->setupUi(this);
}

TLogViewerForm::~TLogViewerForm() = default;

void TLogViewerForm::LoadLog() {
    ui->memLog->setPlainText(ToQ(TDebugHelper::GetLogText()));
    // Scrolls to the newest lines; the maximum is read after the text is set because it depends on
    // it.
    ui->memLog->verticalScrollBar()->setValue(ui->memLog->verticalScrollBar()->maximum());
}

}  // namespace qm
