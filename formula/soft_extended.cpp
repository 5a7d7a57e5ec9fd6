/*
 * Computes sums, products, quotients, square roots, scalings, comparisons and conversions of
 * 80-bit extended values with integer operations, apart from a double estimate inside the square
 * root. Unpack splits an 80-bit operand into kind, sign, exponent and normalised significand; the
 * special kinds are settled next, unsupported encodings ahead of NaNs, before the finite
 * arithmetic starts. Sums, products, quotients and roots carry the bits below the significand in a
 * second word with a sticky lowest bit, so that RoundPack can round them once. Exceptions gather
 * through SoftFpRaise, and no operation here clears them: a caller who wants the flags of one
 * operation must clear them first.
 */
#include "formula/soft_extended.hpp"

#include <bit>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

using u128 = unsigned __int128;

// A stored exponent e stands for 2^(e - 16383), so 1.0 is stored with 16383. Binary128 has the
// same bias, which lets its conversions carry the exponent over unchanged.
constexpr int Bias = 16383;
constexpr std::uint16_t MaxExponent = 0x7FFF;
constexpr std::uint64_t IntegerBit = 0x8000000000000000ULL;
constexpr std::uint64_t QuietBit = 0x4000000000000000ULL;
constexpr std::uint64_t Half = IntegerBit;  // of the bits below the last kept one

// The real indefinite: the NaN an invalid operation gives.
constexpr TSoftExtended Indefinite = TSoftExtended::FromBits(0xFFFF, 0xC000000000000000ULL);

// Unsupported covers the encodings whose integer bit is clear although the exponent field is not
// zero. The operations test for it before NaN, so such an operand gives the indefinite even beside
// a NaN.
enum class TKind : unsigned char { Zero, Finite, Infinity, QuietNaN, SignalingNaN, Unsupported };

// A finite value is Significand * 2^(Exponent - 63), the significand normalised (bit 63 set);
// denormals and pseudo-denormals read with the smallest exponent, as the x87 reads them.
struct TUnpacked {
    TKind Kind;
    bool Negative;
    // Zero for every kind but Finite; Compare relies on this to find two infinities, or two zeros,
    // equal.
    std::int32_t Exponent;
    std::uint64_t Significand;
};

TUnpacked Unpack(TSoftExtended x) noexcept {
    const bool negative = x.Negative();
    const unsigned e = x.BiasedExponent();
    const std::uint64_t m = x.Significand;
    if (e == MaxExponent) {
        if (!(m & IntegerBit)) return {TKind::Unsupported, negative, 0, m};
        if ((m << 1) == 0) return {TKind::Infinity, negative, 0, m};
        return {(m & QuietBit) ? TKind::QuietNaN : TKind::SignalingNaN, negative, 0, m};
    }
    // A zero exponent field counts as 1, and normalising lowers the exponent by the shift. The
    // smallest denormal, m = 1, shifts by 63 and gets 1 - 16383 - 63 = -16445. A pseudo-denormal
    // already has bit 63 set, so it shifts by 0 and equals the normal value with exponent field 1.
    if (e == 0) {
        if (m == 0) return {TKind::Zero, negative, 0, 0};
        const int shift = std::countl_zero(m);
        return {TKind::Finite, negative, 1 - Bias - shift, m << shift};
    }
    if (!(m & IntegerBit)) return {TKind::Unsupported, negative, 0, m};
    return {TKind::Finite, negative, static_cast<std::int32_t>(e) - Bias, m};
}

bool IsNaN(TKind k) noexcept { return k == TKind::QuietNaN || k == TKind::SignalingNaN; }

TSoftExtended Signed(bool negative, std::uint16_t exponent, std::uint64_t significand) noexcept {
    return TSoftExtended::FromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | exponent), significand);
}

TSoftExtended Zero(bool negative) noexcept { return Signed(negative, 0, 0); }
TSoftExtended Infinity(bool negative) noexcept { return Signed(negative, MaxExponent, IntegerBit); }

// Raises invalid as well as giving the value, so call it only where the result is really returned.
TSoftExtended InvalidResult() noexcept {
    SoftFpRaise(SoftInvalidBit);
    return Indefinite;
}

TSoftExtended Quieted(TSoftExtended x) noexcept {
    x.Significand |= QuietBit;
    return x;
}

TSoftExtended PropagateNaN(TSoftExtended a, TKind ka) noexcept {
    if (ka == TKind::SignalingNaN) SoftFpRaise(SoftInvalidBit);
    return Quieted(a);
}

