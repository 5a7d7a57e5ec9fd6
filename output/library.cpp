/*
 * Loads shared libraries and finds their functions as untyped addresses, which LookUp casts.
 */
#include "output/library.hpp"

#include <dlfcn.h>

void* OpenLibrary(const char* soname, std::string& reason) {
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        // A second dlerror call would return null, so one result serves both test and text.
        const char* why = ::dlerror();
        reason = std::string("cannot load ") + soname + (why ? std::string(": ") + why : std::string());
    }
    return handle;
}

bool LookUpSymbol(void* handle, const char* name, void*& function) {
    function = ::dlsym(handle, name);
    return function != nullptr;
}
