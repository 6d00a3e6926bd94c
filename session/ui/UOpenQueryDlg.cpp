/*
 * Builds the query page and wires its SQL editor to a small context menu and to the button that
 * toggles word wrap.
 */
#include "session/ui/UOpenQueryDlg.h"

#include <QAction>
#include <QMenu>

#include "platform/ui/UCodeEdit.h"
#include "ui_UOpenQueryDlg.h"

namespace qm {

TOpenQueryDlg::TOpenQueryDlg() : TWizardDlg("OpenQueryDlg"), ui(std::make_unique<Ui::OpenQueryDlg>()) {
    ui->setupUi(WorkArea());
    // The editor's menu: the four clipboard commands only.
    TCodeEdit* sql = ui->edtSql;
    // With this policy Qt emits customContextMenuRequested instead of showing the editor's own
    // menu.
    sql->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sql, &QWidget::customContextMenuRequested, this, [sql](const QPoint& at) {
        QMenu menu(sql);
        menu.addAction(QStringLiteral("Cut"), sql, [sql] { sql->cut(); });
        menu.addAction(QStringLiteral("Copy"), sql, [sql] { sql->copy(); });
        menu.addAction(QStringLiteral("Paste"), sql, [sql] { sql->paste(); });
        menu.addAction(QStringLiteral("Select All"), sql, [sql] { sql->selectAll(); });
        // exec blocks until the menu closes, so the menu can live on the stack; it wants a screen
        // position, hence the mapping.
        menu.exec(sql->mapToGlobal(at));
    });
    connect(ui->tbWrap, &QToolButton::toggled, sql,
            [sql](bool on) { sql->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone); });
}

TOpenQueryDlg::~TOpenQueryDlg() = default;

}  // namespace qm
