#include "formula/eval.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "formula/check.hpp"
#include "formula/fpenv.hpp"
#include "formula/sincos.hpp"

// Evaluation runs first in a fast mode that checks for faults once at the end, then, for any
// fault, message or out-of-range rounding, again in a precise mode that checks after every
// operation, so that the first fault in program order is the one that is thrown.

namespace {

constexpr const char* MsgBadFormula = "Chybný výraz";
constexpr const char* MsgDivisionByZero = "Dělení nulou";
constexpr const char* MsgPowerBase = "Nepřípustný základ reálné mocniny";
constexpr const char* MsgLogarithm = "Nepřípustný argument logaritmu";
constexpr const char* MsgTangent = "Nedefinovaný tangens";
constexpr const char* MsgSquareRoot = "Záporný argument odmocniny";
constexpr const char* MsgArcSin = "Nepřípustný argument arcsin";
constexpr const char* MsgArcCos = "Nepřípustný argument arccos";
constexpr const char* MsgFactorial = "Nepřípustný argument faktoriálu";

constexpr Extended Epsilon = 1e-15L;
// For a double d, d < Epsilon and d <= Epsilon both hold exactly when d < EpsilonAbove: no double
// equals Epsilon, and this, the double nearest 1e-15, is the least double above it.
constexpr double EpsilonAbove = 1e-15;
constexpr double StoredMinusHalfPi = std::bit_cast<double>(0xBFF921FB54442D18ULL);
constexpr double StoredHalfPi = std::bit_cast<double>(0x3FF921FB54442D18ULL);
constexpr double StoredPi = std::bit_cast<double>(0x400921FB54442D18ULL);

// Up to this many factors the power is a plain product; beyond it, repeated squaring keeps
// 2^2147483647 to a few dozen multiplications.
constexpr std::uint32_t StepwiseLimit = 1024;

enum class TStatus : unsigned char { Ok, Message, Redo };

// Whether the extended rounding of s + e, then rounded to double, gives s, where s is the
// double nearest to s + e. The double rounding moves off s only when s + e lies within half an
// extended ulp of a midpoint between s and a neighbour without being that midpoint: for u half
// a double ulp of s, when u (1 - 2^-11) <= |e| < u, or, below a power of two, where the ulp
// halves, when u/2 (1 - 2^-11) <= |e| < u/2. On the bit patterns of positive doubles these are
// two ranges of 2^42 values each, 2^52 apart. A zero s is exact or lies below half the least
// subnormal either way; other subnormal, infinite and NaN values are left to the extended
// arithmetic.
[[gnu::always_inline]] inline bool ExtendedRoundsTo(double s, double e) {
    const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(s) & 0x7FFFFFFFFFFFFFFFULL;
    const std::uint64_t exponent = magnitude & 0x7FF0000000000000ULL;
    const std::uint64_t size = std::bit_cast<std::uint64_t>(e) & 0x7FFFFFFFFFFFFFFFULL;
    const std::uint64_t lowerZone = exponent - (54ULL << 52) - (1ULL << 42);
    const bool nearMidpoint = ((size - lowerZone) & ~(1ULL << 52)) < (1ULL << 42);
    const bool ordinary = exponent - (64ULL << 52) < ((0x7FFULL - 64) << 52);
    return (ordinary & !nearMidpoint) | (magnitude == 0);
}

// One evaluation. Every value is the double that extended arithmetic and a store would give.
// In precise mode every store checks the fault flags and throws at the first fault. In fast
// mode nothing touches the status word (clearing it costs more than a whole evaluation on some
// processors): with the exceptions masked, each fault leaves an infinity or a NaN in the value
// it produces, so a run whose stored values all stayed finite raised none. Fast mode also forms
// sums, differences, products, sines and cosines in double with their exact errors, and takes
// the extended path only when the error shows that double rounding could differ.
template <bool Precise, bool Fma>
class TMachine {
public:
    TStatus Run(const TFormulaVariables& vars, const TPostfixCode& code, double& result, const char*& message);

