#pragma once
#include <memory>

#include "foundation/UConvertTypeOptions.h"
#include "session/ui/UConvertExecuteUIPackage.h"
#include "session/ui/UConvertMiscUIPackage.h"
#include "session/ui/UConvertRowsSelectUIPackage.h"
#include "session/ui/UItemMapUIPackage.h"
#include "session/ui/UPartUIPackage.h"

namespace qm {

// The packages of all eight parts of a session, made through the UI factory
// for the convert type. The wizards bind each to its own page.
class TConvertUIPackage : public TUIPackage {
    QM_CLASS(TConvertUIPackage)
public:
    explicit TConvertUIPackage(const TConvertTypeOptions& options);
    ~TConvertUIPackage() override;

    // Every package to the one form, in the part order.
    void BindControls(QWidget* form) override;

    std::unique_ptr<TPartUIPackage> SourceAreaPackage;
    std::unique_ptr<TPartUIPackage> DestAreaPackage;
    std::unique_ptr<TItemMapUIPackage> ItemMapPackage;
    std::unique_ptr<TPartUIPackage> FieldMapPackage;
    std::unique_ptr<TPartUIPackage> PreviewPackage;
    std::unique_ptr<TConvertRowsSelectUIPackage> RowsSelectPackage;
    std::unique_ptr<TConvertMiscUIPackage> MiscPackage;
    std::unique_ptr<TConvertExecuteUIPackage> ExecutePackage;
    const TConvertTypeOptions* ConvertTypeOptions;  // not owned
};

}  // namespace qm
