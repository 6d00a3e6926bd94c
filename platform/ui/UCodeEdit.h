#pragma once
#include <Qsci/qsciscintilla.h>

#include <QString>

namespace qm {

// Alt with a letter or digit is left to the window (a menu's mnemonic, a
// button's hot key) instead of typing the letter into the editor.
void PassAltKeysToWindow(QsciScintilla* editor);

// A text editor with syntax colouring, the stand-in for the highlighting
// editors: the lexer is chosen by name ("SQL", "XML", "JavaScript", "Batch",
// "Properties", "HTML", "JSON"; anything else shows plain text).
class TCodeEdit : public QsciScintilla {
    Q_OBJECT
    Q_PROPERTY(QString lexerName READ lexerName WRITE setLexerName)
public:
    explicit TCodeEdit(QWidget* parent = nullptr);

    QString lexerName() const { return lexerName_; }
    void setLexerName(const QString& name);

private:
    QString lexerName_;
};

}  // namespace qm
