/*
 * Puts the start of a file into a read-only code editor that fills a modal dialog. ShowFile builds
 * the form on the stack, lets LoadFile read the bytes, pick the lexer and set the caption, and
 * then blocks until the dialog is closed. A file that cannot be opened raises an Exception before
 * the dialog appears.
 */
#include "session/ui/UFileViewerForm.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QVBoxLayout>

#include "foundation/Exception.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UCodeEdit.h"
#include "platform/ui/UDialogService.h"

namespace qm {

TFileViewerForm::TFileViewerForm(QWidget* parent) : QDialog(parent), edtFileContent(new TCodeEdit(this)) {
    setObjectName(QStringLiteral("FileViewerForm"));
    setWindowTitle(QStringLiteral("File"));
    resize(624, 442);
    edtFileContent->setObjectName(QStringLiteral("edtFileContent"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    edtFileContent->setFont(font);
    edtFileContent->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edtFileContent);
}

// The suffix is what follows the last dot, lowered first, so "Export.XML" gives "xml" and the
// "XML" lexer; an extension outside the list gives an empty name.
QString TFileViewerForm::LexerFor(const std::string& fileName) {
    const QString ext = QFileInfo(ToQ(fileName)).suffix().toLower();
    if (ext == QLatin1String("xml")) return QStringLiteral("XML");
    if (ext == QLatin1String("json")) return QStringLiteral("JavaScript");
    if (ext == QLatin1String("sql")) return QStringLiteral("SQL");
    if (ext == QLatin1String("ini")) return QStringLiteral("Properties");
    if (ext == QLatin1String("bat")) return QStringLiteral("Batch");
    return {};
}

void TFileViewerForm::LoadFile(const std::string& fileName, std::int64_t maxBytes) {
    QFile file(ToQ(fileName));
    if (!file.open(QIODevice::ReadOnly)) throw Exception("Can not open file \"" + fileName + "\": " +
                                                         FromQ(file.errorString()));
    const QByteArray bytes = file.read(maxBytes);
    // The size on disk is compared with the limit, so a file of exactly maxBytes is shown whole
    // and is not marked as cut.
    const bool cut = file.size() > maxBytes;
    edtFileContent->setLexerName(LexerFor(fileName));
    edtFileContent->setText(QString::fromUtf8(bytes));
    setWindowTitle(ToQ(fileName) + (cut ? QStringLiteral(" (first 64 MiB)") : QString()));
}

void TFileViewerForm::ShowFile(const std::string& fileName) {
    TFileViewerForm form;
    form.LoadFile(fileName);
    form.exec();
}

}  // namespace qm
