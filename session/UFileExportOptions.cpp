/*
 * Owns the table structure that describes the output fields. SetFields copies the item lists into
 * it, ConfigureWriter of each format hands it to the writer, and the date format matcher takes its
 * parser from it.
 */
#include "session/UFileExportOptions.h"

#include "session/UFileDateFormatMatcher.h"

namespace qm {

TFileExportOptions::TFileExportOptions() : TableStruct(std::make_unique<TTableStruct>()) {}

TFileExportOptions::~TFileExportOptions() = default;

void TFileExportOptions::SetFields(const TStringList& itemNames, const TStringList& formats,
                                   const TStringList& nullIfs, const TStringList& numberItems) {
    TableStruct->SetFieldNames(itemNames);
    TableStruct->DateFormats = formats;
    TableStruct->NullIfValues = nullIfs;
    TableStruct->NumericFields = numberItems;
}

void TFileExportOptions::SetFieldNames(const TStringList& names) {
    // Formats, NULLIF texts and numeric fields are not passed here; SetFields supplies those.
    TableStruct->SetFieldNames(names);
}

std::unique_ptr<TDateFormatMatcher> TFileExportOptions::CreateDateFormatMatcher() {
    // The matcher borrows the structure, so it must not be used once these options are destroyed.
    return std::make_unique<TFileDateFormatMatcher>(TableStruct.get());
}

}  // namespace qm
