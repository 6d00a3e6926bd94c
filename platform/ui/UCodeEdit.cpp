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

}  // namespace

TCodeEdit::TCodeEdit(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setMarginWidth(0, 0);
}

void TCodeEdit::setLexerName(const QString& name) {
    QsciLexer* old = lexer();
    QsciLexer* next = NewLexer(name, this);
    lexerName_ = next ? name : QString();
    if (next) next->setFont(font());
    setLexer(next);
    delete old;
}

}  // namespace qm