// One NaN operand gives itself; two give the one with the larger significand, quieted, the
// positive one of equal significands. A signalling one raises invalid.
TSoftExtended PropagateNaN(TSoftExtended a, TKind ka, TSoftExtended b, TKind kb) noexcept {
    if (ka == TKind::SignalingNaN || kb == TKind::SignalingNaN) SoftFpRaise(SoftInvalidBit);
    if (!IsNaN(kb)) return Quieted(a);
    if (!IsNaN(ka)) return Quieted(b);
    // A quiet NaN wins over a signalling one whatever their significands; the comparison below is
    // for two of the same kind.
    if (ka != kb) return Quieted(ka == TKind::QuietNaN ? a : b);
    const TSoftExtended qa = Quieted(a), qb = Quieted(b);
    if (qa.Significand != qb.Significand) return qa.Significand > qb.Significand ? qa : qb;
    // Both exponent fields are all ones here, so the smaller SignExponent is the one with the sign
    // bit clear.
    return qa.SignExponent < qb.SignExponent ? qa : qb;
}

// The result of an operation that keeps zeros and infinities, where the operand is not finite.
std::optional<TSoftExtended> NotFinite(TSoftExtended a, const TUnpacked& u) noexcept {
    switch (u.Kind) {
    case TKind::Unsupported: return InvalidResult();
    case TKind::QuietNaN:
    case TKind::SignalingNaN: return PropagateNaN(a, u.Kind);
    case TKind::Zero:
    case TKind::Infinity: return a;
    case TKind::Finite: break;
    }
    return std::nullopt;
}

// m shifted right by s, and the bits shifted out as a fraction of the last kept bit (the top bit
// of rest is a half), a lost bit below those kept in rest's lowest bit.
struct TShifted {
    std::uint64_t Kept;
    std::uint64_t Rest;
};

// Shifting 11 right by 2 keeps 2 and leaves a rest of 0xC000000000000000, three quarters. Each
// range of s has its own branch because a shift of a 64-bit word by 64 or more is undefined; s
// must not be negative.
TShifted ShiftRightJam(std::uint64_t m, std::uint64_t rest, std::int64_t s) noexcept {
    if (s == 0) return {m, rest};
    if (s < 64) return {m >> s, (m << (64 - s)) | (rest >> s) | ((rest << (64 - s)) != 0)};
    if (s == 64) return {0, m | (rest != 0)};
    if (s < 128) return {0, (m >> (s - 64)) | (((m << (128 - s)) | rest) != 0)};
    return {0, (m | rest) != 0};
}

// Ties go to the even neighbour: with rest equal to Half, a kept 2 stays 2 and a kept 3 becomes 4.
bool RoundsUp(std::uint64_t kept, std::uint64_t rest) noexcept {
    return rest > Half || (rest == Half && (kept & 1));
}

// Rounds (m + rest / 2^64) * 2^(exponent - 63), m normalised, to nearest even in the x87's
// format: gradual underflow below the normal range, infinity above it. Tininess is judged after
// rounding (a result that rounds up to the smallest normal is not tiny), and with the exception
// masked only a tiny inexact result raises underflow.
TSoftExtended RoundPack(bool negative, std::int64_t exponent, std::uint64_t m, std::uint64_t rest) noexcept {
    std::int64_t biased = exponent + Bias;
    if (biased >= 1) {
        if (RoundsUp(m, rest)) {
            // An all-ones significand wraps to 0 when it rounds up: the value is now 2^64, which
            // is the integer bit alone with the exponent one higher. The overflow test must come
            // after this, since the carry can push the largest exponent over the limit.
            if (++m == 0) {
                m = IntegerBit;
                ++biased;
            }
        }
        if (biased >= MaxExponent) {
            SoftFpRaise(SoftOverflowBit | SoftInexactBit);
            return Infinity(negative);
        }
        if (rest) SoftFpRaise(SoftInexactBit);
        return Signed(negative, static_cast<std::uint16_t>(biased), m);
    }
    // With biased at 0 the value lies just under the smallest normal. It escapes being tiny only
    // if rounding at full 64-bit precision would carry it up to that normal, which takes an
    // all-ones significand and a rest that rounds up.
    const bool tiny = biased < 0 || !(m == ~0ULL && RoundsUp(m, rest));
    // The unrounded m is shifted, so the value is rounded only once. An exponent of -16385 gives
    // biased -2 and a shift of 3, which lines the bits up with the fixed exponent of the
    // denormals.
    const TShifted s = ShiftRightJam(m, rest, 1 - biased);
    std::uint64_t kept = s.Kept + RoundsUp(s.Kept, s.Rest);
    if (s.Rest) SoftFpRaise(tiny ? SoftInexactBit | SoftUnderflowBit : SoftInexactBit);
    // Rounding can carry a denormal into bit 63. It is then the smallest normal, and its exponent
    // field has to be 1.
    return Signed(negative, (kept & IntegerBit) ? 1 : 0, kept);
}

