#pragma once
// The floating-point environment: 80-bit extended arithmetic with the hardware
// exceptions masked, and the three faults (invalid operation, division by zero,
// overflow) read from the sticky x87 status flags and thrown as FloatingPointError.

#include <cmath>
#include <cstdint>
#include <exception>

#include "formula/messages.hpp"

#if defined(__EMSCRIPTEN__) || defined(VESKORAD_SOFT_X87)
// WebAssembly has no x87 and no status flags: extended values are the x87's own, computed in
// integers, with their flags kept per thread (natively too where VESKORAD_SOFT_X87 asks, so that
// tests hold it to the hardware).
#define VESKORAD_SOFT_FLAGS 1
#include "formula/soft_extended.hpp"
#else
#if defined(__x86_64__) || defined(__i386__)
#define VESKORAD_X87 1
#endif
#include <cfenv>
#endif

#ifdef VESKORAD_SOFT_FLAGS
using Extended = TSoftExtended;
#else
using Extended = long double;  // x87 80-bit on x86-64
#endif

enum class TFpFault : unsigned char { InvalidOperation, DivisionByZero, Overflow };

class FloatingPointError : public std::exception {
public:
    explicit FloatingPointError(TFpFault fault) noexcept : fault_(fault) {}
    const char* what() const noexcept override;
    TFpFault Fault() const noexcept { return fault_; }
    TMessage Message() const noexcept;

private:
    TFpFault fault_;
};

// Bits of the status word that count as faults; denormal, underflow and inexact pass silently.
#if defined(VESKORAD_X87) || defined(VESKORAD_SOFT_FLAGS)
inline constexpr unsigned FpInvalidBit = 0x01;
inline constexpr unsigned FpZeroDivideBit = 0x04;
inline constexpr unsigned FpOverflowBit = 0x08;
#else
inline constexpr unsigned FpInvalidBit = FE_INVALID;
inline constexpr unsigned FpZeroDivideBit = FE_DIVBYZERO;
inline constexpr unsigned FpOverflowBit = FE_OVERFLOW;
#endif
inline constexpr unsigned FpFaultBits = FpInvalidBit | FpZeroDivideBit | FpOverflowBit;

// Throws the fault that the raised bits name; invalid wins over division by zero over overflow.
// Both clear the flags first, so that whoever catches the fault starts the next computation clean.
[[noreturn]] void RaiseFpFault(unsigned faultBits);
[[noreturn]] void RaiseFpFault(TFpFault fault);

// Starts a computation: forgets every fault raised before.
inline void FpClear() noexcept {
#ifdef VESKORAD_X87
    asm volatile("fnclex" ::: "memory");
#elif defined(VESKORAD_SOFT_FLAGS)
    SoftFpClear();
#else
    std::feclearexcept(FE_ALL_EXCEPT);
#endif
}

// The fault bits raised since the last FpClear. The operand only pins the read after
// the computation of `after`, so the compiler cannot move that computation past it.
template <typename T>
inline unsigned FpFaultsAfter(const T& after) noexcept {
#ifdef VESKORAD_X87
    unsigned short sw;
    asm volatile("fnstsw %0" : "=a"(sw) : "m"(after) : "memory");
    return sw & FpFaultBits;
#elif defined(VESKORAD_SOFT_FLAGS)
    static_cast<void>(after);
    return SoftFpFlags() & FpFaultBits;
#else
    asm volatile("" ::"m"(after) : "memory");
    return static_cast<unsigned>(std::fetestexcept(FpFaultBits));
#endif
}

inline unsigned FpFaults() noexcept {
    const int none = 0;
    return FpFaultsAfter(none);
}

// Throws if a fault has been raised since the last FpClear.
template <typename T>
inline void FpCheck(const T& after) {
    if (const unsigned bits = FpFaultsAfter(after)) RaiseFpFault(bits);
}

// Rounds an extended value to double (nearest even); an overflow raises the flag only.
inline double RoundToDouble(Extended x) noexcept {
#ifdef VESKORAD_X87
    // One fstpl at run time: a conversion the compiler folds would raise no flag.
    double d;
    asm volatile("fstpl %0" : "=m"(d) : "t"(x) : "st");
    return d;
#elif defined(VESKORAD_SOFT_FLAGS)
    return x.ToDouble();
#else
    volatile double d = static_cast<double>(x);
    return d;
#endif
}

