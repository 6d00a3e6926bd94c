#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "foundation/Exception.h"
#include "foundation/UObject.h"

namespace qm {

// Creates objects by unit-qualified class name ("UOracleDBHelper.TOracleDBHelper")
// and checks casts. Classes enter the table through RegisterClass, called from
// the registration functions at start-up.
class TRttiUtil {
public:
    TRttiUtil() = delete;
    using Constructor = std::function<std::unique_ptr<TObject>()>;

    // Registering the same name twice keeps the first entry.
    static void RegisterClass(const std::string& qualifiedName, Constructor create);
    template <class T>
    static void RegisterClass(const std::string& qualifiedName) {
        RegisterClass(qualifiedName, [] { return std::unique_ptr<TObject>(std::make_unique<T>()); });
    }
    static bool IsRegistered(const std::string& qualifiedName);

    // Raises (and logs at error level) "Can not find class type: <name>".
    static std::unique_ptr<TObject> CreateObject(const std::string& qualifiedName);

    // A null value passes; an object of another class raises
    // "Cast Error: <TFrom> to <TTo>, Real type: <actual class>".
    template <class TFrom, class TTo>
    static TTo* CastTo(TFrom* value) {
        if (value == nullptr) return nullptr;
        if (auto* result = dynamic_cast<TTo*>(value)) return result;
        throw Exception(CastErrorText(TFrom::StaticClassName(), TTo::StaticClassName(), value->ClassName()));
    }

    // Creates and checks; the object is freed when the cast fails.
    template <class T>
    static std::unique_ptr<T> CreateAs(const std::string& qualifiedName) {
        std::unique_ptr<TObject> obj = CreateObject(qualifiedName);
        T* typed = CastTo<TObject, T>(obj.get());
        obj.release();
        return std::unique_ptr<T>(typed);
    }

    static std::string CastErrorText(const char* from, const char* to, const char* real);
};

// Registers TClass of unit UUnit under "UUnit.TClass".
#define QM_REGISTER_CLASS(Unit, Class) ::qm::TRttiUtil::RegisterClass<Class>(#Unit "." #Class)

}  // namespace qm