// Exact for all 64-bit magnitudes, so it raises no flag. For 5 the shift is 61, giving exponent
// field 16385 and significand 0xA000000000000000. A zero keeps the sign passed in.
TSoftExtended PackInteger(bool negative, std::uint64_t magnitude) noexcept {
    if (magnitude == 0) return Zero(negative);
    const int shift = std::countl_zero(magnitude);
    return Signed(negative, static_cast<std::uint16_t>(Bias + 63 - shift), magnitude << shift);
}

// The 128-bit value normalised into the significand and the bits below it.
TSoftExtended RoundPack128(bool negative, std::int64_t exponentOfTopBit, u128 v) noexcept {
    const int shift = std::countl_zero(static_cast<std::uint64_t>(v >> 64)) +
                      ((v >> 64) == 0 ? std::countl_zero(static_cast<std::uint64_t>(v)) : 0);
    v <<= shift;
    return RoundPack(negative, exponentOfTopBit - shift, static_cast<std::uint64_t>(v >> 64),
                     static_cast<std::uint64_t>(v));
}

TSoftExtended AddSigned(TSoftExtended a, TSoftExtended b, bool subtract) noexcept {
    const TUnpacked ua = Unpack(a), ub = Unpack(b);
    if (ua.Kind == TKind::Unsupported || ub.Kind == TKind::Unsupported) return InvalidResult();
    if (IsNaN(ua.Kind) || IsNaN(ub.Kind)) return PropagateNaN(a, ua.Kind, b, ub.Kind);
    // Subtraction is addition with b's sign flipped. The flip comes after the NaN test, so a NaN
    // taken from b keeps its own sign.
    const bool na = ua.Negative, nb = ub.Negative != subtract;
    if (ua.Kind == TKind::Infinity) {
        if (ub.Kind == TKind::Infinity && na != nb) return InvalidResult();
        return Infinity(na);
    }
    if (ub.Kind == TKind::Infinity) return Infinity(nb);
    // Two zeros add up to -0 only if both are negative after the flip; otherwise the sum is +0.
    if (ua.Kind == TKind::Zero && ub.Kind == TKind::Zero) return Zero(na && nb);
    // Adding zero still goes through RoundPack. With a rest of 0 the value and flags do not
    // change, but a pseudo-denormal comes out in its normal encoding.
    if (ub.Kind == TKind::Zero) return RoundPack(na, ua.Exponent, ua.Significand, 0);
    if (ua.Kind == TKind::Zero) return RoundPack(nb, ub.Exponent, ub.Significand, 0);

    // Both significands with 63 bits below them, the smaller one's lost bits kept as a sticky
    // lowest bit, so that a cancelling difference still rounds as the exact one.
    const bool aLarger = ua.Exponent >= ub.Exponent;
    const TUnpacked& big = aLarger ? ua : ub;
    const TUnpacked& small = aLarger ? ub : ua;
    const bool nBig = aLarger ? na : nb, nSmall = aLarger ? nb : na;
    // A shift of 63 rather than 64 leaves bit 127 free for the carry. The leading bit sits at bit
    // 126, hence the exponent + 1 below: for 1 + 1, 2^126 + 2^126 = 2^127, which needs no shift
    // and has exponent 1.
    const u128 x = static_cast<u128>(big.Significand) << 63;
    const std::int64_t d = static_cast<std::int64_t>(big.Exponent) - small.Exponent;
    u128 y = static_cast<u128>(small.Significand) << 63;
    // From 127 places on, y lies wholly below the lowest bit, and only a sticky 1 is left. Shifts
    // up to 63 drop nothing but zeros; longer ones lose bits, but then the difference stays above
    // 2^125 and normalising moves the sticky bit only slightly. A d of 0 must skip the shift,
    // because y << 128 is undefined.
    if (d >= 127) {
        y = 1;
    } else if (d > 0) {
        y = (y >> d) | ((y << (128 - d)) != 0);
    }
    if (nBig == nSmall) return RoundPack128(nBig, big.Exponent + 1, x + y);
    // Exact cancellation gives +0 whatever the operand signs. The case y > x further down arises
    // only with equal exponents, and the result then takes the sign of the operand called small.
    if (x == y) return Zero(false);
    if (x > y) return RoundPack128(nBig, big.Exponent + 1, x - y);
    return RoundPack128(nSmall, big.Exponent + 1, y - x);
}

