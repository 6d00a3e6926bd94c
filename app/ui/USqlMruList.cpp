/*
 * Keeps the recently used SQL files and lists them in a menu that is rebuilt each time it is about
 * to open. A chosen entry goes through AddFile and then to one opener function shared by the whole
 * program. SetSqlFileOpener has to run first, as a click without an opener just records the file.
 */
#include "app/ui/USqlMruList.h"

#include <QAction>
#include <QMenu>

#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"

namespace qm {

namespace {

// The function-local static is made on first use, so the opener can be set at any point of
// start-up.
TSqlFileOpener& Opener() {
    static TSqlFileOpener opener;
    return opener;
}

}  // namespace

void SetSqlFileOpener(TSqlFileOpener opener) {
    Opener() = std::move(opener);
}

const TSqlFileOpener& SqlFileOpener() {
    return Opener();
}

TSqlMruList::TSqlMruList(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    list_.SubKey = Key;
    list_.Active = true;
    if (menu_) connect(menu_, &QMenu::aboutToShow, this, Guarded([this](auto&&...) { FillMenu(); }));
}

void TSqlMruList::AddFile(const std::string& fileName) {
    list_.Active = true;
    list_.Add(fileName);
}

void TSqlMruList::FillMenu() {
    if (!menu_) return;
    // clear() deletes the actions the menu owns, and their connections with them, so no lambda is
    // left holding a dead item.
    menu_->clear();
    for (const std::string& entry : list_.Items()) AddMenuItem(entry);
}

void TSqlMruList::AddMenuItem(const std::string& entry) {
    if (!menu_) return;
    // "&" in a file name is no mnemonic; the data keeps the name as it is.
    QString caption = ToQ(entry);
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* item = menu_->addAction(caption);
    item->setData(ToQ(entry));
    connect(item, &QAction::triggered, this, Guarded([this, item](auto&&...) { MenuItemClick(item); }));
}

void TSqlMruList::MenuItemClick(QAction* item) {
    // The path comes from the item's data, as the caption has its ampersands doubled.
    const std::string fileName = FromQ(item->data().toString());
    AddFile(fileName);
    if (SqlFileOpener()) SqlFileOpener()(fileName);
}

}  // namespace qm
