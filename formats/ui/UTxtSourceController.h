#pragma once
#include <memory>
#include <string>

#include "formats/UTxtFileChoiceOptions.h"
#include "formats/UTxtParseOptions.h"
#include "formats/UTxtSourceOptions.h"
#include "session/ui/UDataConvertController.h"
#include "session/ui/USourceController.h"

namespace qm {

class TTxtFileChoiceView;
class TTxtParseView;

class TTxtFileChoiceController : public TDataConvertController {
    QM_CLASS(TTxtFileChoiceController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    void SetFileName(const std::string& name);
    TTxtFileChoiceView& FileView() const;

    TTxtFileChoiceOptions* FileChoice = nullptr;
};

class TTxtParseController : public TDataConvertController {
    QM_CLASS(TTxtParseController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    // A new file for the page: detection, preview, then the change.
    void FileChanged(const std::string& fileName);
    TTxtParseView& ParseView() const;

    TTxtParseOptions* ParseOptions = nullptr;
};

// The text source: the file choice (single file only) and the parse settings.
class TTxtSourceController : public TSourceController {
    QM_CLASS(TTxtSourceController)
public:
    TTxtSourceController();
    ~TTxtSourceController() override;

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    // Sets of files give the file: the file choice leaves the sub-controllers.
    void SetSetType(const std::string& setType) override;
    void SetSourceItem(const std::string& name) override;
    void FileChoiceChanged(QObject* sender);

    TTxtSourceOptions* TxtOptions = nullptr;
    std::unique_ptr<TTxtFileChoiceController> FileChoiceController;
    std::unique_ptr<TTxtParseController> ParseController;
};

}  // namespace qm
