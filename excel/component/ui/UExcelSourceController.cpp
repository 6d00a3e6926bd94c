#include "excel/component/ui/UExcelSourceController.h"

#include "excel/component/UNativeExcelObject.h"
#include "excel/component/ui/UExcelSourceUIPackage.h"
#include "formats/ui/UTxtSourceView.h"
#include "foundation/URttiUtil.h"
#include "session/ui/UPartUIPackage.h"

namespace qm {

void TExcelSourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    ExcelOptions = TRttiUtil::CastTo<TDataConvertModel, TExcelSourceOptions>(model);
}

void TExcelSourceController::InitUI(TUIPackage* package) {
    View = std::make_unique<TExcelSourceView>(*CastPartPackage<TExcelSourceUIPackage>(package));
    // The model reads the same file for its names and samples: it takes the page's read
    // instead of reading the workbook again on the GUI thread.
    ExcelView().OnWorkbookRead = [this](TAdaptiveExcelReader& page) {
        auto* from = dynamic_cast<TNativeExcelObject*>(page.NativeObject.get());
        auto* model = ExcelOptions ? dynamic_cast<TAdaptiveExcelReader*>(ExcelOptions->GetExcelReader()) : nullptr;
        auto* to = model ? dynamic_cast<TNativeExcelObject*>(model->NativeObject.get()) : nullptr;
        if (from && to) to->ShareWorkbook(*from);
    };
    TSourceController::InitUI(package);
}

void TExcelSourceController::SaveSessionOptions() {
    const TExcelSourceView& view = ExcelView();
    ExcelOptions->SetSourceFile(view.GetFileName());
    // While the workbook is read the page lists no sheet yet: the model keeps its choice.
    if (view.Reading()) return;
    ExcelOptions->SetSheet(view.GetSheetText());
    ExcelOptions->Header = view.GetHeader();
}

void TExcelSourceController::LoadSessionOptions() {
    // Copies: the steps below may save the page into the model.
    const std::string file = ExcelOptions->GetSourceFile(), sheet = ExcelOptions->Sheet;
    const bool header = ExcelOptions->HasColumnNames();
    TExcelSourceView& view = ExcelView();
    TViewEventsOff off(view);
    view.SetFileName(file);
    view.SelectSheetByName(sheet);
    view.SetHeader(header);
}

void TExcelSourceController::SetSourceItem(const std::string& fileName) { ExcelView().SetFileName(fileName); }

}  // namespace qm
