#pragma once
// Sine and cosine as double-double values, for arguments below 2^16 in magnitude: far faster
// than the x87 fsin and fcos and more accurate (the error stays below 2^-65 of the result;
// 2^-65.9 is the largest seen against a 113-bit sine over millions of arguments).
// The argument is reduced exactly by a 142-bit pi/128 to |r| <= pi/256; the sine and cosine of
// the sector come from a table of double-double pairs; the terms of the size of r and r^2 are
// formed without error, the short polynomials for the rest in double. With Fma the same sums are
// formed with fused multiply-adds, so the last bits of the low part depend on it.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "formula/fpenv.hpp"

namespace sincos_detail {

struct TDoubleDouble {
    double Hi, Lo;
};

// sin(j pi/128) for j = 0..64, as the nearest double and the double nearest the rest.
inline constexpr TDoubleDouble QuarterSines[65] = {
    {0.0, 0.0},
    {0x1.92155f7a3667ep-6, -0x1.b1d63091a0130p-64},
    {0x1.91f65f10dd814p-5, -0x1.912bd0d569a90p-61},
    {0x1.2d52092ce19f6p-4, -0x1.9a088a8bf6b2cp-59},
    {0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60},
    {0x1.f564e56a9730ep-4, 0x1.a2704729ae56dp-59},
    {0x1.2c8106e8e613ap-3, 0x1.13000a89a11e0p-58},
    {0x1.5e214448b3fc6p-3, 0x1.531ff779ddac6p-57},
    {0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57},
    {0x1.c0b826a7e4f63p-3, -0x1.af1439e521935p-62},
    {0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57},
    {0x1.111d262b1f677p-2, 0x1.824c20ab7aa9ap-56},
    {0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56},
    {0x1.4135c94176601p-2, 0x1.0c97c4afa2518p-56},
    {0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf620p-62},
    {0x1.7088530fa459fp-2, -0x1.44b19e0864c5dp-56},
    {0x1.87de2a6aea963p-2, -0x1.72cedd3d5a610p-57},
    {0x1.9ef7943a8ed8ap-2, 0x1.6da81290bdbabp-57},
    {0x1.b5d1009e15cc0p-2, 0x1.5b362cb974183p-57},
    {0x1.cc66e9931c45ep-2, 0x1.6850e59c37f8fp-58},
    {0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58},
    {0x1.f8ba4dbf89abap-2, -0x1.2ec1fc1b776b8p-60},
    {0x1.073879922ffeep-1, -0x1.a5a014347406cp-55},
    {0x1.11eb3541b4b23p-1, -0x1.ef23b69abe4f1p-55},
    {0x1.1c73b39ae68c8p-1, 0x1.b25dd267f6600p-55},
    {0x1.26d054cdd12dfp-1, -0x1.5da743ef3770cp-55},
    {0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57},
    {0x1.3affa292050b9p-1, 0x1.e3e25e3954964p-56},
    {0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57},
    {0x1.4e6cabbe3e5e9p-1, 0x1.3c293edceb327p-57},
    {0x1.57d69348ceca0p-1, -0x1.75720992bfbb2p-55},
    {0x1.610b7551d2cdfp-1, -0x1.251b352ff2a37p-56},
    {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55},
    {0x1.72d0837efff96p-1, 0x1.0d4ef0f1d915cp-55},
    {0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56},
    {0x1.83b0e0bff976ep-1, -0x1.6f420f8ea3475p-56},
    {0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55},
    {0x1.93a22499263fbp-1, 0x1.3d419a920df0bp-55},
    {0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55},
    {0x1.a29a7a0462782p-1, -0x1.128bb015df175p-56},
    {0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60},
    {0x1.b090a58150200p-1, -0x1.926da300ffccep-55},
    {0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55},
    {0x1.bd7c0ac6f952ap-1, -0x1.825a732ac700ap-55},
    {0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56},
    {0x1.c954b213411f5p-1, -0x1.2fb761e946603p-58},
    {0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58},
    {0x1.d4134d14dc93ap-1, -0x1.4ef5295d25af2p-55},
    {0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56},
    {0x1.ddb13b6ccc23cp-1, 0x1.83c37c6107db3p-55},
    {0x1.e212104f686e5p-1, -0x1.014c76c126527p-55},
    {0x1.e6288ec48e112p-1, -0x1.16b56f2847754p-57},
    {0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55},
    {0x1.ed740e7684963p-1, 0x1.e82c791f59cc2p-56},
    {0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56},
    {0x1.f38f3ac64e589p-1, -0x1.d7bafb51f72e6p-56},
    {0x1.f6297cff75cb0p-1, 0x1.562172a361fd3p-56},
    {0x1.f8764fa714ba9p-1, 0x1.ab256778ffcb6p-56},
    {0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55},
    {0x1.fc26470e19fd3p-1, 0x1.1ec8668ecaceep-55},
    {0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55},
    {0x1.fe9cdad01883ap-1, 0x1.521ecd0c67e35p-57},
    {0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57},
    {0x1.ffd886084cd0dp-1, -0x1.1354d4556e4cbp-55},
    {0x1.0000000000000p+0, 0.0},
};

struct TSector {
    double SinHi, SinLo, CosHi, CosLo;
};

// sin and cos of j pi/128 for j = 0..255, made from the quarter by exact swaps and sign changes.
constexpr std::array<TSector, 256> MakeSectors() {
    std::array<TSector, 256> sectors{};
    for (int j = 0; j < 256; ++j) {
        const int m = j % 64;
        const TDoubleDouble a = QuarterSines[m], b = QuarterSines[64 - m];
        switch (j / 64) {
        case 0: sectors[j] = {a.Hi, a.Lo, b.Hi, b.Lo}; break;
        case 1: sectors[j] = {b.Hi, b.Lo, -a.Hi, -a.Lo}; break;
        case 2: sectors[j] = {-a.Hi, -a.Lo, -b.Hi, -b.Lo}; break;
        default: sectors[j] = {-b.Hi, -b.Lo, a.Hi, a.Lo}; break;
        }
    }
    return sectors;
}

inline constexpr std::array<TSector, 256> Sectors = MakeSectors();

inline constexpr double InvStep = 0x1.45f306dc9c883p+5;  // 128/pi
// pi/128 = Step1 + Step2 + Step3 to 142 bits. Step1 has 31 bits, so k Step1 is exact for every
// k of 22 bits, and x - k Step1 is exact as well.
inline constexpr double Step1 = 0x1.921fb54400000p-6;
inline constexpr double Step2 = 0x1.0b4611a626331p-40;
inline constexpr double Step3 = 0x1.1701b839a2520p-94;
inline constexpr double RoundMagic = 0x1.8p52;

// s + e = a + b exactly.
[[gnu::always_inline]] inline void TwoSum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// s + e = a + b exactly, when a is 0 or its exponent is at least that of b.
[[gnu::always_inline]] inline void FastTwoSum(double a, double b, double& s, double& e) {
    s = a + b;
    e = b - (s - a);
}

// p + e = a b exactly (barring underflow), with the fused multiply-add or by splitting.
template <bool Fma>
[[gnu::always_inline]] inline void TwoProd(double a, double b, double& p, double& e) {
    p = a * b;
#if defined(__x86_64__) && defined(__GNUC__)
    // The sums that p enters are exact only with the rounded p: no fusing it into them.
    asm("" : "+x"(p));
#endif
    if constexpr (Fma) {
        e = std::fma(a, b, -p);
    } else {
        constexpr double splitter = 134217729.0;  // 2^27 + 1
        const double ca = splitter * a, cb = splitter * b;
        const double ah = ca - (ca - a), al = a - ah;
        const double bh = cb - (cb - b), bl = b - bh;
        e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    }
}

// a b + c, fused where the processor can.
template <bool Fma>
[[gnu::always_inline]] inline double MulAdd(double a, double b, double c) {
    if constexpr (Fma)
        return std::fma(a, b, c);
    else
        return a * b + c;
}

// x = k pi/128 + r with r = RHi + RLo. sin r = r + SinTail and cos r = 1 - RHi^2/2 + CosTail;
// the terms that these leave out lie below 2^-70 of the result.
struct TReduced {
    const TSector* Sector;
    double RHi, RLo, SinTail, CosTail;
};

template <bool Fma>
[[gnu::always_inline]] inline TReduced Reduce(double x) {
    const double shifted = x * InvStep + RoundMagic;
    const double k = shifted - RoundMagic;
    const auto sector = static_cast<unsigned>(std::bit_cast<std::uint64_t>(shifted)) & 255u;
    // The error of k Step2 enters RLo, which so stays within an ulp of RHi.
    double p2, e2, rHi, e1;
    TwoProd<Fma>(k, Step2, p2, e2);
    TwoSum(x - k * Step1, -p2, rHi, e1);
    const double rLo = (e1 - e2) - k * Step3;
    // Estrin's scheme keeps the polynomials short in latency.
    const double z = rHi * rHi, z2 = z * z;
    const double sinPoly =
        MulAdd<Fma>(z2, MulAdd<Fma>(z, 1.0 / 362880, -1.0 / 5040), MulAdd<Fma>(z, 1.0 / 120, -1.0 / 6));
    const double cosPoly = MulAdd<Fma>(z2, 1.0 / 40320, MulAdd<Fma>(z, -1.0 / 720, 1.0 / 24));
    return {&Sectors[sector], rHi, rLo, (rHi * z) * sinPoly, MulAdd<Fma>(z2, cosPoly, -(rHi * rLo))};
}

// lead + slope r - level r^2/2 + tail, with the terms of the size of r and r^2 formed exactly.
template <bool Fma>
[[gnu::always_inline]] inline TDoubleDouble Combine(double lead, double slope, double level, double tail,
                                                    const TReduced& d) {
    double y1, y2, z1, z2, w1, w2, a1, a2, b1, b2, hi, lo;
    TwoProd<Fma>(slope, d.RHi, y1, y2);
    TwoProd<Fma>(d.RHi, d.RHi, z1, z2);
    TwoProd<Fma>(level, -0.5 * z1, w1, w2);
    // The lead of a sector other than 0 (for the cosine, other than pi/2) is at least sin(pi/128),
    // twice the largest |slope r|; in those two sectors lead and level are 0.
    FastTwoSum(lead, y1, a1, a2);
    FastTwoSum(a1, w1, b1, b2);
    // The tail, which waits for the polynomials, comes in last.
    FastTwoSum(b1, (((y2 + MulAdd<Fma>(-0.5 * level, z2, w2)) + a2) + b2) + tail, hi, lo);
    return {hi, lo};
}

}  // namespace sincos_detail