// The square root of a 128-bit integer of at least 2^126, rounded down. The double's root of the
// top half is within 2^12 of it; one Newton step in doubles, without a 128-bit division or
// conversion, brings it within 1.
std::uint64_t IntegerSqrt(u128 n) noexcept {
    const double estimate = std::sqrt(static_cast<double>(static_cast<std::uint64_t>(n >> 64)) * 0x1p64);
    // The estimate can round up to 2^64, which does not fit 64 bits, so it is capped before the
    // conversion.
    const std::uint64_t e = estimate >= 0x1p64 ? ~0ULL : static_cast<std::uint64_t>(estimate);
    const auto difference = static_cast<__int128>(n - static_cast<u128>(e) * e);  // below 2^77 either way
    // The Newton step is difference / (2 * estimate). Dropping 16 bits first makes the difference
    // fit a signed 64-bit integer, and the factor 2^15 puts back 2^16 / 2.
    const double step = static_cast<double>(static_cast<std::int64_t>(difference >> 16)) * (0x1p15 / estimate);
    __int128 s = static_cast<__int128>(e) + static_cast<std::int64_t>(step);
    // The true root is at most 2^64 - 1, so the cap loses nothing. It also keeps the squares in
    // the loops below within 128 bits; those loops settle the last unit and make the result exact.
    if (s > static_cast<__int128>(~0ULL)) s = ~0ULL;
    while (static_cast<u128>(s) * static_cast<u128>(s) > n) --s;
    while (s < static_cast<__int128>(~0ULL) && static_cast<u128>(s + 1) * static_cast<u128>(s + 1) <= n) ++s;
    return static_cast<std::uint64_t>(s);
}

// The integer nearest a finite value (ties to even), its magnitude; false beyond 2^64.
bool NearestInteger(const TUnpacked& u, std::uint64_t& magnitude, bool& inexact) noexcept {
    if (u.Exponent >= 64) return false;
    if (u.Exponent >= 63) {
        magnitude = u.Significand;
        inexact = false;
        return true;
    }
    const TShifted s = ShiftRightJam(u.Significand, 0, 63 - static_cast<std::int64_t>(u.Exponent));
    magnitude = s.Kept + RoundsUp(s.Kept, s.Rest);
    inexact = s.Rest != 0;
    return true;
}

template <typename Int>
Int RoundToInt(TSoftExtended a) noexcept {
    constexpr Int indefinite = static_cast<Int>(std::uint64_t{1} << (sizeof(Int) * 8 - 1));
    const TUnpacked u = Unpack(a);
    if (u.Kind == TKind::Zero) return 0;
    std::uint64_t magnitude;
    bool inexact;
    const std::uint64_t limit = std::uint64_t{1} << (sizeof(Int) * 8 - 1);
    // The range is checked after rounding, and only a negative value may reach the limit. For 32
    // bits, 2147483647.5 rounds to 2^31 and is invalid, while -2147483648.5 rounds to -2^31 and is
    // merely inexact. The order of the tests keeps magnitude from being read before it is set.
    if (u.Kind != TKind::Finite || !NearestInteger(u, magnitude, inexact) || magnitude > limit ||
        (magnitude == limit && !u.Negative)) {
        SoftFpRaise(SoftInvalidBit);
        return indefinite;
    }
    if (inexact) SoftFpRaise(SoftInexactBit);
    // Negating in unsigned arithmetic lets the magnitude 2^63 become the lowest 64-bit integer
    // without signed overflow.
    return static_cast<Int>(u.Negative ? 0 - magnitude : magnitude);
}

