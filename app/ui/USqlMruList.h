#pragma once
#include <QObject>
#include <functional>
#include <string>

#include "foundation/UMruList.h"

class QAction;
class QMenu;

namespace qm {

// Opens a SQL file in a new SQL window; the main window sets it to its form
// manager's OpenSqlFile.
using TSqlFileOpener = std::function<void(const std::string& fileName)>;
void SetSqlFileOpener(TSqlFileOpener opener);
const TSqlFileOpener& SqlFileOpener();

// The recently used SQL files ("SqlFileList"), listed in a menu whose
// entries open the file in a new SQL window.
class TSqlMruList : public QObject {
    Q_OBJECT

public:
    static constexpr const char* Key = "Software\\Brennick\\Quillmoor\\SqlFileList";

    // The menu is filled each time it opens.
    explicit TSqlMruList(QMenu* menu, QObject* parent = nullptr);

    void AddFile(const std::string& fileName);
    std::vector<std::string> Files() const { return list_.Items(); }
    void AddMenuItem(const std::string& entry);
    void MenuItemClick(QAction* item);
    // Rebuilds the menu from the list.
    void FillMenu();

private:
    TMruList list_;
    QMenu* menu_;
};

}  // namespace qm
