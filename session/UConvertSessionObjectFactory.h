#pragma once
#include <map>
#include <memory>
#include <string>

#include "foundation/UConvertTypeOptions.h"
#include "foundation/ULobConvertOptions.h"
#include "foundation/URttiUtil.h"
#include "foundation/USessionFileSetting.h"
#include "foundation/USessionObjectFactory.h"
#include "foundation/UStringList.h"
#include "session/UConvertSession.h"
#include "session/UDestSetContainOptions.h"
#include "session/UFileExportOptions.h"
#include "session/UItemMapDestColumnOptions.h"
#include "session/UItemMapSourceColumnOptions.h"
#include "session/USourceSetChoiceOptions.h"

namespace qm {

// Creates every part of a conversion task by its convert type: sessions,
// their executors and log sinks, the sets and item maps of the three wizard
// shapes, and the parts of each source and destination type, which the
// product registers by class name (N stands for class TN of unit UN).
//
// The product subclasses it and fills the registries in the four Register*
// hooks; make it with Create<TProduct>(), which runs them once the object
// exists (a base constructor cannot reach the overrides).
class TConvertSessionObjectFactory : public TSessionObjectFactory {
    QM_CLASS(TConvertSessionObjectFactory)
public:
    TConvertSessionObjectFactory() = default;
    ~TConvertSessionObjectFactory() override;

    template <class T, class... Args>
    static std::unique_ptr<T> Create(Args&&... args) {
        auto factory = std::make_unique<T>(std::forward<Args>(args)...);
        factory->AfterConstruction();
        return factory;
    }
    // Runs the four registration hooks, each on an empty registry.
    void AfterConstruction();

    // The file's extension (with its dot) is registered, in the same letter case.
    bool IsSessionFile(const std::string& fileName) override;
    // A TConvertSession of the file's convert type (its "ConvertType", else
    // the one registered for its extension), loaded.
    std::unique_ptr<TTaskSession> LoadSession(const std::string& fileName) override;
    // A TConvertSessionExecutor.
    std::unique_ptr<TSessionExecutor> NewExecutor(const std::string& fileName) override;
    // A TLogConvertOutputer writing into logFile (nothing when it is empty).
    std::unique_ptr<TOutputer> NewOutputer(const std::string& fileName, const std::string& logFile) override;

    // Extensions: ".ldr" = "TxtToTable", ... through RegisterSessionExtension.
    virtual void RegisterSessionExtensions() = 0;
    // FileSettings, by convert type.
    virtual void RegisterSessionFileSettings() = 0;
    // PageForms; nothing reads them.
    virtual void RegisterPageForms() = 0;
    // SourceClasses and DestClasses through RegisterSourceClass and
    // RegisterDestClass; the classes named must be known to TRttiUtil.
    virtual void RegisterPartClasses() = 0;
    // The item-map columns of N-to-N sessions.
    virtual std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(
        const std::string& sourceType) = 0;
    virtual std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(
        const std::string& destType) = 0;
    // The LOB unload options of a table source.
    virtual std::unique_ptr<TLobConvertOptions> NewLobUnloadOptions() = 0;
    // False hides the NULLIF column of the field map.
    virtual bool ShowsNullIfColumn() { return true; }

    void RegisterSessionExtension(const std::string& extension, const std::string& convertType);
    // The registered class name (no leading "T") of a type for a part kind
    // ("SourceOptions", "SourceUIPackage", ...); a later registration of the
    // same type replaces the earlier one.
    void RegisterSourceClass(const std::string& sourceType, const std::string& partKind,
                             const std::string& className);
    void RegisterDestClass(const std::string& destType, const std::string& partKind,
                           const std::string& className);
    // "Csv" and "Tsv" take what "Txt" registered. Raise when the part kind
    // has no registry or the type no class.
    std::string GetSourceTypeClass(const std::string& sourceType, const std::string& partKind) const;
    std::string GetDestTypeClass(const std::string& destType, const std::string& partKind) const;
    // Empty texts when none is registered.
    TSessionFileSetting GetSessionFileSetting(const std::string& convertType) const;
    // Letter case ignored; empty when not registered.
    std::string GetConvertTypeByExt(const std::string& extension) const;

    // "Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf".
    static bool IsFileSourceType(const std::string& sourceType);
    // "tables", "collections" or "files".
    static std::string GetItemUnit(const std::string& setType);
    // "U" + name + ".T" + name.
    static std::string GetQualifiedClassName(const std::string& name);
    static std::string GetOriginName(const std::string& type) { return type + "_Origin"; }

    // A session of the options' convert type with its file setting (an empty
    // one, so the section [Convert], when none is registered).
    std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> options);

    // Parts registered per type.
    std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& sourceType);
    std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const std::string& sourceType);
    // "FileDestOptions" is a TFileDestOptions of the destination type.
    std::unique_ptr<TDestOptions> NewDestOptions(const std::string& destType);
    std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& destType);
    // "FolderContainOptions" is a TFolderContainOptions of the type.
    std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(const std::string& destType);

    // Parts of the wizard shape (1-to-1, N-to-1, N-to-N). Any other shape
    // raises "TConvertSessionObjectFactory.<operation> Error ConvertTypeOptions: "
    // and the options' text.
    std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options);

    TStringList Extensions;  // extension with its dot = convert type
    std::map<std::string, TSessionFileSetting> FileSettings;
    std::map<std::string, std::string> PageForms;  // name = form class name
    // Part kind -> (type = registered class name).
    std::map<std::string, TStringList> SourceClasses;
    std::map<std::string, TStringList> DestClasses;

protected:
    // The class registered under that name, checked to be a T.
    template <class T>
    static std::unique_ptr<T> CreateRegistered(const std::string& className) {
        return TRttiUtil::CreateAs<T>(GetQualifiedClassName(className));
    }
};

// The application's factory, through which sessions and models make their
// parts; set by the application at start-up.
extern TConvertSessionObjectFactory* GlobalSessionObjectFactory;

}  // namespace qm