    // The product of |exponent| factors of base, each partial product rounded to double, or its
    // reciprocal for a negative exponent.
    double Power(double base, std::int32_t exponent);

private:
    // Rounds to double through memory.
    [[gnu::always_inline]] double Store(Extended x) {
        const double d = static_cast<double>(x);
        if constexpr (Precise)
            FpCheck(d);
        else
            finite_ &= std::fabs(d) <= std::numeric_limits<double>::max();
        return d;
    }

    [[gnu::always_inline]] double Add(double a, double b) {
        if constexpr (!Precise) {
            double s, e;
            sincos_detail::TwoSum(a, b, s, e);
            if (ExtendedRoundsTo(s, e)) [[likely]]
                return s;
        }
        return Store(Extended(a) + b);
    }

    [[gnu::always_inline]] double Multiply(double a, double b) {
        if constexpr (!Precise && Fma) {
            const double p = a * b;
            if (ExtendedRoundsTo(p, std::fma(a, b, -p))) [[likely]]
                return p;
        }
        return Store(Extended(a) * b);
    }

    [[gnu::always_inline]] double Divide(double a, double b) {
        if constexpr (!Precise && Fma) {
            // The remainder a - q b is exact, so e is the quotient's error up to a relative 2^-53;
            // the check widens its ranges by 8 bit patterns for that. Tiny dividends, whose
            // remainder could underflow, take the extended path.
            const double q = a / b;
            const double e = std::fma(-q, b, a) / b;
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(e) & 0x7FFFFFFFFFFFFFFFULL;
            if (ExtendedRoundsTo(q, std::bit_cast<double>(bits + 4)) &
                ExtendedRoundsTo(q, std::bit_cast<double>(bits - 4)) & (std::fabs(a) > 0x1p-900)) [[likely]]
                return q;
        }
        return Store(Extended(a) / b);
    }

    // The double-double value rounded to extended, then to double.
    [[gnu::always_inline]] double Round(sincos_detail::TDoubleDouble v) {
        if constexpr (!Precise)
            if (ExtendedRoundsTo(v.Hi, v.Lo)) [[likely]]
                return v.Hi;
        return Store(Extended(v.Hi) + v.Lo);
    }

    [[gnu::always_inline]] double Sin(double x) {
        if (!(std::fabs(x) < DoubleDoubleTrigLimit)) return Store(FpSin(x));
        if (x == 0) return x;
        return Round(SinDoubleDouble<Fma>(x));
    }

    [[gnu::always_inline]] double Cos(double x) {
        if (!(std::fabs(x) < DoubleDoubleTrigLimit)) return Store(FpCos(x));
        return Round(CosDoubleDouble<Fma>(x));
    }

    // sin x and cos x in extended precision.
    void SinCos(double x, Extended& s, Extended& c) {
        if (!(std::fabs(x) < DoubleDoubleTrigLimit)) return FpSinCos(x, s, c);
        const sincos_detail::TDoubleDouble sv = SinDoubleDouble<Fma>(x), cv = CosDoubleDouble<Fma>(x);
        s = x == 0 ? Extended(x) : Extended(sv.Hi) + sv.Lo;
        c = Extended(cv.Hi) + cv.Lo;
    }

    bool RoundToInt32(Extended x, std::int32_t& k) {
        if (TryRoundInt32(x, k)) return true;
        if constexpr (Precise) RaiseFpFault(TFpFault::InvalidOperation);
        return false;
    }

    double PowerProduct(double base, std::uint32_t n);