inline constexpr double DoubleDoubleTrigLimit = 65536;  // 2^16: x 128/pi then fits in 22 bits

// sin x for |x| < 2^16.
template <bool Fma>
[[gnu::always_inline]] inline sincos_detail::TDoubleDouble SinDoubleDouble(double x) {
    using namespace sincos_detail;
    const TReduced d = Reduce<Fma>(x);
    const TSector& t = *d.Sector;
    const double tail = MulAdd<Fma>(
        t.CosHi, d.SinTail, MulAdd<Fma>(t.SinHi, d.CosTail, MulAdd<Fma>(t.CosHi, d.RLo, MulAdd<Fma>(t.CosLo, d.RHi, t.SinLo))));
    return Combine<Fma>(t.SinHi, t.CosHi, t.SinHi, tail, d);
}

// cos x for |x| < 2^16.
template <bool Fma>
[[gnu::always_inline]] inline sincos_detail::TDoubleDouble CosDoubleDouble(double x) {
    using namespace sincos_detail;
    const TReduced d = Reduce<Fma>(x);
    const TSector& t = *d.Sector;
    const double tail = MulAdd<Fma>(
        -t.SinHi, d.SinTail, MulAdd<Fma>(t.CosHi, d.CosTail, MulAdd<Fma>(-t.SinHi, d.RLo, MulAdd<Fma>(-t.SinLo, d.RHi, t.CosLo))));
    return Combine<Fma>(t.CosHi, -t.SinHi, t.CosHi, tail, d);
}

