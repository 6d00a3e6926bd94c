#pragma once
#include <memory>
#include <string>

#include "formats/UQuerySourceOptions.h"
#include "formats/USourceQueryOptions.h"
#include "formats/ui/UQuerySourceUIPackage.h"
#include "session/ui/UDataConvertController.h"
#include "session/ui/USourceController.h"

namespace qm {

// The query editor. Typing reports nothing: "Show Data" runs the query.
class TSourceQueryView : public TDataConvertView {
    QM_CLASS(TSourceQueryView)
public:
    explicit TSourceQueryView(TSourceQueryUIPackage& package);

    // "Please input query." for a blank query.
    bool Validate() override;
    // Line breaks as CR LF.
    std::string GetSql() const;
    void SetSql(const std::string& sql);

    TSourceQueryUIPackage& Package;
};

class TSourceQueryController : public TDataConvertController {
    QM_CLASS(TSourceQueryController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    TSourceQueryView& QueryView() const { return static_cast<TSourceQueryView&>(*View); }

    TSourceQueryOptions* QueryOptions = nullptr;
};

// A change of the query part reads the query's first rows and tells the page.
class TQuerySourceController : public TSourceController {
    QM_CLASS(TQuerySourceController)
public:
    TQuerySourceController();
    ~TQuerySourceController() override;

    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SetSourceItem(const std::string& name) override { QuerySourceOptions->SetSourceName(name); }

    TQuerySourceOptions* QuerySourceOptions = nullptr;
    std::unique_ptr<TSourceQueryController> QueryController;
};

}  // namespace qm