    bool finite_ = true;
};

template <bool Precise, bool Fma>
double TMachine<Precise, Fma>::PowerProduct(double base, std::uint32_t n) {
    double product = 1;
    if (n <= StepwiseLimit) {
        for (std::uint32_t i = 0; i < n; ++i) product = Store(Extended(product) * base);
        return product;
    }
    const bool negative = base < 0 && (n & 1);
    double square = base;
    for (;;) {
        if (n & 1) product = Store(Extended(product) * square);
        n >>= 1;
        if (n == 0) break;
        square = Store(Extended(square) * square);
    }
    // Factor by factor, a base between 1/2 and 1 never rounds a subnormal product to 0:
    // round(1 x base) is 1 again. Squaring can; keep the product off zero as the steps would.
    const double magnitude = std::fabs(base);
    if (magnitude > 0.5 && magnitude < 1 && product == 0) {
        const double tiny = std::numeric_limits<double>::denorm_min();
        product = negative ? -tiny : tiny;
    }
    return product;
}

template <bool Precise, bool Fma>
double TMachine<Precise, Fma>::Power(double base, std::int32_t exponent) {
    const std::uint32_t n =
        exponent < 0 ? 0u - static_cast<std::uint32_t>(exponent) : static_cast<std::uint32_t>(exponent);
    const double product = PowerProduct(base, n);
    if (exponent >= 0) return product;
    return Store(1.0L / product);
}

// Fast mode answers Redo wherever the precise mode could answer otherwise.
template <bool Precise, bool Fma>
[[gnu::always_inline]] inline TStatus TMachine<Precise, Fma>::Run(const TFormulaVariables& vars,
                                                                  const TPostfixCode& code, double& result,
                                                                  const char*& message) {
    // The top two values live in x and y, so that a chain of operations stays in registers;
    // stack[i + 1] holds the i-th value from the bottom for the values below them.
    double stack[256];
    double x = 0, y = 0;
    int depth = 0;
    const auto fail = [&](const char* text) {
        message = text;
        return Precise ? TStatus::Message : TStatus::Redo;
    };
    const auto push = [&](double value) {
        stack[depth] = y;
        y = x;
        x = value;
        ++depth;
    };
    // Each binary case pops its right operand into b; the result replaces the left one in x.
    const auto binary = [&](double& b) {
        if (depth < 2) return false;
        b = x;
        --depth;
        x = y;
        y = stack[depth];
        return true;
    };
    for (const TPostfixItem& item : code) {
        double b;
        switch (item.Kind) {
        case KindEnd: goto end;
        case KindNumber: push(item.Value); break;
        case 'R': push(vars.R); break;
        case 'S': push(vars.S); break;
        case 'X': push(vars.X); break;
        case 'Y': push(vars.Y); break;
        case 'Z': push(vars.Z); break;
        case 'K': push(vars.K); break;
        case 'T': push(vars.T); break;
        case 'N': push(vars.N); break;
        case '+':
            if (!binary(b)) return fail(MsgBadFormula);
            x = Add(x, b);
            break;
        case '-':
            if (!binary(b)) return fail(MsgBadFormula);
            x = Add(x, -b);
            break;
        case '*':
            if (!binary(b)) return fail(MsgBadFormula);
            x = Multiply(x, b);
            break;
        case '/':
            if (!binary(b)) return fail(MsgBadFormula);
            if (std::fabs(b) < EpsilonAbove) return fail(MsgDivisionByZero);
            x = Divide(x, b);
            break;
        case '^': {
            if (!binary(b)) return fail(MsgBadFormula);
            std::int32_t k;
            if (!RoundToInt32(b, k)) return TStatus::Redo;
            if (k == b) {
                x = Power(x, k);
            } else {
                if (x < EpsilonAbove) return fail(MsgPowerBase);
                x = Store(FpExp(Extended(b) * FpLn(x)));
            }
            break;
        }
        default:
            if (depth < 1) return fail(MsgBadFormula);
            switch (item.Kind) {
            case CodeUnaryMinus: x = -x; break;
            case CodeSin: x = Sin(x); break;
            case CodeCos: x = Cos(x); break;
            case CodeExp: x = Store(FpExp(x)); break;
            case CodeLn:
                if (x < EpsilonAbove) return fail(MsgLogarithm);
                x = Store(FpLn(x));
                break;
            case CodeArcTan: x = Store(FpArcTan(x)); break;
            case CodeTan: {
                Extended sine, cosine;
                SinCos(x, sine, cosine);
                if ((cosine < 0 ? -cosine : cosine) <= Epsilon) return fail(MsgTangent);
                x = Store(sine / cosine);
                break;
            }
            case CodeSqr: x = Multiply(x, x); break;
            case CodeSqrt:
                if (x < 0) return fail(MsgSquareRoot);
                x = Store(FpSqrt(x));
                break;
            case CodeAbs: x = std::fabs(x); break;
            case CodeArcSin:
                if (x > -1 && x < 1) {
                    const Extended e = x;
                    x = Store(FpArcTan(e / FpSqrt(1 - e * e)));
                } else if (x == -1) {
                    x = StoredMinusHalfPi;
                } else if (x == 1) {
                    x = StoredHalfPi;
                } else {
                    return fail(MsgArcSin);
                }
                break;
            case CodeArcCos:
                if (x > -1 && x < 1) {
                    const Extended e = x;
                    x = Store(ExtHalfPi - FpArcTan(e / FpSqrt(1 - e * e)));
                } else if (x == -1) {
                    x = StoredPi;
                } else if (x == 1) {
                    x = 0;
                } else {
                    return fail(MsgArcCos);
                }
                break;
            case CodeFa: {
                if (x < 0) return fail(MsgFactorial);
                std::int32_t k;
                if (!RoundToInt32(x, k)) return TStatus::Redo;
                if (k != x) return fail(MsgFactorial);
                x = Factorial(k);
                break;
            }
            default: return fail(MsgBadFormula);
            }
        }
    }
end:
    if (!finite_) return TStatus::Redo;
    if (depth < 1) return fail(MsgBadFormula);
    result = x;
    return depth == 1 ? TStatus::Ok : fail(MsgBadFormula);
}

TStatus RunFast(const TFormulaVariables& vars, const TPostfixCode& code, double& result, const char*& message) {
    return TMachine<false, false>().Run(vars, code, result, message);
}

TStatus RunPrecise(const TFormulaVariables& vars, const TPostfixCode& code, double& result, const char*& message) {
    return TMachine<true, false>().Run(vars, code, result, message);
}

// The fast and the precise run of one processor share their sine and cosine to the last bit.
struct TRunners {
    TStatus (*Fast)(const TFormulaVariables&, const TPostfixCode&, double&, const char*&);
    TStatus (*Precise)(const TFormulaVariables&, const TPostfixCode&, double&, const char*&);
};

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("fma")]] TStatus RunFastFma(const TFormulaVariables& vars, const TPostfixCode& code, double& result,
                                          const char*& message) {
    return TMachine<false, true>().Run(vars, code, result, message);
}

