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
    // The model reads the same file for its names and samples, and the run the wizard starts
    // its rows: they take the page's read instead of reading the workbook again.
    ExcelView().OnWorkbookRead = [this](TAdaptiveExcelReader&) { HandSources(); };
    TSourceController::InitUI(package);
}

void TExcelSourceController::HandSources() {
    if (!ExcelOptions) return;
    ExcelOptions->Sources = ExcelView().Sources();
    ExcelOptions->GetExcelReader()->Holder = ExcelOptions->Sources;
}

void TExcelSourceController::SaveSessionOptions() {
    const TExcelSourceView& view = ExcelView();
    ExcelOptions->SetSourceFile(view.GetFileName());
    // While the workbook is read the page lists no sheet yet: the model keeps its choice.
    if (view.Reading()) return;
    HandSources();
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