// Below this magnitude the correctly rounded extended sine of x is x, and the cosine 1:
// x^2/6 and x^2/2 lie below half an extended ulp.
inline constexpr double TinyTrigArgument = 0x1p-33;

// sin x and cos x with a 113-bit libquadmath value rounded to extended: the reference for the
// rare arguments whose double-double value lies too near a rounding boundary to decide.
Extended SinExtendedQuad(double x) noexcept;
Extended CosExtendedQuad(double x) noexcept;

namespace sincos_detail {

// The double-double error bound taken: 2^-64 of the value, twice the analysed bound.
[[gnu::always_inline]] inline double ErrorBound(double hi) { return std::fabs(hi) * 0x1p-64; }

// Whether hi is the double that the correctly rounded extended value of the true result rounds
// to, for a double-double hi + lo (hi the nearest double) within ErrorBound of it. The double
// rounding turns away from hi only within half an extended ulp of a midpoint between hi and a
// neighbour: for u half a double ulp of hi, near |lo| = u, or below a power of two, where the
// ulp halves, near u/2. Within 4 extended half-ulps of those, more than the error bound, the
// magnitude |lo| has the exponent and top eight significand bits of u (1 - 2^-9) or of
// u/2 (1 - 2^-9), or those of u itself. Tiny, subnormal and non-finite hi take the careful path.
[[gnu::always_inline]] inline bool SurelyRoundsTo(double hi, double lo) {
    const std::uint64_t hiBits = std::bit_cast<std::uint64_t>(hi) << 1, loBits = std::bit_cast<std::uint64_t>(lo) << 1;
    const std::uint64_t exponent = hiBits >> 53;
    // 0 for the zone below a power of two, 256 for the zone of hi's own binade, 257 for u itself.
    const std::uint64_t zone = (loBits >> 45) - (((exponent - 54) << 8) - 1);
    const bool nearMidpoint = (zone & ~std::uint64_t{257}) == 0;
    const bool ordinary = exponent - 64 < 0x7FF - 64;
    return ordinary & !nearMidpoint;
}

// The extended values that the ends of hi + lo -+ ErrorBound round to; the correctly rounded
// extended value of the true result lies between them.
[[gnu::always_inline]] inline void ExtendedBracket(TDoubleDouble v, Extended& low, Extended& high) {
    const double e = ErrorBound(v.Hi);
    low = Extended(v.Hi) + (v.Lo - e);
    high = Extended(v.Hi) + (v.Lo + e);
}

// The double that the correctly rounded extended value rounds to, where SurelyRoundsTo could
// not tell: from the bracket when both of its ends give the same double, else from the 113-bit value.
[[gnu::noinline, gnu::cold]] inline double RoundCarefully(TDoubleDouble v, double x, bool cosine) {
    Extended low, high;
    ExtendedBracket(v, low, high);
    const double a = RoundToDouble(low), b = RoundToDouble(high);
    if (a == b) return a;
    return RoundToDouble(cosine ? CosExtendedQuad(x) : SinExtendedQuad(x));
}

}  // namespace sincos_detail

