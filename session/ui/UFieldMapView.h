#pragma once
#include <string>

#include "foundation/UStringList.h"
#include "session/ui/UDataConvertView.h"

class QAbstractButton;
class QCheckBox;

namespace qm {

class TColumnGrid;
class TFieldMapUIPackage;

// The grid of a column map: one row per source column with Include (0), the
// source column (1), the destination field (2, read and written through
// GetTargetField and SetTargetField, which each page decides), the format
// (3), the NULLIF text (4) and, on some pages, the numeric flag (5).
class TFieldMapView : public TDataConvertView {
    QM_CLASS(TFieldMapView)
public:
    enum { colInclude, colSource, colTarget, colFormat, colNullIf, colNumber };

    explicit TFieldMapView(TFieldMapUIPackage& package);

    // The check box off: true. Else at least one included row, each with a
    // target (unless TargetOptional), no two the same; the first problem is
    // shown and its row selected.
    bool Validate() override;
    // Called after the format choices were replaced.
    virtual void FormatChoicesLoaded() {}
    virtual std::string GetTargetField(int row) = 0;
    virtual void SetTargetField(int row, const std::string& field) = 0;
    virtual bool GetRowNumberFlag(int) { return false; }
    virtual void SetRowNumberFlag(int, bool) {}

    // No choices hide the format column.
    void SetFormatChoices(const TStringList& choices);
    void ClearRowTarget(int row);
    // The target, and "NULL" as the NULLIF text.
    void SetRowTarget(int row, const std::string& field);
    bool IsRowIncluded(int row) const;
    void SetRowIncluded(int row, bool included);
    std::string GetRowSource(int row) const;
    void SetRowSource(int row, const std::string& source);
    std::string GetRowFormat(int row) const;
    void SetRowFormat(int row, const std::string& format);
    std::string GetRowNullIf(int row) const;
    void SetRowNullIf(int row, const std::string& nullIf);
    int GetRowCount() const;
    void SetRowCount(int count);
    int GetSelectedRow() const;
    // True when the page has no check box.
    bool IsMapColumnsChecked() const;
    void SetMapColumnsChecked(bool checked);
    void SetAllIncluded(bool included);
    // The 0-based numbers of the included rows, as texts.
    TStringList GetIncludedRows() const;
    // Columns 1 and 2 take the hidden column's width.
    void HideFormatColumn();
    void HideNullIfColumn();

    bool TargetOptional = false;
    QCheckBox* MapColumnsCheckBox = nullptr;  // null when the page has none
    TColumnGrid* Grid;
    QAbstractButton* SelectAllButton;
    QAbstractButton* SelectNoneButton;

private:
    void SelectAllClick(QObject* sender);
    void SelectNoneClick(QObject* sender);
    void MapColumnsClick();
    // The grid, its caption and its two buttons.
    void ShowMap(bool on);
    bool Refuse(const std::string& message, int row);
};

}  // namespace qm
