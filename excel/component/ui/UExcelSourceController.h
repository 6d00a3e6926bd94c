#pragma once
#include <string>

#include "excel/component/UExcelSourceOptions.h"
#include "excel/component/ui/UExcelSourceView.h"
#include "session/ui/USourceController.h"

namespace qm {

// Moves the file, the sheet and the header flag between the Excel page and its model.
class TExcelSourceController : public TSourceController {
    QM_CLASS(TExcelSourceController)
public:
    void SetModel(TDataConvertModel* model) override;
    // Raises "Cast Error: ..." for a package of another page.
    void InitUI(TUIPackage* package) override;
    void SaveSessionOptions() override;
    void LoadSessionOptions() override;
    void SetSourceItem(const std::string& fileName) override;
    TExcelSourceView& ExcelView() const { return static_cast<TExcelSourceView&>(*View); }
    // What the page read goes to the model (and the run it starts) with the page's holder.
    void HandSources();

    TExcelSourceOptions* ExcelOptions = nullptr;
};

}  // namespace qm
