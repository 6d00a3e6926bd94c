#include "platform/ui/UFileNameEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "platform/ui/UDialogService.h"

namespace qm {

namespace {
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString NameOrEmpty(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }
}  // namespace

TBrowseEdit::TBrowseEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit_);
    layout->addWidget(button_);
    button_->setText(QStringLiteral("..."));
    button_->setFocusPolicy(Qt::TabFocus);
    setFocusProxy(edit_);
    // A name set by code or chosen in the dialog is reported at once; one
    // being typed when the typing ends (Enter, or the focus leaves), so that
    // "/" on the way to a path is never taken for the path.
    // The edit loses its focus as it goes with this widget: by then this
    // is no browse edit any more and reports nothing.
    const auto owner = [](QLineEdit* edit) { return qobject_cast<TBrowseEdit*>(edit->parentWidget()); };
    connect(edit_, &QLineEdit::textChanged, this, [edit = edit_, owner] {
        TBrowseEdit* self = owner(edit);
        if (!self) return;
        self->typing_ = edit->isModified();
        if (!self->typing_) emit self->changed();
    });
    connect(edit_, &QLineEdit::editingFinished, this, [edit = edit_, owner] {
        TBrowseEdit* self = owner(edit);
        if (!self || !self->typing_) return;
        self->typing_ = false;
        emit self->changed();
    });
    connect(button_, &QToolButton::clicked, this, &TBrowseEdit::browse);
}

QString TBrowseEdit::text() const { return edit_->text(); }

void TBrowseEdit::setText(const QString& text) { edit_->setText(text); }

void TBrowseEdit::setDirectInput(bool on) {
    directInput_ = on;
    edit_->setReadOnly(!on);
}

void TBrowseEdit::browse() {
    const QString name = askName();
    if (!name.isEmpty()) setText(name);
}

QString TFileNameEdit::askName() {
    const TFileDialogOptions options{Utf8(dialogTitle()), Utf8(filter_), Utf8(text()), Utf8(defaultExt_)};
    return NameOrEmpty(saveDialog_ ? Dialogs().SaveFileName(options) : Dialogs().OpenFileName(options));
}

QString TDirectoryEdit::askName() { return NameOrEmpty(Dialogs().SelectDirectory(Utf8(dialogTitle()), Utf8(text()))); }

}  // namespace qm
