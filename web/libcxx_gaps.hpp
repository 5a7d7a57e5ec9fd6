#pragma once
// Emscripten 3.1.6's libc++ lacks std::bit_cast; its compiler has the builtin that the standard's is made of.
#include <version>
#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