// The same rounding where no flag is read at once, which the compiler may schedule freely.
inline double ExtendedToDouble(Extended x) noexcept {
#ifdef VESKORAD_SOFT_FLAGS
    return RoundToDouble(x);
#else
    return static_cast<double>(x);
#endif
}

// The fault flags as they stand (with the hardware, its whole floating-point environment), to
// be put back after work whose own faults must not reach the computation under way.
#ifdef VESKORAD_SOFT_FLAGS
struct TFpSaved {
    unsigned Flags;
};
inline TFpSaved FpSave() noexcept { return {SoftFpSave()}; }
inline void FpRestore(const TFpSaved& saved) noexcept { SoftFpRestore(saved.Flags); }
#else
struct TFpSaved {
    std::fenv_t Environment;
};
inline TFpSaved FpSave() noexcept {
    TFpSaved saved;
    std::fegetenv(&saved.Environment);
    return saved;
}
inline void FpRestore(const TFpSaved& saved) noexcept { std::fesetenv(&saved.Environment); }
#endif

// Rounds to double and throws on any fault raised since FpClear, this store's overflow included.
inline double StoreDouble(Extended x) {
    const double result = RoundToDouble(x);
    FpCheck(result);
    return result;
}

// Rounds to a 32-bit integer, ties to even, in the current rounding mode.
// Returns false when the rounded value lies outside the 32-bit range.
inline bool TryRoundInt32(Extended x, std::int32_t& out) noexcept {
#ifdef VESKORAD_X87
    long long wide;
    asm("fistpll %0" : "=m"(wide) : "t"(x) : "st");
    // fistpll yields 0x8000000000000000 for values beyond 64 bits (with the invalid flag).
#elif defined(VESKORAD_SOFT_FLAGS)
    const long long wide = SoftRoundToInt64(x);
#else
    const long long wide = std::llrint(x);
#endif
    if (wide < INT32_MIN || wide > INT32_MAX) return false;
    out = static_cast<std::int32_t>(wide);
    return true;
}

// The exponent of a finite value of at least 1, as ilogb gives it.
inline int ExtExponent(Extended x) noexcept {
#ifdef VESKORAD_SOFT_FLAGS
    return static_cast<int>(x.BiasedExponent()) - 16383;
#else
    return std::ilogb(x);
#endif
}

// The nearest 64-bit integer, ties to even, of a value within that range, as llrint.
inline long long ExtRoundToInt64(Extended x) noexcept {
#ifdef VESKORAD_SOFT_FLAGS
    return SoftRoundToInt64(x);
#else
    return std::llrint(x);
#endif
}

// The magnitude, the sign bit cleared for every value, without a flag (fabs).
inline Extended ExtAbs(Extended x) noexcept {
#ifdef VESKORAD_SOFT_FLAGS
    return SoftAbs(x);
#else
    return fabsl(x);
#endif
}

inline std::int32_t RoundInt32(Extended x) {
    std::int32_t k;
    if (!TryRoundInt32(x, k)) RaiseFpFault(TFpFault::InvalidOperation);
    return k;
}

// The functions, computed the way the x87 computes them.
Extended FpSin(Extended x) noexcept;     // 0 for |x| >= 2^63
Extended FpCos(Extended x) noexcept;     // 0 for |x| >= 2^63
void FpSinCos(Extended x, Extended& s, Extended& c) noexcept;  // both 0 for |x| >= 2^63
Extended FpArcTan(Extended x) noexcept;  // the angle of the point (1, x)
Extended FpLn(Extended x) noexcept;      // ln 2 * log2 x
Extended FpSqrt(Extended x) noexcept;
Extended FpExp(Extended x) noexcept;     // 2^f scaled by 2^n, with t = x log2 e = n + f, |f| <= 1/2