[[gnu::target("fma")]] TStatus RunPreciseFma(const TFormulaVariables& vars, const TPostfixCode& code,
                                             double& result, const char*& message) {
    return TMachine<true, true>().Run(vars, code, result, message);
}

const TRunners Runners = __builtin_cpu_supports("fma") ? TRunners{RunFastFma, RunPreciseFma}
                                                        : TRunners{RunFast, RunPrecise};
#else
const TRunners Runners{RunFast, RunPrecise};
#endif

// Runs after a fast run that did not succeed; kept out of line so that the common path stays small.
[[gnu::noinline, gnu::cold]] double EvalPrecisely(const TFormulaVariables& vars, const TPostfixCode& code,
                                                   std::string& errorText) {
    double result = 0;
    const char* message = nullptr;
    FpClear();
    if (Runners.Precise(vars, code, result, message) == TStatus::Message) errorText = message;
    return result;
}

}  // namespace

double EvalFormula(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText) {
    if (!errorText.empty()) {
        if (errorText == CompileBadFormula || errorText == CompileBadNumber) return 0;
        errorText.clear();
    }
    double result = 0;
    const char* message = nullptr;
    if (Runners.Fast(vars, code, result, message) == TStatus::Ok) [[likely]]
        return result;
    return EvalPrecisely(vars, code, errorText);
}

double IntPower(double base, std::int32_t exponent) {
    FpClear();
    return TMachine<true, false>().Power(base, exponent);
}

std::int32_t Factorial(std::int32_t n) {
    // From 34 on, the product holds the factor 2^32 and wraps to 0.
    if (n >= 34) return 0;
    std::uint32_t product = 1;
    for (std::int32_t i = 2; i <= n; ++i) product *= static_cast<std::uint32_t>(i);
    return static_cast<std::int32_t>(product);
}