TSoftOrder Compare(TSoftExtended a, TSoftExtended b, bool signaling) noexcept {
    const TUnpacked ua = Unpack(a), ub = Unpack(b);
    if (ua.Kind == TKind::Unsupported || ub.Kind == TKind::Unsupported || IsNaN(ua.Kind) || IsNaN(ub.Kind)) {
        if (signaling || ua.Kind == TKind::SignalingNaN || ub.Kind == TKind::SignalingNaN ||
            ua.Kind == TKind::Unsupported || ub.Kind == TKind::Unsupported)
            SoftFpRaise(SoftInvalidBit);
        return TSoftOrder::Unordered;
    }
    // The magnitudes in one order: zero, the finite values by exponent and significand, infinity.
    const auto magnitude = [](const TUnpacked& u) {
        return std::tuple{u.Kind == TKind::Zero ? 0 : u.Kind == TKind::Finite ? 1 : 2, u.Exponent, u.Significand};
    };
    const auto ma = magnitude(ua), mb = magnitude(ub);
    // A zero's sign is ignored, so that -0 equals +0.
    const bool na = ua.Negative && ua.Kind != TKind::Zero, nb = ub.Negative && ub.Kind != TKind::Zero;
    if (na != nb) return na ? TSoftOrder::Less : TSoftOrder::Greater;
    if (ma == mb) return TSoftOrder::Equal;
    // Between negatives the larger magnitude is the lesser value: for -3 and -2, ma < mb is false
    // and na is true, giving Less.
    return (ma < mb) != na ? TSoftOrder::Less : TSoftOrder::Greater;
}

}  // namespace

TSoftExtended TSoftExtended::FromDouble(double d) noexcept {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    const bool negative = (bits >> 63) != 0;
    const unsigned e = static_cast<unsigned>(bits >> 52) & 0x7FF;
    const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFULL;
    if (e == 0x7FF) {
        if (fraction == 0) return Infinity(negative);
        // The shift by 11 moves the top fraction bit, which marks a double's NaN as quiet, onto
        // QuietBit and keeps the whole payload.
        TSoftExtended nan = Signed(negative, MaxExponent, IntegerBit | (fraction << 11));
        return PropagateNaN(nan, (fraction >> 51) ? TKind::QuietNaN : TKind::SignalingNaN);
    }
    if (e == 0) {
        if (fraction == 0) return Zero(negative);
        const int shift = std::countl_zero(fraction);
        // A denormal double is fraction * 2^-1074, and its leading bit is number 63 - shift, so
        // the exponent is -1011 - shift. For fraction 1 that is -1074, stored as 15309. The wider
        // exponent range makes each of them a normal value here.
        return Signed(negative, static_cast<std::uint16_t>(Bias - 1011 - shift), fraction << shift);
    }
    return Signed(negative, static_cast<std::uint16_t>(e - 1023 + Bias), IntegerBit | (fraction << 11));
}

TSoftExtended TSoftExtended::FromInt(std::int64_t i) noexcept {
    // Negated as unsigned, because the lowest integer has no positive counterpart in 64 bits; its
    // magnitude 2^63 converts exactly.
    const std::uint64_t magnitude = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
    return PackInteger(i < 0, magnitude);
}

double TSoftExtended::ToDouble() const noexcept {
    const TUnpacked u = Unpack(*this);
    const std::uint64_t sign = u.Negative ? 0x8000000000000000ULL : 0;
    switch (u.Kind) {
    case TKind::Unsupported: SoftFpRaise(SoftInvalidBit); return std::bit_cast<double>(0xFFF8000000000000ULL);
    case TKind::SignalingNaN: SoftFpRaise(SoftInvalidBit); [[fallthrough]];
    case TKind::QuietNaN:
        // The low 11 payload bits are dropped. The quiet bit is always set, so a NaN cannot end up
        // with an empty fraction and turn into infinity.
        return std::bit_cast<double>(sign | 0x7FF8000000000000ULL | ((u.Significand >> 11) & 0xFFFFFFFFFFFFFULL));
    case TKind::Infinity: return std::bit_cast<double>(sign | 0x7FF0000000000000ULL);
    case TKind::Zero: return std::bit_cast<double>(sign);
    case TKind::Finite: break;
    }
    std::int64_t biased = static_cast<std::int64_t>(u.Exponent) + 1023;
    if (biased >= 1) {
        // A double keeps 53 bits, and the 11 others move to the top of rest. If rounding carries
        // to 2^53, the significand is halved and the exponent raised, before the overflow test.
        std::uint64_t kept = u.Significand >> 11;
        const std::uint64_t rest = u.Significand << 53;
        if (RoundsUp(kept, rest) && ++kept == (std::uint64_t{1} << 53)) {
            kept >>= 1;
            ++biased;
        }
        if (biased >= 0x7FF) {
            SoftFpRaise(SoftOverflowBit | SoftInexactBit);
            return std::bit_cast<double>(sign | 0x7FF0000000000000ULL);
        }
        if (rest) SoftFpRaise(SoftInexactBit);
        return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(biased) << 52) | (kept & 0xFFFFFFFFFFFFFULL));
    }
    const bool tiny = biased < 0 || !((u.Significand >> 11) == (std::uint64_t{1} << 53) - 1 &&
                                      RoundsUp(u.Significand >> 11, u.Significand << 53));
    // Denormal doubles keep one bit fewer than normal ones at biased 0, hence 12 - biased. For
    // 2^-1074 biased is -51 and the shift 63, which keeps 1. A carry to 2^52 runs into the
    // exponent field and so forms the smallest normal double by itself.
    const TShifted s = ShiftRightJam(u.Significand, 0, 11 + 1 - biased);
    const std::uint64_t kept = s.Kept + RoundsUp(s.Kept, s.Rest);
    if (s.Rest) SoftFpRaise(tiny ? SoftInexactBit | SoftUnderflowBit : SoftInexactBit);
    return std::bit_cast<double>(sign | kept);
}

