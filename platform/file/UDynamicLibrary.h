#pragma once
// A system library opened when it is first needed rather than with the program, its functions
// bound by name. A missing library or function raises TError with the library's role named.
#include <dlfcn.h>

#include <string>

namespace qm {

template <class TError>
class TDynamicLibrary {
public:
    // file: the soname the build's headers describe; role: "HTTP", "SSH" in the messages.
    TDynamicLibrary(const char* file, const char* role) : role_(role) {
        handle_ = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw TError("Cannot load the " + role_ + " library: " + ::dlerror());
    }

    template <class TFunction>
    void Bind(TFunction& function, const char* name) const {
        function = reinterpret_cast<TFunction>(::dlsym(handle_, name));
        if (!function) throw TError("The " + role_ + " library has no " + name);
    }

private:
    void* handle_ = nullptr;  // kept open for the process's life
    std::string role_;
};

}  // namespace qm
