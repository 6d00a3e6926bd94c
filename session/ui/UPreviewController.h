#pragma once
#include "session/UDestOptions.h"
#include "session/USourceOptions.h"
#include "session/ui/UDataConvertController.h"

class QObject;

namespace qm {

// The base of the summary page's preview of what will be converted.
class TPreviewController : public TDataConvertController {
    QM_CLASS(TPreviewController)
public:
    void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
    void SetDestOptions(TDestOptions* options) { DestOptions = options; }
    virtual void SelectColumn(int column) = 0;
    virtual void SourceSetChanged() = 0;
    virtual void FieldMapChanged(QObject* sender) = 0;

    TDestOptions* DestOptions = nullptr;      // the current item's; not owned
    TSourceOptions* SourceOptions = nullptr;  // the current item's; not owned
};

// The preview of destinations without a preview grid: it does nothing.
class TNullPreviewController : public TPreviewController {
    QM_CLASS(TNullPreviewController)
public:
    void SelectColumn(int) override {}
    void SourceSetChanged() override {}
    void FieldMapChanged(QObject*) override {}
};

}  // namespace qm
