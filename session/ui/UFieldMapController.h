#pragma once
#include <cstddef>
#include <string>

#include "session/UDestOptions.h"
#include "session/USourceOptions.h"
#include "session/ui/UDataConvertController.h"

namespace qm {

// The base of the column maps: one grid row per source column, moved into
// the column selection of the current item source options and the item list
// of the current item destination options.
class TFieldMapController : public TDataConvertController {
    QM_CLASS(TFieldMapController)
public:
    // The destination's date or number format for a source column, from its
    // sample values; empty when the destination's matcher does not apply.
    virtual std::string DetectFormat(const std::string& sourceColumnName, std::size_t row);
    // Fills the grid from the source columns.
    virtual void FillRows() = 0;
    // Fills what the target cells offer.
    virtual void FillTargetChoices() = 0;
    virtual void SetDestOptions(TDestOptions* options) { DestOptions = options; }
    virtual void SourceSetChanged() = 0;
    virtual void DestSetChanged() = 0;

    void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }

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
