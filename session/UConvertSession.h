#pragma once
#include <memory>
#include <string>
#include <vector>

#include "foundation/UConvertTypeOptions.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/UTaskSession.h"
#include "session/UConvertItem.h"
#include "session/UConvertMiscOptions.h"
#include "session/UConvertRowsSelectOptions.h"
#include "session/UDestSetOptions.h"
#include "session/UItemMapOptions.h"
#include "session/USourceSetOptions.h"

namespace qm {

class TConvertSessionObjectFactory;

// One conversion task: its convert type, source set, destination set, item
// map, rows to take and run options, kept as six option models that all
// write into the one section of the session file, in this order. It also
// prepares its convert item for each item of a run.
// Made only by the session object factory, which gives it its sets.
class TConvertSession : public TTaskSession {
    QM_CLASS(TConvertSession)
public:
    // The factory makes the sets and the item map for the convert type and
    // makes the empty copies of IsModified.
    TConvertSession(TConvertSessionObjectFactory& factory, std::unique_ptr<TConvertTypeOptions> options);
    ~TConvertSession() override;

    // Keeps a ".bak" of an existing file, then writes the models.
    void SaveToFile(const std::string& fileName) override;
    // Every model loads its keys in turn (no source or table is read), so the convert type is
    // complete before the sets load. A file without a convert type takes the
    // one registered for its extension.
    void LoadFromFile(const std::string& fileName) override;
    // Reads what a window shows of a loaded session: the item source's names and samples, a
    // single destination's structure, and each model's own (a folder's files). Raises when the
    // source or the table cannot be read.
    void RefreshModels();
    // RefreshModels in two steps, so a window can read a source file off its own thread: the
    // item source's names and samples (when the set lists an item) ...
    void RefreshSourceModel();
    // ... then the rest, which may use the window's database connections.
    void RefreshOtherModels();
    // The item source reads a file: RefreshSourceModel uses no database connection.
    bool SourceReadsFile() const;
    bool SameAs(const TTaskSession& other) override;
    // Every model into Section ("Convert" when empty). The file keeps the
    // keys no model writes; the models write into a copy beside it that
    // replaces it once all are written, so a failed save leaves it as it was.
    void SaveModels(const std::string& fileName) override;
    // Unsaved, and without a destination or without items.
    bool IsBlank() override;
    std::unique_ptr<TTaskSession> NewEmptyCopy() override;
    // "From : " source, CR LF, "To : " destination.
    std::string Describe() override;

    // Item index (0-based) becomes current and Item points at its options.
    // Raises "Log File can not set to Source Data File." when the log file
    // is the item's source file.
    void ConfigOne(std::size_t index);
    void AfterConvertOne(std::size_t index) { ItemMapOptions->AfterConvertItem(index); }
    std::size_t GetItemCount() { return ItemMapOptions->GetItemCount(); }
    bool ShouldWriteItem() { return DestSetOptions->ItemDestOptions->ShouldWriteData(); }
    std::string GetSourceShortName() { return SourceSetOptions->ItemSourceOptions->GetSourceShortName(); }
    std::string GetDestShortName() { return DestSetOptions->ItemDestOptions->GetDestShortName(); }
    // Describe of every model at debug level.
    void LogModels();

    TConvertSessionObjectFactory& Factory;  // not owned
    // Owns the six models in saving order; the typed fields point into it.
    std::vector<std::unique_ptr<TDataConvertModel>> Models;
    TConvertTypeOptions* ConvertTypeOptions = nullptr;
    TSourceSetOptions* SourceSetOptions = nullptr;
    TDestSetOptions* DestSetOptions = nullptr;
    TItemMapOptions* ItemMapOptions = nullptr;
    TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
    TConvertMiscOptions* MiscOptions = nullptr;
    std::unique_ptr<TConvertItem> Item;

private:
    void EnsureSection();
};

}  // namespace qm
