/*
 * Shows modal message, input, file, folder and font dialogs through Qt and hands the answers back
 * as UTF-8 strings, with an empty optional standing for a cancel. Callers reach the current
 * service through Dialogs(), which creates the Qt one on first use; SetDialogService swaps the
 * object in the same static slot. Requests for a file or folder run through Chosen, which takes a
 * configured dialog from MakeFileDialog, runs it and converts the first selected name.
 * OpenDocument shows no dialog and passes its target to the desktop.
 */
#include "platform/ui/UDialogService.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFont>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QStringList>
#include <QTreeView>
#include <QUrl>

namespace qm {

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string U(const QString& text) { return text.toUtf8().toStdString(); }

QString Caption(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::Warning: return QStringLiteral("Warning");
        case TMsgDlgType::Error: return QStringLiteral("Error");
        case TMsgDlgType::Information: return QStringLiteral("Information");
        case TMsgDlgType::Confirmation: return QStringLiteral("Confirm");
    }
    return {};
}

QMessageBox::Icon Icon(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::Warning: return QMessageBox::Warning;
        case TMsgDlgType::Error: return QMessageBox::Critical;
        case TMsgDlgType::Information: return QMessageBox::Information;
        case TMsgDlgType::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A name typed without a suffix gets the default one, so that the file is
// saved as the type the dialog offered.
std::string WithDefaultExt(const QString& name, const std::string& defaultExt) {
    // With "txt" as default, "report" becomes "report.txt", while "report.v2" already has a suffix
    // and stays as typed.
    if (name.isEmpty() || defaultExt.empty() || !QFileInfo(name).suffix().isEmpty()) return U(name);
    return U(name) + "." + defaultExt;
}

// Icons and type names by name only: the stock provider asks the MIME
// database about the file, which reads its first bytes when the name does not
// settle the type.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    // The using declaration above is needed because this override would otherwise hide the base
    // overload that takes an icon type, which the calls below use.
    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir()) return icon(info.isRoot() ? Drive : Folder);
        const QIcon themed = QIcon::fromTheme(MimeOf(info).iconName());
        return themed.isNull() ? icon(File) : themed;
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QStringLiteral("Folder");
        const QMimeType mime = MimeOf(info);
        // The default MIME type is what the database answers for a name it does not know, so such
        // files get the plain label.
        return mime.isDefault() ? QStringLiteral("File") : mime.comment();
    }

private:
    static QMimeType MimeOf(const QFileInfo& info) {
        // Extension matching works on the name patterns alone, so the file's content is not read.
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

// The detail view's columns as wide as what they show (a size, a type, a date and time) beside a
// name of some length, and the dialog as wide as they and the side bar need.
void SizeToColumns(QFileDialog& dialog) {
    // These are the object names of widgets inside Qt's own dialog. If the view is not found or
    // has fewer than four columns, the dialog keeps its sizes.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || view->header()->count() < 4) return;
    QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    const int padding = metrics.horizontalAdvance(QStringLiteral("MM"));
    // In the order of header sections 1 to 3, hence the i - 1 below. The date has two digits in
    // day, month and hour, so that it is about as long as the locale's short format gets.
    const QString samples[] = {
        QStringLiteral("1023.99 KiB"), QStringLiteral("OpenDocument Spreadsheet"),
        QLocale().toString(QDateTime(QDate(2028, 12, 28), QTime(23, 59)), QLocale::ShortFormat)};
    int width = metrics.horizontalAdvance(QLatin1Char('x')) * 36;
    header->resizeSection(0, width);
    for (int i = 1; i <= 3; ++i) {
        const int column = metrics.horizontalAdvance(samples[i - 1]) + padding;
        header->resizeSection(i, column);
        width += column;
    }
    if (const auto* side = dialog.findChild<QWidget*>(QStringLiteral("sidebar")))
        width += side->sizeHint().width();
    // Leaves room for the scroll bar, the frames and the spacing between the widgets, measured in
    // font-dependent padding.
    width += view->verticalScrollBar()->sizeHint().width() + 4 * view->frameWidth() + 6 * padding;
    // Only widens: a dialog that is already wide enough keeps its size, and the height is left
    // alone.
    if (dialog.width() < width) dialog.resize(width, dialog.height());
}

// Blocks until the dialog closes. Accepting without a usable name counts as a cancel, so a
// returned string is not empty.
std::optional<std::string> Chosen(TFileDialogKind kind, const TFileDialogOptions& options) {
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(kind, options, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList names = dialog->selectedFiles();
    if (names.isEmpty() || names.first().isEmpty()) return std::nullopt;
    return U(names.first());
}

class TQtDialogService : public TDialogService {
public:
    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) override {
        QMessageBox box(Icon(type), Caption(type), Q(text), QMessageBox::NoButton, QApplication::activeWindow());
        // Each set bit adds one button: mbYes | mbNo is 3, which matches the first two entries
        // only. A new flag needs an entry here and a case in the switch below.
        const std::pair<unsigned, QMessageBox::StandardButton> map[] = {
            {mbYes, QMessageBox::Yes}, {mbNo, QMessageBox::No}, {mbOK, QMessageBox::Ok}, {mbCancel, QMessageBox::Cancel}};
        for (const auto& [flag, button] : map)
            if (buttons & flag) box.addButton(button);
        switch (box.exec()) {
            case QMessageBox::Yes: return TModalResult::Yes;
            case QMessageBox::No: return TModalResult::No;
            case QMessageBox::Ok: return TModalResult::OK;
            case QMessageBox::Cancel: return TModalResult::Cancel;
            default: return TModalResult::None;
        }
    }
    std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                          const std::string& value) override {
        bool ok = false;
        const QString text = QInputDialog::getText(QApplication::activeWindow(), Q(caption), Q(prompt),
                                                   QLineEdit::Normal, Q(value), &ok);
        // The flag, not the text, tells a cancel from an accepted empty value.
        if (!ok) return std::nullopt;
        return U(text);
    }
    std::optional<std::string> OpenFileName(const TFileDialogOptions& options) override {
        return Chosen(TFileDialogKind::Open, options);
    }
    std::optional<std::string> SaveFileName(const TFileDialogOptions& options) override {
        const std::optional<std::string> name = Chosen(TFileDialogKind::Save, options);
        if (!name) return std::nullopt;
        return WithDefaultExt(Q(*name), options.DefaultExt);
    }
    std::optional<std::string> SelectDirectory(const std::string& title, const std::string& folder) override {
        // The fields are title, filter, file name and default extension in that order, so the
        // starting folder travels as the proposed name.
        return Chosen(TFileDialogKind::Folder, TFileDialogOptions{title, {}, folder, {}});
    }
    std::optional<std::string> SelectFont(const std::string& font) override {
        QFont start;
        // The result is not checked: a description Qt cannot parse does not stop the dialog from
        // opening.
        start.fromString(Q(font));
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, start, QApplication::activeWindow());
        if (!ok) return std::nullopt;
        // Written in the form fromString reads, so the result can be passed in again as the next
        // starting font.
        return U(chosen.toString());
    }
};

