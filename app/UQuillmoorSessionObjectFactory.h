#pragma once
#include <memory>
#include <string>

#include "session/UConvertSessionObjectFactory.h"

namespace qm {

// The product's vocabulary: which session file extensions exist and which
// convert type each means, how each convert type's sessions are saved and
// listed, and which class implements each part of each source and
// destination type. Make it with TConvertSessionObjectFactory::Create.
class TQuillmoorSessionObjectFactory : public TConvertSessionObjectFactory {
    QM_CLASS(TQuillmoorSessionObjectFactory)
public:
    // ".ldr" "TxtToTable", ".ldm" "TxtSetToTable", ".xlf" "ExcelToTable",
    // ".uld" "TableToSelectFile", ".ulq" "QueryToSelectFile",
    // ".uls" "TableSetToSelectFile", ".ula" "TableSetToSelectFileSet".
    void RegisterSessionExtensions() override;
    // Load sessions of one file save as ".ldr", of a folder as ".ldm"
    // (Excel-to-table too, although ".xlf" files open); each unload kind has
    // its own extension.
    void RegisterSessionFileSettings() override;
    void RegisterPageForms() override {}
    // The part classes of every source and destination type, and the classes
    // built so far made known by name.
    void RegisterPartClasses() override;
    // "TableSet" only; other types raise
    // "TQuillmoorSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: " + type.
    std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(
        const std::string& sourceType) override;
    // Any type but "TableSet", which raises
    // "TQuillmoorSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: " + type.
    std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(
        const std::string& destType) override;
    std::unique_ptr<TLobConvertOptions> NewLobUnloadOptions() override;
};

}  // namespace qm
