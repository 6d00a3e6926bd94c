#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UWizardDlg.h"

namespace qm {

// The product's wizard pages and item-map and field-map parts.
//
// Pages: each source and destination page is registered for a page kind
// ("Source", "SourceFirst", "SourceSet", "Dest", "DestSet") and an item type
// ("Txt", "CsvSet", "Table", ...), both compared exactly, with a function that
// makes it and gives it what it needs (a file type, file masks). Every other
// pair goes to the base ("Summary", "Convert", else the error).
class TQuillmoorSessionUIFactory : public TConvertSessionUIFactory {
    QM_CLASS(TQuillmoorSessionUIFactory)
public:
    using TPageCreator = std::function<std::unique_ptr<TWizardDlg>()>;

    // Registers the product's pages (RegisterPages) and the classes of their parts.
    explicit TQuillmoorSessionUIFactory(TConvertSessionObjectFactory& objects);

    // The source and destination pages of the product, by page kind and item type.
    void RegisterPages();
    // Those of the unloads: table, query and table-set sources, file and folder destinations.
    void RegisterUnloadPages();

    // A later registration of the same pair replaces the earlier one.
    void RegisterDlg(const std::string& pageKind, const std::string& itemType, TPageCreator creator);
    // The registered (page kind, item type) pairs.
    std::vector<std::pair<std::string, std::string>> RegisteredPages() const;
    std::unique_ptr<TWizardDlg> NewDlg(const std::string& itemType, const std::string& pageName) override;

    // "TableSet" only; any other raises
    // "TQuillmoorSessionObjectFactory.NewItemMapSourceColumnController Error SourceType: <type>".
    std::unique_ptr<TDataConvertController> NewItemMapSourceColumnController(const std::string& sourceType) override;
    // Every type but "TableSet", which raises "... Error DestType: TableSet".
    std::unique_ptr<TDataConvertController> NewItemMapDestColumnController(const std::string& destType) override;
    std::unique_ptr<TDataConvertController> NewItemMapFiledsConfigColumnController(
        const std::string& destType) override;
    // The table column map for "Table", the file column map for every other
    // destination but "TableSet", which takes the base's.
    std::unique_ptr<TFieldMapController> NewFieldMapController(const TConvertTypeOptions& options) override;
    std::unique_ptr<TUIPackage> NewLobUnloadDetailUIPackage() override;
    std::unique_ptr<TDataConvertController> NewLobUnloadDetailController() override;

private:
    std::map<std::pair<std::string, std::string>, TPageCreator> pages_;  // (page kind, item type)
};

}  // namespace qm