// Returns the slot itself, so that callers can fill or replace it. Being a local static, it exists
// from the first call on, whatever the order of static initialisation.
std::unique_ptr<TDialogService>& Installed() {
    static std::unique_ptr<TDialogService> service;
    return service;
}

}  // namespace

// Services inherit this unless they override it, so a replacement that implements just the pure
// virtual methods still opens documents on the desktop.
bool TDialogService::OpenDocument(const std::string& fileName) {
    // A web or mail address opens as itself, anything else as a local file.
    const QString text = Q(fileName);
    const bool address = text.startsWith(QLatin1String("mailto:")) || text.startsWith(QLatin1String("http://")) ||
                         text.startsWith(QLatin1String("https://"));
    // fromLocalFile keeps characters such as # as part of the path, where parsing the text as a
    // URL would start a fragment there.
    return QDesktopServices::openUrl(address ? QUrl(text) : QUrl::fromLocalFile(text));
}

TDialogService& Dialogs() {
    auto& service = Installed();
    if (!service) service = std::make_unique<TQtDialogService>();
    return *service;
}

// The caller owns the returned service and can pass it back later to restore it. It is null when
// none was installed or created yet. A reference obtained earlier from Dialogs() still points to
// the old object and lasts only as long as that does.
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> service) {
    std::unique_ptr<TDialogService> previous = std::move(Installed());
    Installed() = std::move(service);
    return previous;
}

std::unique_ptr<QFileDialog> MakeFileDialog(TFileDialogKind kind, const TFileDialogOptions& options,
                                            QWidget* parent) {
    // The dialog stores the pointer without owning it, so the provider has to outlive every dialog
    // made here.
    static TNameOnlyIconProvider icons;
    auto dialog = std::make_unique<QFileDialog>(parent, Q(options.Title));
    // Comes first because it replaces the whole option set, which would drop ShowDirsOnly, and
    // because SizeToColumns finds its widgets only in the non-native dialog.
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontUseCustomDirectoryIcons);
    dialog->setIconProvider(&icons);
    switch (kind) {
        case TFileDialogKind::Open:
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case TFileDialogKind::Save:
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            break;
        case TFileDialogKind::Folder:
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            break;
    }
    SizeToColumns(*dialog);
    const QString filter = Q(ToQtFileFilter(options.Filter));
    if (kind != TFileDialogKind::Folder && !filter.isEmpty())
        dialog->setNameFilters(filter.split(QStringLiteral(";;")));
    // A proposed folder opens as it is; a proposed file opens its folder with its name chosen.
    if (options.FileName.empty()) return dialog;
    const QFileInfo proposed(Q(options.FileName));
    if (kind == TFileDialogKind::Folder || proposed.isDir()) {
        dialog->setDirectory(proposed.absoluteFilePath());
    } else {
        // For "/data/out/report.txt" this opens /data/out and proposes report.txt. If that folder
        // does not exist, the dialog stays in its own directory and only the name is proposed.
        if (QDir(proposed.absolutePath()).exists()) dialog->setDirectory(proposed.absolutePath());
        dialog->selectFile(proposed.fileName());
    }
    return dialog;
}

std::string ToQtFileFilter(const std::string& filter) {
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Descriptions and masks alternate, so the loop steps by pairs and ignores a last part without
    // a partner. An empty filter splits into one empty part, yields no entries and returns an
    // empty string, for which MakeFileDialog sets no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // "Excel files (*.xls,*.xlsx)" names its masks in its own way; Qt reads the last brackets.
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            // A description that is nothing but brackets starts at 0 and is kept, as cutting it
            // would leave no text.
            if (open > 0) description = description.left(open).trimmed();
        }
        // "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx" ends up as "Excel files (*.xls *.xlsx)", since
        // Qt separates masks by spaces.
        const QString masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        entries << description + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return U(entries.join(QStringLiteral(";;")));
}

}  // namespace qm
