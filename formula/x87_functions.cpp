// The x87's transcendental instructions in the software extended type, for processors without
// them. Each is computed in IEEE binary128 from the x87's own operands and constants and rounded
// once to 64 bits, as the processor rounds its internal result once: they agree with it but for
// results within about 2^-45 of a tie between two extended values.
#include "formula/fpenv.hpp"

#ifdef VESKORAD_SOFT_FLAGS

#include <bit>

namespace {

using u128 = unsigned __int128;

#ifdef __EMSCRIPTEN__
using TQuad = long double;
TQuad QuadSin(TQuad x) noexcept { return sinl(x); }
TQuad QuadCos(TQuad x) noexcept { return cosl(x); }
TQuad QuadAtan(TQuad x) noexcept { return atanl(x); }
TQuad QuadLog2(TQuad x) noexcept { return log2l(x); }
TQuad QuadExpm1(TQuad x) noexcept { return expm1l(x); }
#else
using TQuad = __float128;
}  // namespace
// From libquadmath; declared here as formula/sincos.cpp declares its own.
extern "C" __float128 sinq(__float128) noexcept;
extern "C" __float128 cosq(__float128) noexcept;
extern "C" __float128 atanq(__float128) noexcept;
extern "C" __float128 log2q(__float128) noexcept;
extern "C" __float128 expm1q(__float128) noexcept;
namespace {
TQuad QuadSin(TQuad x) noexcept { return sinq(x); }
TQuad QuadCos(TQuad x) noexcept { return cosq(x); }
TQuad QuadAtan(TQuad x) noexcept { return atanq(x); }
TQuad QuadLog2(TQuad x) noexcept { return log2q(x); }
TQuad QuadExpm1(TQuad x) noexcept { return expm1q(x); }
#endif
static_assert(sizeof(TQuad) == sizeof(u128));

// ln 2 in binary128, rounded to nearest.
constexpr TQuad QuadLn2 = std::bit_cast<TQuad>((u128{0x3FFE62E42FEFA39EULL} << 64) | 0xF35793C7673007E6ULL);

TQuad ToQuad(Extended x) noexcept { return std::bit_cast<TQuad>(x.ToBinary128()); }
Extended FromQuad(TQuad q) noexcept { return Extended::FromBinary128(std::bit_cast<u128>(q)); }

bool IsNaN(Extended x) noexcept { return SoftCompareQuiet(x, x) == TSoftOrder::Unordered; }

// fldln2 and fldl2e, rounded to nearest.
constexpr Extended Ln2 = Extended::FromBits(0x3FFE, 0xB17217F7D1CF79ACULL);
constexpr Extended Log2E = Extended::FromBits(0x3FFF, 0xB8AA3B295C17F0BCULL);

// The x87 reduces the operands of fsin and fcos by pi/2 with a 66-bit pi (Intel's Software
// Developer's Manual, volume 1, 8.3.10, "Transcendental Instruction Accuracy"): pi rounded to 66
// bits is this integer times 2^-64, so pi/2 is it times 2^-65. The remainder is exact in 2^-65
// units, and the quarter turns taken off choose the function of it.
constexpr u128 Pi66 = (u128{0x3} << 64) | 0x243F6A8885A308D3ULL;

// The quarter turns of |x| (their count modulo 4) and what is left of |x|, within a half of pi/2.
// |x| < 2^63.
struct TReduced {
    unsigned Quarter;
    TQuad Rest;
};

TReduced Reduce(Extended x) noexcept {
    const unsigned biased = x.BiasedExponent();
    const TQuad magnitude = ToQuad(SoftAbs(x));
    // Below 1/4 no quarter turn is taken off; the rest is exact in binary128 either way.
    if (biased < 16383 - 2) return {0, magnitude};
    const u128 units = static_cast<u128>(x.Significand) << (biased - 16383 + 2);  // |x| * 2^65
    u128 quarters = units / Pi66;
    u128 rest = units % Pi66;
    bool negative = false;
    if (rest > Pi66 / 2) {
        ++quarters;
        rest = Pi66 - rest;
        negative = true;
    }
    const TQuad r = static_cast<TQuad>(static_cast<std::uint64_t>(rest >> 64)) * 0x1p-1 +
                    static_cast<TQuad>(static_cast<std::uint64_t>(rest)) * 0x1p-65;
    return {static_cast<unsigned>(quarters & 3), negative ? -r : r};
}

// sin x (cosine false) or cos x as fsin and fcos give it; 0 beyond 2^63, as the callers ask.
Extended Trig(Extended x, bool cosine) noexcept {
    if (IsNaN(x)) return x + x;
    if (!(SoftCompareQuiet(SoftAbs(x), Extended::FromBits(0x403E, 0x8000000000000000ULL)) == TSoftOrder::Less))
        return 0;
    const TReduced r = Reduce(x);
    const unsigned quarter = (r.Quarter + (cosine ? 1 : 0)) & 3;
    // sin(r + q pi/2) for the sine; the cosine is the sine a quarter turn on, and even.
    TQuad v = (quarter & 1) ? QuadCos(r.Rest) : QuadSin(r.Rest);
    if (quarter & 2) v = -v;
    if (!cosine && x.Negative()) v = -v;
    return FromQuad(v);
}

}  // namespace

Extended FpSin(Extended x) noexcept { return Trig(x, false); }
Extended FpCos(Extended x) noexcept { return Trig(x, true); }

// fld1 and fpatan: the angle of (1, x).
Extended FpArcTan(Extended x) noexcept {
    if (IsNaN(x)) return x + x;
    return FromQuad(QuadAtan(ToQuad(x)));
}

// fldln2 and fyl2x: the 64-bit ln 2 times log2 x, rounded once.
Extended FpLn(Extended x) noexcept {
    if (IsNaN(x)) return x + x;
    if (x.Negative() && !(x == 0)) {
        SoftFpRaise(SoftInvalidBit);
        return Extended::FromBits(0xFFFF, 0xC000000000000000ULL);
    }
    if (x == 0) {
        // log2 0 is -infinity with division by zero, as fyl2x raises it.
        SoftFpRaise(SoftZeroDivideBit);
        return -Extended::FromBits(0x7FFF, 0x8000000000000000ULL);
    }
    return FromQuad(QuadLog2(ToQuad(x)) * ToQuad(Ln2));
}

// fldl2e and fmulp, frndint, f2xm1 and the addition of 1, fscale: each step rounded to 64 bits.
Extended FpExp(Extended x) noexcept {
    const Extended t = x * Log2E;
    if (IsNaN(t)) return t;
    const Extended n = SoftRoundToIntegral(t);
    const Extended f = t - n;
    // f2xm1 of |f| <= 1/2: 2^f - 1, rounded once.
    const Extended p = FromQuad(QuadExpm1(ToQuad(f) * QuadLn2)) + 1;
    return SoftScale(p, n);
}

#endif
