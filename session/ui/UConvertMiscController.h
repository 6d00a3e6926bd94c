#pragma once
#include "session/UConvertMiscOptions.h"
#include "session/ui/UDataConvertController.h"

namespace qm {

class TFileNameEdit;
class TSpinEdit;

// The error limit and the run's log file. The log file is taken only from
// its browse dialog or from code, and is refused at once when it cannot be
// written; its default is today's "<yyyymmdd>.log" in the application's folder.
class TConvertMiscController : public TDataConvertController {
    QM_CLASS(TConvertMiscController)
public:
    void SetModel(TDataConvertModel* model) override;
    // The package must be a TConvertMiscUIPackage.
    void InitUI(TUIPackage* package) override;
    // A log file that cannot be written is refused with a message and the
    // field emptied; an existing file keeps its content.
    void LogFileChanged(QObject* sender);
    void SaveSessionOptions() override;
    // Without switching events off: a loaded log file is checked as well.
    void LoadSessionOptions() override;

    TSpinEdit* ErrorsEdit = nullptr;
    TFileNameEdit* LogFileEdit = nullptr;
    TConvertMiscOptions* Options = nullptr;

private:
    TControlEventScope events_;
};

}  // namespace qm
