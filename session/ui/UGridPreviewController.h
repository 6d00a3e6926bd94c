#pragma once
#include <memory>
#include <string>

#include "session/ui/UPreviewController.h"
#include "session/ui/USourceController.h"
#include "session/ui/USourceUIPackage.h"

namespace qm {

class TStringGrid;

// The summary page's preview of a table load: the sample rows under the
// table fields the column map chose; left-out columns get no width.
class TGridPreviewController : public TPreviewController {
    QM_CLASS(TGridPreviewController)
public:
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SelectColumn(int column) override;
    void SourceSetChanged() override { FillRows(); }
    void FieldMapChanged(QObject*) override;

    // 2 x 2 cells, column 1 64 wide; cells outside keep their texts.
    void ResetGrid();
    void FillRows();
    void FillHeaders();
    void HideUnselectedColumns();
    // Column c as wide as the text, but a column wider than 200 back to 200.
    void FitColumn(int column, const std::string& text);

    TStringGrid* Grid = nullptr;  // the page's

private:
    void PrepareHeaderRow();
};

// Fills a grid with a source's sample rows under its column names.
class TSourceDataGridMapper {
public:
    void FillGrid();

    TStringGrid* Grid = nullptr;            // not owned; may be null
    TSourceOptions* SourceOptions = nullptr;  // not owned
};

// A table or query source page with its sample rows in "grdData": the
// type's own package, registered under "<type>_Origin", plus the grid.
class TShowDataSourceUIPackage : public TSourceUIPackage {
    QM_CLASS(TShowDataSourceUIPackage)
public:
    explicit TShowDataSourceUIPackage(std::string originName);
    ~TShowDataSourceUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TSourceUIPackage> OriginPackage;
    TStringGrid* DataGrid = nullptr;  // null when the page has none
    std::string OriginName;
};

// The type's own controller, registered under "<type>_Origin"; each of its
// changes refills the data grid.
class TShowDataSourceController : public TSourceController {
    QM_CLASS(TShowDataSourceController)
public:
    explicit TShowDataSourceController(std::string originName);
    ~TShowDataSourceController() override;

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SetSourceItem(const std::string& name) override;
    void OriginChanged(QObject* sender);

    std::unique_ptr<TSourceController> OriginController;
    std::string OriginName;
    TSourceDataGridMapper Mapper;
};

}  // namespace qm
