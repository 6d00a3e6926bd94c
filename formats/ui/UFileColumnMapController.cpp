/*
 * Fills and checks the column map of an export to a file, where the target names are free text
 * instead of fields looked up in a table. The controller writes one grid row per source column
 * through its view, then has the base class work out the row's date format and number flag. A
 * change of destination reloads the format choices and the row formats, provided an active date
 * format matcher is at hand. View, SourceOptions and DestOptions may still be null when these
 * methods run, so most of them test before use.
 */
#include "formats/ui/UFileColumnMapController.h"

#include <filesystem>

#include "formats/ui/UTableFieldMapController.h"
#include "foundation/ui/UQtText.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"
#include "session/UFileDestOptions.h"
#include "session/UFileSourceOptions.h"
#include "session/ui/UFieldMapUIPackage.h"
#include "session/ui/UPartUIPackage.h"

namespace qm {

namespace fs = std::filesystem;

// An unnamed file matches nothing, not even another unnamed one. Equal spellings settle it without
// touching the disk; two existing files are compared by the file system, which sees through links.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        if (!ec) return same;
    }
    // A file not written yet: compare the spellings made plain.
    const fs::path x = fs::weakly_canonical(a, ec);
    // An error counts as different files. Otherwise "/data/x/../a.csv" and "/data/a.csv" both
    // become "/data/a.csv" and match, even before the file is written.
    if (ec) return false;
    const fs::path y = fs::weakly_canonical(b, ec);
    return !ec && x == y;
}

void TFileColumnMapView::FormatChoicesLoaded() {
    TGridColumn* formats = Grid->column(colFormat);
    QStringList items = formats->items();
    // The test of the first entry keeps a repeated load from adding the choice twice; an empty
    // list still receives it.
    if (items.isEmpty() || items.first() != QStringLiteral("Not A Date")) {
        items.prepend(QStringLiteral("Not A Date"));
        formats->setItems(items);
    }
}

std::string TFileColumnMapView::GetTargetField(int row) { return FromQ(Grid->cellText(colTarget, row)); }

void TFileColumnMapView::SetTargetField(int row, const std::string& field) {
    Grid->setCellText(colTarget, row, ToQ(field));
}

bool TFileColumnMapView::GetRowNumberFlag(int row) {
    // The number column is optional, so its index is checked against the column count before the
    // cell is read.
    return Grid->columnCount() > colNumber && Grid->isChecked(colNumber, row);
}

void TFileColumnMapView::SetRowNumberFlag(int row, bool flag) {
    if (Grid->columnCount() > colNumber) Grid->setChecked(colNumber, row, flag);
}

void TFileColumnMapController::InitUI(TUIPackage* package) {
    View = std::make_unique<TFileColumnMapView>(*CastPartPackage<TFieldMapUIPackage>(package));
    AllowEmptyTargets();
}

bool TFileColumnMapController::Validate() { return CheckDestFile(); }

std::string TFileColumnMapController::DetectFormat(const std::string& sourceColumnName, std::size_t row) {
    std::string format = TFieldMapController::DetectFormat(sourceColumnName, row);
    // The comparison is exact: a longer format such as "yyyymmdd" passes through unchanged.
    if (format == "yyyymm" || format == "yymmdd") format.clear();
    return format;
}

void TFileColumnMapController::FillRows() {
    if (!SourceOptions || !View) return;
    TFileColumnMapView& view = FileView();
    const TStringList& columns = SourceOptions->OriginColumnNames;
    const bool named = SourceOptions->HasColumnNames();
    view.SetRowCount(static_cast<int>(columns.Count()));
    for (int r = 0; r < view.GetRowCount(); ++r) {
        const std::string& name = columns[static_cast<std::size_t>(r)];
        view.SetRowIncluded(r, true);
        view.SetRowSource(r, name);
        // Numbering starts at 1, so row 0 of a source without column names becomes "Column_1".
        // Real names go through SanitizeSqlName, which alters them just for SQL files.
        view.SetTargetField(r, named ? SanitizeSqlName(name) : "Column_" + std::to_string(r + 1));
        view.SetRowNullIf(r, "NULL");
        UpdateRowFormat(name, r);
        UpdateRowNumberFlag(name, r);
    }
}

void TFileColumnMapController::SetDestOptions(TDestOptions* options) {
    TFieldMapController::SetDestOptions(options);
    // Called from here and from InitUI because view and destination arrive separately; whichever
    // comes second finds the other in place.
    AllowEmptyTargets();
}

void TFileColumnMapController::DestSetChanged() {
    if (!DestOptions || !DestOptions->DateFormatMatcher || !DestOptions->DateFormatMatcher->IsActive()) return;
    RefreshFormatChoices();
    UpdateAllRowFormats();
}

void TFileColumnMapController::AllowEmptyTargets() {
    if (View) FileView().TargetOptional = true;
    if (DestOptions && DestOptions->DateFormatMatcher && DestOptions->DateFormatMatcher->IsActive())
        RefreshFormatChoices();
}

void TFileColumnMapController::UpdateAllRowFormats() {
    if (!View) return;
    for (int r = 0; r < FileView().GetRowCount(); ++r) UpdateRowFormat(FileView().GetTargetField(r), r);
}

bool TFileColumnMapController::CheckDestFile() {
    auto* source = dynamic_cast<TFileSourceOptions*>(SourceOptions);
    auto* dest = dynamic_cast<TFileDestOptions*>(DestOptions);
    // The casts give null when either side is not a file or is not set, and the check then passes.
    // It also passes while a file name is empty, since SameFile answers false for that.
    if (!source || !dest || !SameFile(dest->GetDestFile(), source->GetSourceFile())) return true;
    Dialogs().ShowWarning("Destination file can not same as source file.");
    return false;
}

std::string TFileColumnMapController::SanitizeSqlName(const std::string& name) const {
    const auto* dest = dynamic_cast<const TFileDestOptions*>(DestOptions);
    if (!dest || dest->DestType != "Sql") return name;
    return TTableFieldMapController::SanitizeName(name);
}

}  // namespace qm
