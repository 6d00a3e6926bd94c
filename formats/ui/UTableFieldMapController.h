#pragma once
#include <string>

#include "formats/UTableDestOptions.h"
#include "foundation/UStringList.h"
#include "session/ui/UFieldMapController.h"
#include "session/ui/UFieldMapView.h"

namespace qm {

class TFieldMapUIPackage;

// The column map of the table page: the "Table Field" of a row is chosen
// from the table's columns.
class TTableFieldMapView : public TFieldMapView {
    QM_CLASS(TTableFieldMapView)
public:
    explicit TTableFieldMapView(TFieldMapUIPackage& package);

    // The chosen column, empty when none is.
    std::string GetTargetField(int row) override;
    // The column of that name, the letter case ignored; none when absent.
    void SetTargetField(int row, const std::string& field) override;
    void SetTargetChoices(const TStringList& names);

    // A row's table field was chosen.
    TNotifyEvent OnTargetChosen;
};

class TTableFieldMapController : public TFieldMapController {
    QM_CLASS(TTableFieldMapController)
public:
    void InitUI(TUIPackage* package) override;
    // "Please check Update Key: <key>" when no included row goes to the key.
    bool Validate() override;
    // One included row per source column, without a target, NULLIF "NULL".
    void FillRows() override;
    void FillTargetChoices() override;
    void SetDestOptions(TDestOptions* options) override;
    void SourceSetChanged() override;
    void DestSetChanged() override;
    // By name as for a new session; a row that finds no table field is left
    // out, as a run without a map leaves out what the table cannot take.
    void MapWithoutItems() override;

    // By name, else by the cleaned name, else (equal counts) by position.
    void AutoMap();
    void MapByName();
    bool CheckUpdateKey();
    void TargetChanged(QObject* sender);
    // ".", ":", "\" and "/" become "_".
    static std::string SanitizeName(const std::string& name);
    TTableFieldMapView& TableView() const { return static_cast<TTableFieldMapView&>(*View); }

    TTableDestOptions* TableOptions = nullptr;
};

}  // namespace qm
