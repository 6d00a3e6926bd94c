#pragma once
#include <cstddef>
#include <string>

#include "session/UDestOptions.h"
#include "session/USourceOptions.h"
#include "session/ui/UDataConvertController.h"

namespace qm {

class TFieldMapView;

// The base of the column maps: one grid row per source column, moved into
// the column selection of the current item source options and the item list
// of the current item destination options.
class TFieldMapController : public TDataConvertController {
    QM_CLASS(TFieldMapController)
public:
    // The grid into the source's column selection and the destination's
    // items; with the map-columns box unchecked only MapColumns changes.
    void SaveSessionOptions() override;
    // The rows from FillRows, included and filled as the models say.
    void LoadSessionOptions() override;
    // The destination's date or number format for a source column, from its
    // sample values; empty when the destination's matcher does not apply.
    virtual std::string DetectFormat(const std::string& sourceColumnName, std::size_t row);
    // Fills the grid from the source columns.
    virtual void FillRows() = 0;
    // Fills what the target cells offer.
    virtual void FillTargetChoices() = 0;
    // An active date-format matcher refreshes the format choices.
    virtual void SetDestOptions(TDestOptions* options);
    virtual void SourceSetChanged() = 0;
    virtual void DestSetChanged() = 0;
    // Targets for the rows of a loaded session that keeps no map; the rows of
    // FillRows stand as they are in the base.
    virtual void MapWithoutItems() {}

    void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
    void RefreshFormatChoices();
    void UpdateRowFormat(const std::string& sourceColumnName, int row);
    void UpdateRowNumberFlag(const std::string& sourceColumnName, int row);
    // The view, when the concrete controller has built one.
    TFieldMapView* FieldMapView() const;

    TSourceOptions* SourceOptions = nullptr;  // the current item's; not owned
    TDestOptions* DestOptions = nullptr;      // the current item's; not owned
};

// The column map of destinations without one ("TableSet"): it does nothing.
class TNullFieldMapController : public TFieldMapController {
    QM_CLASS(TNullFieldMapController)
public:
    void SaveSessionOptions() override {}
    void LoadSessionOptions() override {}
    void FillRows() override {}
    void FillTargetChoices() override {}
    void SourceSetChanged() override {}
    void DestSetChanged() override {}
};

}  // namespace qm
