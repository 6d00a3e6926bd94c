#pragma once
#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace qm {

// An edit with a browse button that opens a file or folder dialog of the
// dialog service. changed() reports every change of the text: one made by
// code or by the dialog at once, one the user types when the typing ends.
class TBrowseEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool directInput READ directInput WRITE setDirectInput)
    Q_PROPERTY(QString dialogTitle READ dialogTitle WRITE setDialogTitle)
public:
    QString text() const;
    void setText(const QString& text);
    // False: the text comes only from the browse dialog or from code.
    bool directInput() const { return directInput_; }
    void setDirectInput(bool on);
    QString dialogTitle() const { return dialogTitle_; }
    void setDialogTitle(const QString& title) { dialogTitle_ = title; }
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* browseButton() const { return button_; }

public slots:
    // Opens the dialog; an accepted name becomes the text.
    void browse();

signals:
    void changed();

protected:
    explicit TBrowseEdit(QWidget* parent);
    // The name chosen in the dialog, or an empty text when cancelled.
    virtual QString askName() = 0;

private:
    QLineEdit* edit_;
    QToolButton* button_;
    bool directInput_ = true;
    bool typing_ = false;  // typed text not yet reported
    QString dialogTitle_;
};

// A file-name edit: an open or save dialog with a filter and a default extension.
class TFileNameEdit : public TBrowseEdit {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter)
    Q_PROPERTY(QString defaultExt READ defaultExt WRITE setDefaultExt)
    Q_PROPERTY(bool saveDialog READ saveDialog WRITE setSaveDialog)
public:
    explicit TFileNameEdit(QWidget* parent = nullptr) : TBrowseEdit(parent) {}

    QString fileName() const { return text(); }
    void setFileName(const QString& name) { setText(name); }
    // "Text file (*.txt)|*.txt|All files (*.*)|*.*"
    QString filter() const { return filter_; }
    void setFilter(const QString& filter) { filter_ = filter; }
    // Without the dot.
    QString defaultExt() const { return defaultExt_; }
    void setDefaultExt(const QString& ext) { defaultExt_ = ext; }
    bool saveDialog() const { return saveDialog_; }
    void setSaveDialog(bool on) { saveDialog_ = on; }

protected:
    QString askName() override;

private:
    QString filter_;
    QString defaultExt_;
    bool saveDialog_ = false;
};

// A folder edit: a folder dialog.
class TDirectoryEdit : public TBrowseEdit {
    Q_OBJECT
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr) : TBrowseEdit(parent) {}

protected:
    QString askName() override;
};

}  // namespace qm
