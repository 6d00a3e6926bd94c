/*
 * Adds the field-mapping columns to a grid in display order and then switches on column fitting.
 */
#include "session/ui/UFileMapColumns.h"

#include "platform/ui/UColumnGrid.h"

namespace qm {

void AddFileMapColumns(TColumnGrid* grid, bool withIsNumeric) {
    grid->addColumn(TGridColumnKind::Check, "clmInclude", "Include", 50);
    grid->addColumn(TGridColumnKind::Text, "clmSourceColumn", "Source Column", 150);
    grid->addColumn(TGridColumnKind::Text, "clmDestColumn", "Destination Column", 150);
    grid->addColumn(TGridColumnKind::Combo, "clmDataFormat", "Date Format", 130);
    grid->addColumn(TGridColumnKind::Text, "clmNullIf", "NullIf", 70);
    // It comes last, so the five columns before it keep the same order whether or not a page has
    // this one.
    if (withIsNumeric) grid->addColumn(TGridColumnKind::Check, "clmIsNumeric", "IsNumeric", 60);
    grid->setFitColumns(true);
}

}  // namespace qm