TSoftExtended operator+(TSoftExtended a, TSoftExtended b) noexcept { return AddSigned(a, b, false); }
TSoftExtended operator-(TSoftExtended a, TSoftExtended b) noexcept { return AddSigned(a, b, true); }

TSoftExtended operator*(TSoftExtended a, TSoftExtended b) noexcept {
    const TUnpacked ua = Unpack(a), ub = Unpack(b);
    if (ua.Kind == TKind::Unsupported || ub.Kind == TKind::Unsupported) return InvalidResult();
    if (IsNaN(ua.Kind) || IsNaN(ub.Kind)) return PropagateNaN(a, ua.Kind, b, ub.Kind);
    const bool negative = ua.Negative != ub.Negative;
    if (ua.Kind == TKind::Infinity || ub.Kind == TKind::Infinity) {
        if (ua.Kind == TKind::Zero || ub.Kind == TKind::Zero) return InvalidResult();
        return Infinity(negative);
    }
    if (ua.Kind == TKind::Zero || ub.Kind == TKind::Zero) return Zero(negative);
    // Two normalised significands give a product from 2^126 up to just under 2^128. Bit 126 has
    // the sum of the exponents, so bit 127 has one more. For 1 * 1 the product is 2^126, the shift
    // 1 and the final exponent 0.
    const u128 product = static_cast<u128>(ua.Significand) * ub.Significand;
    return RoundPack128(negative, static_cast<std::int64_t>(ua.Exponent) + ub.Exponent + 1, product);
}

TSoftExtended operator/(TSoftExtended a, TSoftExtended b) noexcept {
    const TUnpacked ua = Unpack(a), ub = Unpack(b);
    if (ua.Kind == TKind::Unsupported || ub.Kind == TKind::Unsupported) return InvalidResult();
    if (IsNaN(ua.Kind) || IsNaN(ub.Kind)) return PropagateNaN(a, ua.Kind, b, ub.Kind);
    const bool negative = ua.Negative != ub.Negative;
    // Infinity divided by zero returns from here, ahead of the zero test, and so does not raise
    // zero-divide.
    if (ua.Kind == TKind::Infinity) {
        if (ub.Kind == TKind::Infinity) return InvalidResult();
        return Infinity(negative);
    }
    if (ub.Kind == TKind::Infinity) return Zero(negative);
    if (ub.Kind == TKind::Zero) {
        if (ua.Kind == TKind::Zero) return InvalidResult();
        SoftFpRaise(SoftZeroDivideBit);
        return Infinity(negative);
    }
    if (ua.Kind == TKind::Zero) return Zero(negative);
    // The ratio of the significands lies between 1/2 and 2, so the quotient has 64 or 65 bits.
    // With 65 its lowest bit moves to the top of rest; with 64 it is already normalised and the
    // exponent drops by one.
    const u128 numerator = static_cast<u128>(ua.Significand) << 64;
    const u128 quotient = numerator / ub.Significand;
    const std::uint64_t remainder = static_cast<std::uint64_t>(numerator % ub.Significand);
    const std::int64_t exponent = static_cast<std::int64_t>(ua.Exponent) - ub.Exponent;
    if (quotient >> 64)
        return RoundPack(negative, exponent, static_cast<std::uint64_t>(quotient >> 1),
                         (static_cast<std::uint64_t>(quotient) << 63) | (remainder != 0));
    // One more bit of the quotient from twice the remainder, which may need 65 bits. A quotient
    // of 64-bit significands is never a tie, so any remainder makes the bit below a sticky one.
    const bool roundBit = (static_cast<u128>(remainder) << 1) >= ub.Significand;
    // For 1 / 3 the quotient is 0xAAAAAAAAAAAAAAAA with a remainder of 2^63. Its double exceeds
    // the divisor's 3 * 2^62, so rest is above Half and the last digit rounds up to B, with
    // exponent -2.
    return RoundPack(negative, exponent - 1, static_cast<std::uint64_t>(quotient),
                     (roundBit ? Half : 0) | (remainder != 0));
}

