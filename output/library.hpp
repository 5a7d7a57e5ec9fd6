#pragma once
// The encoders that only some formats need, opened with dlopen on first use: a picture that
// does not need them never maps them. Each is opened once for the process; a failure is not
// remembered, so that a library installed meanwhile is found on the next try.

#include <string>

// Declares a member pointer of each function's own type, named like the function.
#define VESKORAD_MEMBER(name) decltype(&::name) name = nullptr;
// Looks each function up in `handle` into the member of `library`; false when one is missing.
#define VESKORAD_LOOKUP(name) && LookUp(handle, #name, library.name)

// Opens the library by its soname (lazy binding: only the functions used are bound), or gives
// the reason in one line.
void* OpenLibrary(const char* soname, std::string& reason);
// The function's address into `function`; false when the library lacks it.
bool LookUpSymbol(void* handle, const char* name, void*& function);

template <typename F>
bool LookUp(void* handle, const char* name, F& function) {
    void* address = nullptr;
    if (!LookUpSymbol(handle, name, address)) return false;
    function = reinterpret_cast<F>(address);
    return true;
}
