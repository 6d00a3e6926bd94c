/*
 * Builds the set of UI packages for one convert type and can bind them all to a single form. The
 * session UI factory makes the parts that vary with the options, while the rows-select and misc
 * parts are created directly.
 */
#include "session/ui/UConvertUIPackage.h"

#include "session/ui/UConvertSessionUIFactory.h"

namespace qm {

// Only the address of options is kept, so they must outlive this package.
TConvertUIPackage::TConvertUIPackage(const TConvertTypeOptions& options) : ConvertTypeOptions(&options) {
    TConvertSessionUIFactory& factory = SessionUIFactory();
    SourceAreaPackage = factory.NewSourceAreaUIPackage(options);
    DestAreaPackage = factory.NewDestAreaUIPackage(options);
    ItemMapPackage = factory.NewItemMapUIPackage(options);
    FieldMapPackage = factory.NewFieldMapUIPackage(options);
    PreviewPackage = factory.NewPreviewUIPackage(options);
    RowsSelectPackage = std::make_unique<TConvertRowsSelectUIPackage>();
    ExecutePackage = factory.NewExecuteUIPackage(options);
    MiscPackage = std::make_unique<TConvertMiscUIPackage>();
}

TConvertUIPackage::~TConvertUIPackage() = default;

void TConvertUIPackage::BindControls(QWidget* form) {
    // The packages keep their owners; the list holds plain pointers for the length of the loop.
    for (TUIPackage* package : std::initializer_list<TUIPackage*>{
             SourceAreaPackage.get(), DestAreaPackage.get(), ItemMapPackage.get(), FieldMapPackage.get(),
             PreviewPackage.get(), RowsSelectPackage.get(), ExecutePackage.get(), MiscPackage.get()})
        package->BindControls(form);
}

}  // namespace qm
