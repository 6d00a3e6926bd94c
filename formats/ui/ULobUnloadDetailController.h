#pragma once
#include <memory>

#include "session/ui/UDataConvertController.h"
#include "session/ui/UPartUIPackage.h"

class QAbstractButton;

namespace qm {

class TBlobUnloadOptionForm;
class TBlobUnloadOptions;

// The LOB settings button "btnBlobFieldSetting" of a page.
class TLobUnloadDetailUIPackage : public TPartUIPackage {
    QM_CLASS(TLobUnloadDetailUIPackage)
public:
    void BindControls(QWidget* form) override;

    QAbstractButton* SettingButton = nullptr;
};

// The button opens "BLOB Unload Options" over the session's LOB settings;
// the dialog writes them itself, and only on OK.
class TLobUnloadDetailController : public TDataConvertController {
    QM_CLASS(TLobUnloadDetailController)
public:
    // The dialog's captions name the source dialect's LOB types.
    TLobUnloadDetailController();
    ~TLobUnloadDetailController() override;

    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void OpenSettings();

    TBlobUnloadOptions* LobOptions = nullptr;
    std::unique_ptr<TBlobUnloadOptionForm> Form;
};

}  // namespace qm