// sin x and cos x for |x| < 2^16: the double that the correctly rounded extended value rounds to.
template <bool Fma>
[[gnu::always_inline]] inline double SinExact(double x) {
    if (std::fabs(x) < TinyTrigArgument) return x;
    const sincos_detail::TDoubleDouble v = SinDoubleDouble<Fma>(x);
    if (sincos_detail::SurelyRoundsTo(v.Hi, v.Lo)) [[likely]]
        return v.Hi;
    return sincos_detail::RoundCarefully(v, x, false);
}

template <bool Fma>
[[gnu::always_inline]] inline double CosExact(double x) {
    const sincos_detail::TDoubleDouble v = CosDoubleDouble<Fma>(x);
    if (sincos_detail::SurelyRoundsTo(v.Hi, v.Lo)) [[likely]]
        return v.Hi;
    return sincos_detail::RoundCarefully(v, x, true);
}

// The tangent from the correctly rounded extended sine and cosine of x, |x| < 2^16; false when
// the cosine is within the threshold of 0. Where the error bound leaves two candidates for an
// extended value, every pair must give the same answer, else the 113-bit values decide.
template <bool Fma>
[[gnu::always_inline]] inline bool TanExact(double x, Extended threshold, double& result) {
    if (std::fabs(x) < TinyTrigArgument) {
        result = x;
        return true;
    }
    Extended s[2], c[2];
    sincos_detail::ExtendedBracket(SinDoubleDouble<Fma>(x), s[0], s[1]);
    sincos_detail::ExtendedBracket(CosDoubleDouble<Fma>(x), c[0], c[1]);
    const auto undefined = [threshold](Extended cosine) { return (cosine < 0 ? -cosine : cosine) <= threshold; };
    bool decided = undefined(c[0]) == undefined(c[1]);
    if (decided && undefined(c[0])) return false;
    double value = 0;
    for (int i = 0; decided && i < 2; ++i)
        for (int j = 0; decided && j < 2; ++j) {
            const double t = RoundToDouble(s[i] / c[j]);
            decided = (i == 0 && j == 0) || t == value;
            value = t;
        }
    if (decided) {
        result = value;
        return true;
    }
    const Extended sine = SinExtendedQuad(x), cosine = CosExtendedQuad(x);
    if (undefined(cosine)) return false;
    result = RoundToDouble(sine / cosine);
    return true;
}
