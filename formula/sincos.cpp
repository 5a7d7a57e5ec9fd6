#include "formula/sincos.hpp"

#ifdef __SIZEOF_FLOAT128__
// From libquadmath; declared here so that compilers without its header build this file too.
extern "C" __float128 sinq(__float128) noexcept;
extern "C" __float128 cosq(__float128) noexcept;
#endif

#ifdef VESKORAD_SOFT_FLAGS
#include <bit>
namespace {
// The 113-bit value, rounded once to the software type's 64 bits.
#ifdef __SIZEOF_FLOAT128__
unsigned __int128 QuadSin(double x) noexcept { return std::bit_cast<unsigned __int128>(sinq(x)); }
unsigned __int128 QuadCos(double x) noexcept { return std::bit_cast<unsigned __int128>(cosq(x)); }
#else
unsigned __int128 QuadSin(double x) noexcept { return std::bit_cast<unsigned __int128>(sinl(x)); }
unsigned __int128 QuadCos(double x) noexcept { return std::bit_cast<unsigned __int128>(cosl(x)); }
#endif
}  // namespace
Extended SinExtendedQuad(double x) noexcept { return Extended::FromBinary128(QuadSin(x)); }
Extended CosExtendedQuad(double x) noexcept { return Extended::FromBinary128(QuadCos(x)); }
#elif defined(__SIZEOF_FLOAT128__)
// The conversion of the 113-bit value rounds to nearest, ties to even, as every conversion here.
Extended SinExtendedQuad(double x) noexcept { return static_cast<Extended>(sinq(x)); }
Extended CosExtendedQuad(double x) noexcept { return static_cast<Extended>(cosq(x)); }
#else
Extended SinExtendedQuad(double x) noexcept { return sinl(x); }
Extended CosExtendedQuad(double x) noexcept { return cosl(x); }
#endif
