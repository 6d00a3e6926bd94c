/*
 * Builds a syntax-colouring editor on QScintilla whose lexer is picked by name, and an event
 * filter that leaves Alt shortcuts to the window. The editor installs the filter on itself when
 * constructed; PassAltKeysToWindow does the same for other QsciScintilla editors.
 */
#include "platform/ui/UCodeEdit.h"

#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>

#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>

namespace qm {

namespace {

QsciLexer* NewLexer(const QString& name, QObject* parent) {
    const QString key = name.toLower();
    if (key == QLatin1String("sql")) return new QsciLexerSQL(parent);
    if (key == QLatin1String("xml")) return new QsciLexerXML(parent);
    if (key == QLatin1String("javascript")) return new QsciLexerJavaScript(parent);
    if (key == QLatin1String("batch")) return new QsciLexerBatch(parent);
    if (key == QLatin1String("properties")) return new QsciLexerProperties(parent);
    if (key == QLatin1String("html")) return new QsciLexerHTML(parent);
    if (key == QLatin1String("json")) return new QsciLexerJSON(parent);
    return nullptr;
}

// The editor would take Alt and a letter as text: the shortcut that Qt offers it first is declined,
// so the window's shortcuts (the menu bar's mnemonics among them) see the key.
class TAltKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Shift and the keypad flag are dropped before the comparison: Alt+Shift+F is passed
            // on too, while Ctrl+Alt+F is not and takes the normal path.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
            const int k = key->key();
            if (mods == Qt::AltModifier &&
                ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))) {
                event->ignore();
                // True keeps the event from the editor, which would accept it; as it stays
                // ignored, Qt goes on to match the key as a shortcut.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void PassAltKeysToWindow(QsciScintilla* editor) {
    editor->installEventFilter(new TAltKeyFilter(editor));
}

TCodeEdit::TCodeEdit(QWidget* parent) : QsciScintilla(parent) {
    PassAltKeysToWindow(this);
    setUtf8(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setMarginWidth(0, 0);
}

void TCodeEdit::setLexerName(const QString& name) {
    QsciLexer* old = lexer();
    QsciLexer* next = NewLexer(name, this);
    // An unknown name is stored as empty, so lexerName() is empty whenever plain text is shown.
    lexerName_ = next ? name : QString();
    if (next) next->setFont(font());
    setLexer(next);
    // Deleted only after the editor has been given the next lexer; null when there was none, which
    // delete ignores.
    delete old;
}

}  // namespace qm
