#include "formula/sincos.hpp"

#ifdef __SIZEOF_FLOAT128__
// From libquadmath; declared here so that compilers without its header build this file too.
extern "C" __float128 sinq(__float128) noexcept;
extern "C" __float128 cosq(__float128) noexcept;

// The conversion of the 113-bit value rounds to nearest, ties to even, as every conversion here.
Extended SinExtendedQuad(double x) noexcept { return static_cast<Extended>(sinq(x)); }
Extended CosExtendedQuad(double x) noexcept { return static_cast<Extended>(cosq(x)); }
#else
Extended SinExtendedQuad(double x) noexcept { return sinl(x); }
Extended CosExtendedQuad(double x) noexcept { return cosl(x); }
#endif