TSoftExtended SoftSqrt(TSoftExtended a) noexcept {
    const TUnpacked u = Unpack(a);
    switch (u.Kind) {
    case TKind::Unsupported: return InvalidResult();
    case TKind::QuietNaN:
    case TKind::SignalingNaN: return PropagateNaN(a, u.Kind);
    case TKind::Zero: return a;
    case TKind::Infinity: return u.Negative ? InvalidResult() : a;
    case TKind::Finite: break;
    }
    // Tested after the zero case, so that -0 returns itself instead of raising invalid.
    if (u.Negative) return InvalidResult();
    // The significand shifted so that the power of two left over is even.
    const bool odd = (u.Exponent & 1) != 0;
    // Either shift gives at least 2^126, as IntegerSqrt requires, and so a root with bit 63 set,
    // as RoundPack requires.
    const u128 n = static_cast<u128>(u.Significand) << (odd ? 64 : 63);
    const std::uint64_t root = IntegerSqrt(n);
    // The remainder can reach twice the root, which needs more than 64 bits. Being an integer, it
    // exceeds root exactly when n is above (root + 1/2)^2 = root^2 + root + 1/4.
    const u128 remainder = n - static_cast<u128>(root) * root;
    // The root is never halfway between two integers, so the bit below and a sticky bit suffice.
    const std::uint64_t rest = (remainder > root ? Half : 0) | (remainder != 0);
    // The division by 2 is exact thanks to the parity chosen above. For 4 the exponent is 2, n is
    // 2^126, root is 2^63 and half is -62, so the result has exponent 1.
    const std::int64_t half = (static_cast<std::int64_t>(u.Exponent) - (odd ? 127 : 126)) / 2;
    return RoundPack(false, half + 63, root, rest);
}

TSoftExtended SoftRoundToIntegral(TSoftExtended a) noexcept {
    const TUnpacked u = Unpack(a);
    if (const auto special = NotFinite(a, u)) return *special;
    // From 2^63 up the significand has no fraction bits, so the value is already integral. Below
    // that NearestInteger cannot fail, and its return value needs no test.
    if (u.Exponent >= 63) return a;
    std::uint64_t magnitude;
    bool inexact;
    NearestInteger(u, magnitude, inexact);
    if (inexact) SoftFpRaise(SoftInexactBit);
    // The sign is passed on separately, so -0.25 becomes -0.
    return PackInteger(u.Negative, magnitude);
}

TSoftExtended SoftScale(TSoftExtended a, std::int32_t n) noexcept {
    const TUnpacked u = Unpack(a);
    if (const auto special = NotFinite(a, u)) return *special;
    // The sum is taken in 64 bits, so no n can overflow it. RoundPack turns a result out of range
    // into infinity, a denormal or zero, with the flags.
    return RoundPack(u.Negative, static_cast<std::int64_t>(u.Exponent) + n, u.Significand, 0);
}

TSoftExtended SoftScale(TSoftExtended a, TSoftExtended power) noexcept {
    const TUnpacked u = Unpack(a), p = Unpack(power);
    if (u.Kind == TKind::Unsupported || p.Kind == TKind::Unsupported) return InvalidResult();
    if (IsNaN(u.Kind) || IsNaN(p.Kind)) return PropagateNaN(a, u.Kind, power, p.Kind);
    if (p.Kind == TKind::Infinity) {
        // Scaling by 2^inf: zero times infinity, or infinity times zero, is invalid.
        if (u.Kind == (p.Negative ? TKind::Infinity : TKind::Zero)) return InvalidResult();
        if (u.Kind == TKind::Finite) return p.Negative ? Zero(u.Negative) : Infinity(u.Negative);
        return a;
    }
    if (u.Kind != TKind::Finite) return a;
    // Beyond 2^20 every power carries any finite value past either end of the range.
    std::int32_t n = 0;
    // Shifting out the fraction truncates: for 3.75 the exponent is 1 and the significand shifted
    // by 62 leaves 3, so -3.75 scales by -3. A power below 1 in magnitude leaves n at 0. The cap
    // also keeps the shift and the cast within range.
    if (p.Kind == TKind::Finite && p.Exponent >= 0)
        n = p.Exponent >= 20 ? 1 << 20 : static_cast<std::int32_t>(p.Significand >> (63 - p.Exponent));
    return SoftScale(a, p.Negative ? -n : n);
}

