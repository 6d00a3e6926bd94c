#pragma once
#include <memory>
#include <string>

#include "foundation/UMruList.h"
#include "foundation/UObject.h"
#include "foundation/USessionFileSetting.h"

namespace qm {

// A session: its file, the kind of session file it is, and the recent-file
// list it adds itself to. Concrete sessions declare their option models and
// write them all into Section.
class TTaskSession : public TObject {
    QM_CLASS(TTaskSession)
public:
    TTaskSession();
    ~TTaskSession() override;

    // Keeps the file name, copies an existing file to the name with ".bak"
    // appended (a failed copy is ignored) and adds it to the recent list.
    // Descendants call it first, then write their models into the file, which
    // keeps its previous content (keys no model writes stay).
    virtual void SaveToFile(const std::string& fileName);
    // Keeps the file name and adds it to the recent list. Descendants call it
    // first, then read their models.
    virtual void LoadFromFile(const std::string& fileName);
    virtual bool SameAs(const TTaskSession& other) = 0;
    // Writes every model into Section of the file.
    virtual void SaveModels(const std::string& fileName) = 0;
    // An unsaved session that holds nothing worth saving.
    virtual bool IsBlank() = 0;
    // A new empty session of the same convert type.
    virtual std::unique_ptr<TTaskSession> NewEmptyCopy() = 0;
    virtual std::string Describe() = 0;

    // The list key "Software\Brennick\Quillmoor\" + ListName, and the filter,
    // extension and section of the setting.
    void ApplyFileSetting(TSessionFileSetting setting);
    // Never saved, or the file holds other values than the session.
    bool IsModified();
    // FileName, else Describe.
    std::string GetDisplayName();

    std::unique_ptr<TMruList> MruList;
    std::string Filter;      // e.g. "Load File(*.ldr)|*.ldr"
    std::string DefaultExt;  // without the dot
    std::string Section;     // the one section all models write into
    std::string FileName;    // empty until saved or loaded
};

}  // namespace qm
