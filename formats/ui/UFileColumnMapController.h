#pragma once
#include <string>

#include "session/ui/UFieldMapController.h"
#include "session/ui/UFieldMapView.h"

namespace qm {

class TFieldMapUIPackage;

// The column map of the file pages: the destination column is free text.
class TFileColumnMapView : public TFieldMapView {
    QM_CLASS(TFileColumnMapView)
public:
    using TFieldMapView::TFieldMapView;

    // "Not A Date" leads the format choices.
    void FormatChoicesLoaded() override;
    std::string GetTargetField(int row) override;
    void SetTargetField(int row, const std::string& field) override;
    // False, and nothing kept, on a grid without the "IsNumeric" column.
    bool GetRowNumberFlag(int row) override;
    void SetRowNumberFlag(int row, bool flag) override;
};

class TFileColumnMapController : public TFieldMapController {
    QM_CLASS(TFileColumnMapController)
public:
    void InitUI(TUIPackage* package) override;
    // "Destination file can not same as source file." when the export would
    // write over the file it reads.
    bool Validate() override;
    // As the base, but "yyyymm" and "yymmdd" give no format: they are numbers more often than dates.
    std::string DetectFormat(const std::string& sourceColumnName, std::size_t row) override;
    // One included row per source column, named after it ("Column_<n>" without names).
    void FillRows() override;
    void FillTargetChoices() override {}
    void SetDestOptions(TDestOptions* options) override;
    void SourceSetChanged() override { FillRows(); }
    void DestSetChanged() override;

    // Rows may leave the destination column empty; two alike are still refused.
    void AllowEmptyTargets();
    void UpdateAllRowFormats();
    bool CheckDestFile();
    // For a SQL file ".", ":", "\" and "/" become "_"; other files keep the name.
    std::string SanitizeSqlName(const std::string& name) const;
    TFileColumnMapView& FileView() const { return static_cast<TFileColumnMapView&>(*View); }
};

// True when both names lead to one file (also through links or "..").
bool SameFile(const std::string& a, const std::string& b);

}  // namespace qm