#ifdef VESKORAD_SOFT_FLAGS
// The x87's own 64-bit values (fldpi rounded to nearest).
inline constexpr Extended ExtPi = Extended::FromBits(0x4000, 0xC90FDAA22168C235ULL);
inline constexpr Extended ExtHalfPi = Extended::FromBits(0x3FFF, 0xC90FDAA22168C235ULL);
#else
inline constexpr Extended ExtPi = 3.14159265358979323846264338327950288L;
inline constexpr Extended ExtHalfPi = 1.57079632679489661923132169163975144L;
#endif

#ifdef VESKORAD_X87
inline Extended FpSqrt(Extended x) noexcept {
    Extended r;
    asm("fsqrt" : "=t"(r) : "0"(x));
    return r;
}

inline Extended FpArcTan(Extended x) noexcept {
    Extended r;
    asm("fld1\n\tfpatan" : "=t"(r) : "0"(x));
    return r;
}

inline Extended FpLn(Extended x) noexcept {
    Extended r;
    asm("fldln2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(x));
    return r;
}

inline constexpr Extended FpTrigLimit = 9223372036854775808.0L;  // 2^63

// Always inlined, so that every caller gets the range test it always had: after a conversion from
// double the compiler compares doubles, which raises no x87 flag, not even for a NaN.
[[gnu::always_inline]] inline Extended FpSin(Extended x) noexcept {
    if (!(x < FpTrigLimit && x > -FpTrigLimit)) return 0;
    Extended r;
    asm("fsin" : "=t"(r) : "0"(x));
    return r;
}

[[gnu::always_inline]] inline Extended FpCos(Extended x) noexcept {
    if (!(x < FpTrigLimit && x > -FpTrigLimit)) return 0;
    Extended r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
}

[[gnu::always_inline]] inline void FpSinCos(Extended x, Extended& s, Extended& c) noexcept {
    if (!(x < FpTrigLimit && x > -FpTrigLimit)) {
        s = 0;
        c = 0;
        return;
    }
    Extended cs, sn;
    asm("fsincos" : "=t"(cs), "=u"(sn) : "0"(x));
    s = sn;
    c = cs;
}

inline Extended FpExp(Extended x) noexcept {
    Extended t;
    asm("fldl2e\n\tfmulp" : "=t"(t) : "0"(x));
    Extended n;
    asm("frndint" : "=t"(n) : "0"(t));
    const Extended f = t - n;
    Extended p;
    asm("f2xm1" : "=t"(p) : "0"(f));
    p += 1;
    Extended r;
    asm("fscale" : "=t"(r) : "0"(p), "u"(n));
    return r;
}
#elif defined(VESKORAD_SOFT_FLAGS)
// fsin, fcos, fpatan, fyl2x and f2xm1 as formula/x87_functions.cpp emulates them.
inline Extended FpSqrt(Extended x) noexcept { return SoftSqrt(x); }
inline void FpSinCos(Extended x, Extended& s, Extended& c) noexcept {
    s = FpSin(x);
    c = FpCos(x);
}
#else
inline Extended FpSqrt(Extended x) noexcept { return sqrtl(x); }
inline Extended FpArcTan(Extended x) noexcept { return atan2l(x, 1.0L); }
inline Extended FpLn(Extended x) noexcept { return 0.693147180559945309417232121458176568L * log2l(x); }
inline Extended FpSin(Extended x) noexcept { return fabsl(x) >= 0x1p63L ? 0 : sinl(x); }
inline Extended FpCos(Extended x) noexcept { return fabsl(x) >= 0x1p63L ? 0 : cosl(x); }
inline void FpSinCos(Extended x, Extended& s, Extended& c) noexcept {
    s = FpSin(x);
    c = FpCos(x);
}
inline Extended FpExp(Extended x) noexcept {
    const Extended t = x * 1.44269504088896340735992468100189214L;
    const Extended n = rintl(t);
    return scalbnl(exp2l(t - n), static_cast<int>(fmaxl(fminl(n, 1e6L), -1e6L)));
}
#endif

// Runs `action`; a floating-point fault that ends it comes back as its message, with the flags
// cleared for the next computation. None when the action ran to its end.
template <typename F>
TMessage CatchFpFault(F&& action) {
    try {
        action();
    } catch (const FloatingPointError& fault) {
        FpClear();
        return fault.Message();
    }
    return TMessage::None;
}