std::int64_t SoftRoundToInt64(TSoftExtended a) noexcept { return RoundToInt<std::int64_t>(a); }
std::int32_t SoftRoundToInt32(TSoftExtended a) noexcept { return RoundToInt<std::int32_t>(a); }

TSoftOrder SoftCompareQuiet(TSoftExtended a, TSoftExtended b) noexcept { return Compare(a, b, false); }
TSoftOrder SoftCompareSignaling(TSoftExtended a, TSoftExtended b) noexcept { return Compare(a, b, true); }

TSoftExtended TSoftExtended::FromBinary128(u128 bits) noexcept {
    const bool negative = (bits >> 127) != 0;
    const unsigned e = static_cast<unsigned>(bits >> 112) & 0x7FFF;
    const u128 fraction = bits & ((u128{1} << 112) - 1);
    if (e == 0x7FFF) {
        if (fraction == 0) return Infinity(negative);
        // The 112 fraction bits shrink to 63, with the top one landing on QuietBit. PropagateNaN
        // then sets that bit, so a NaN whose payload lay wholly in the 49 dropped bits does not
        // become infinity.
        const TSoftExtended nan = Signed(negative, MaxExponent, IntegerBit | static_cast<std::uint64_t>(fraction >> 49));
        return PropagateNaN(nan, (fraction >> 111) ? TKind::QuietNaN : TKind::SignalingNaN);
    }
    if (e == 0) {
        if (fraction == 0) return Zero(negative);
        // A denormal has no implicit leading bit and uses exponent 1. The same shift of 15 as for
        // normal values keeps the scale, and RoundPack128 removes the leading zeros.
        return RoundPack128(negative, 1 - Bias, fraction << 15);
    }
    return RoundPack128(negative, static_cast<std::int64_t>(e) - Bias, ((u128{1} << 112) | fraction) << 15);
}

u128 TSoftExtended::ToBinary128() const noexcept {
    const TUnpacked u = Unpack(*this);
    const u128 sign = u128{u.Negative} << 127;
    constexpr u128 top = u128{0x7FFF} << 112;
    switch (u.Kind) {
    case TKind::Zero: return sign;
    case TKind::Infinity: return sign | top;
    case TKind::Unsupported: return u128{0xFFFF8} << 108;
    case TKind::QuietNaN:
    // The quiet bit is carried over as it is, so a signalling NaN stays signalling, and no flag is
    // raised.
    case TKind::SignalingNaN: return sign | top | (static_cast<u128>(u.Significand & ~IntegerBit) << 49);
    case TKind::Finite: break;
    }
    const u128 m = static_cast<u128>(u.Significand) << 49;
    if (u.Exponent >= 1 - Bias)
        return sign | (static_cast<u128>(u.Exponent + Bias) << 112) | (m & ((u128{1} << 112) - 1));
    // Nothing is lost: Unpack's normalising left as many zeros at the bottom as this shift drops.
    // For the smallest denormal the shift is 63, leaving 2^49.
    return sign | (m >> (1 - Bias - u.Exponent));
}

TSoftExtended::operator long long() const noexcept {
    const TUnpacked u = Unpack(*this);
    if (u.Kind == TKind::Zero || (u.Kind == TKind::Finite && u.Exponent < 0)) return 0;
    // NaN, infinity, unsupported encodings and magnitudes from 2^63 up give the lowest integer,
    // which is also the right answer for -2^63. Unlike SoftRoundToInt64, this conversion raises no
    // flag.
    if (u.Kind != TKind::Finite || u.Exponent >= 63) return static_cast<long long>(IntegerBit);
    const std::uint64_t magnitude = u.Significand >> (63 - u.Exponent);
    return static_cast<long long>(u.Negative ? 0 - magnitude : magnitude);
}
