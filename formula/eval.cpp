#include "formula/eval.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <vector>

#include "formula/cancel.hpp"
#include "formula/eval_portable.hpp"
#include "formula/fpenv.hpp"
#include "formula/language.hpp"
#include "formula/messages.hpp"
#include "formula/sincos.hpp"

// Evaluation runs first in a fast mode that checks for faults once at the end, then, for any
// fault, message or out-of-range rounding, again in a precise mode that checks after every
// operation, so that the first fault in program order is the one that is thrown.

namespace {

// 1e-15 at extended precision, written exactly so that a wider long double reads the same value.
constexpr Extended Epsilon = 0x9.01D7CF73AB0ACD9p-53L;
#ifdef VESKORAD_X87
static_assert(Epsilon == 1e-15L);
#endif
// For a double d, d < Epsilon and d <= Epsilon both hold exactly when d < EpsilonAbove: no double
// equals Epsilon, and this, the double nearest 1e-15, is the least double above it.
constexpr double EpsilonAbove = 1e-15;
constexpr double StoredMinusHalfPi = std::bit_cast<double>(0xBFF921FB54442D18ULL);
constexpr double StoredHalfPi = std::bit_cast<double>(0x3FF921FB54442D18ULL);
constexpr double StoredPi = std::bit_cast<double>(0x400921FB54442D18ULL);

// The power is the product factor by factor, which mostly ends early at an overflow, a zero or a
// repeating product, within this many multiplications (a few ms; enough for 1.0000001^2000000);
// only beyond it does repeated squaring take over, at the cost of the last bits.
constexpr std::uint32_t StepBudget = 1u << 21;

enum class TStatus : unsigned char { Ok, Message, Redo };

// The extended operations behind the fast double ones, out of line: they run once in thousands.
[[gnu::noinline, gnu::cold]] double ExtendedSum(double a, double b) { return ExtendedToDouble(Extended(a) + b); }
[[gnu::noinline, gnu::cold]] double ExtendedProduct(double a, double b) { return ExtendedToDouble(Extended(a) * b); }
[[gnu::noinline, gnu::cold]] double ExtendedQuotient(double a, double b) { return ExtendedToDouble(Extended(a) / b); }

// Whether the extended rounding of s + e, then rounded to double, gives s, where s is the
// double nearest to s + e. The double rounding moves off s only when s + e lies within half an
// extended ulp of a midpoint between s and a neighbour without being that midpoint: for u half
// a double ulp of s, when u (1 - 2^-11) <= |e| < u, or, below a power of two, where the ulp
// halves, when u/2 (1 - 2^-11) <= |e| < u/2. These are the magnitudes |e| whose exponent and
// top ten significand bits (bits 42 up of the pattern) take one of two values. A zero s is
// exact or lies below half the least subnormal either way; other subnormal, infinite and NaN
// values are left to the extended arithmetic.
[[gnu::always_inline]] inline bool ExtendedRoundsTo(double s, double e) {
    const std::uint64_t sBits = std::bit_cast<std::uint64_t>(s) << 1, eBits = std::bit_cast<std::uint64_t>(e) << 1;
    const std::uint64_t exponent = sBits >> 53;
    // 0 for the zone below a power of two, 1024 for the zone of s's own binade.
    const std::uint64_t zone = (eBits >> 43) - (((exponent - 54) << 10) - 1);
    const bool nearMidpoint = (zone & ~std::uint64_t{1024}) == 0;
    const bool ordinary = exponent - 64 < 0x7FF - 64;
    return (ordinary & !nearMidpoint) | (sBits == 0);
}

// One evaluation. Every value is the double that extended arithmetic and a store would give.
// In precise mode every store checks the fault flags and throws at the first fault. In fast
// mode nothing touches the status word (clearing it costs more than a whole evaluation on some
// processors): with the exceptions masked, each fault leaves an infinity or a NaN in the value
// it produces, so a run whose stored values all stayed finite raised none. Fast mode also forms
// sums, differences and products in double with their exact errors, and takes the extended path
// only when the error shows that double rounding could differ. Sines and cosines below 2^16 take
// the same exact path in both modes (formula/sincos.hpp).
template <bool Precise, bool Fma>
class TMachine {
public:
    TStatus Run(const TFormulaVariables& vars, const TPostfixCode& code, double& result, TMessage& message);

    // The product of |exponent| factors of base, each partial product rounded to double, or its
    // reciprocal for a negative exponent.
    double Power(double base, std::int32_t exponent);

    // One operation of the language on x (and b, the right operand of a binary one), for the
    // single evaluation and the evaluation of a whole curve alike. Not Ok: `message` tells the
    // message, or nothing when only the precise run can answer.
    template <unsigned char Kind>
    [[gnu::always_inline]] TStatus Operate(double& x, double b, TMessage& message);

    // Whether every value stored since the last Restart was finite, the intermediate ones of a
    // power included: a fault leaves an infinity or a NaN.
    bool AllFinite() const { return finite_; }
    void Restart() { finite_ = true; }

private:
    // Rounds to double through memory.
    [[gnu::always_inline]] double Store(Extended x) {
        const double d = ExtendedToDouble(x);
        if constexpr (Precise)
            FpCheck(d);
        else
            finite_ &= std::fabs(d) <= std::numeric_limits<double>::max();
        return d;
    }

    double Finite(double d) {
        finite_ &= std::fabs(d) <= std::numeric_limits<double>::max();
        return d;
    }

    // A value that is not finite can only have come from an overflow.
    double Checked(double d) {
        if constexpr (Precise)
            if (!(std::fabs(d) <= std::numeric_limits<double>::max())) RaiseFpFault(TFpFault::Overflow);
        return Finite(d);
    }

    [[gnu::always_inline]] double Add(double a, double b) {
        if constexpr (!Precise) {
            double s, e;
            sincos_detail::TwoSum(a, b, s, e);
            if (ExtendedRoundsTo(s, e)) [[likely]]
                return s;
            return Finite(ExtendedSum(a, b));
        }
        return Store(Extended(a) + b);
    }

    [[gnu::always_inline]] double Multiply(double a, double b) {
        if constexpr (!Precise && Fma) {
            const double p = a * b;
            if (ExtendedRoundsTo(p, std::fma(a, b, -p))) [[likely]]
                return p;
            return Finite(ExtendedProduct(a, b));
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
            const std::uint64_t below = bits > 4 ? bits - 4 : 0;
            if (ExtendedRoundsTo(q, std::bit_cast<double>(bits + 4)) & ExtendedRoundsTo(q, std::bit_cast<double>(below)) &
                ((std::fabs(a) > 0x1p-900) | (a == 0))) [[likely]]
                return q;
            return Finite(ExtendedQuotient(a, b));
        }
        return Store(Extended(a) / b);
    }

    [[gnu::always_inline]] double Sin(double x) {
        if (!(std::fabs(x) < DoubleDoubleTrigLimit)) return Store(FpSin(x));
        return SinExact<Fma>(x);
    }

    [[gnu::always_inline]] double Cos(double x) {
        if (!(std::fabs(x) < DoubleDoubleTrigLimit)) return Store(FpCos(x));
        return CosExact<Fma>(x);
    }

    // False when the cosine is within the threshold of 0.
    bool Tan(double x, double& result) {
        if (std::fabs(x) < DoubleDoubleTrigLimit) return TanExact<Fma>(x, Epsilon, result);
        Extended sine, cosine;
        FpSinCos(x, sine, cosine);
        if ((cosine < 0 ? -cosine : cosine) <= Epsilon) return false;
        result = Store(sine / cosine);
        return true;
    }

    bool RoundToInt32(Extended x, std::int32_t& k) {
        if (TryRoundInt32(x, k)) return true;
        if constexpr (Precise) RaiseFpFault(TFpFault::InvalidOperation);
        return false;
    }

    // One factor of the power, rounded through extended to double. Faults are judged once, on
    // the final product: an overflow leaves an infinity that every later factor keeps.
    [[gnu::always_inline]] double PowerStep(double p, double b) {
        if constexpr (Fma) {
            const double q = p * b;
            if (ExtendedRoundsTo(q, std::fma(p, b, -q))) [[likely]]
                return q;
            return ExtendedProduct(p, b);
        }
        return RoundToDouble(Extended(p) * b);
    }

    double PowerProduct(double base, std::uint32_t n);

    bool finite_ = true;
};

// Whether the steps surely run past the budget without an overflow, a zero or a repeating
// product, so that squaring may take over at once. For 1/2 < |base| < 1 with 1 - |base| above
// 2^-50 every step shrinks the product, which can stop only below 2^-1025; for 1 < |base| < 2
// every step grows it, and it stops only at an overflow. A rounding moves a product by a
// relative 2^-52 at most, and the bounds keep a margin for that.
bool StepsOutlastTheBudget(double base) {
    // Only a choice of method, with wide margins: the platform's own long double suffices for it.
    const long double m = std::fabs(static_cast<long double>(base));
    if (m <= 0.5L || m >= 2 || m == 1) return false;
    const long double drift = 0x1p-52L, steps = StepBudget;
    if (m > 1) return steps * (log1pl(m - 1) + drift) < 708;  // ln of the largest double: 709.78
    if (1 - m < 0x1p-50L) return false;
    return steps * (-log1pl(m - 1) + drift) < 700;  // ln 2^1025: 710.5
}

template <bool Precise, bool Fma>
double TMachine<Precise, Fma>::PowerProduct(double base, std::uint32_t n) {
    // p[k] = p[k-1] x base is a function of p[k-1] alone, so once the products repeat they
    // repeat for good and the rest of the count follows.
    double before = 1, product = 1;
    const std::uint32_t steps = n <= StepBudget ? n : StepsOutlastTheBudget(base) ? 0 : StepBudget;
    for (std::uint32_t k = 1; k <= steps; ++k) {
        // A stop reaches even one long power: a few hundred microseconds of steps at most.
        if ((k & 0xFFFF) == 0) CheckStop();
        const double next = PowerStep(product, base);
        const std::uint32_t rest = n - k;
        // A zero stays zero, its sign turning with every negative factor.
        if (next == 0) return std::signbit(base) && (rest & 1) ? -next : next;
        if (next == product) return Checked(next);
        if (next == before) return Checked(rest & 1 ? product : next);
        before = product;
        product = next;
    }
    std::uint32_t rest = n - steps;
    if (rest == 0) return Checked(product);
    const bool negative = std::signbit(product) != (std::signbit(base) && (rest & 1));
    double square = base;
    for (;;) {
        if (rest & 1) product = PowerStep(product, square);
        rest >>= 1;
        if (rest == 0) break;
        square = PowerStep(square, square);
    }
    // Factor by factor, a base between 1/2 and 1 never rounds a subnormal product to 0:
    // round(1 x base) is 1 again. Squaring can; keep the product off zero as the steps would.
    const double magnitude = std::fabs(base);
    if (magnitude > 0.5 && magnitude < 1 && product == 0) {
        const double tiny = std::numeric_limits<double>::denorm_min();
        product = negative ? -tiny : tiny;
    }
    return Checked(product);
}

template <bool Precise, bool Fma>
double TMachine<Precise, Fma>::Power(double base, std::int32_t exponent) {
    const std::uint32_t n =
        exponent < 0 ? 0u - static_cast<std::uint32_t>(exponent) : static_cast<std::uint32_t>(exponent);
    // Factors of an infinite base are exact, so no finite product overflows: the steps give an
    // infinity of the product's sign, its reciprocal 0, or 1 for no factor at all.
    const double product = !std::isinf(base) ? PowerProduct(base, n)
                           : n == 0          ? 1.0
                                             : std::copysign(base, std::signbit(base) && (n & 1) ? -1.0 : 1.0);
    if (exponent >= 0) return product;
    return Store(Extended(1) / product);
}

inline constexpr bool IsVariableKind(unsigned char kind) { return VariableNames.find(static_cast<char>(kind)) != std::string_view::npos; }

// The kinds of item a program holds: the end, a number, a variable, and each row of the
// language table.
constexpr bool IsProgramKind(unsigned kind) {
    return kind == KindEnd || kind == KindNumber || (kind != 0 && IsVariableKind(static_cast<unsigned char>(kind))) ||
           ByteFacts.Operands[kind & 0xFF] != 0;
}

// Calls visit.template operator()<Kind>() with the kind as a constant: one case for each kind of
// item a program holds, taken from the language table, and 0 for any other byte. Dense gives
// every byte a case of its own, so that the jump table spans them all and the jump needs no range
// check: for the single evaluation, which jumps once an item. The evaluation of a curve jumps once
// an operation, and its loops over the samples come out tighter in the smaller function.
#define VESKORAD_KIND(k)                                                              \
    case (k):                                                                         \
        if constexpr (IsProgramKind(k)) {                                             \
            return visit.template operator()<(k)>();                                  \
        } else if constexpr (Dense) {                                                 \
            /* Distinct, so that no range-checked default absorbs it. */              \
            asm("" ::"i"(k));                                                         \
            return visit.template operator()<0>();                                    \
        }                                                                             \
        break;
#define VESKORAD_KINDS4(k) VESKORAD_KIND(k) VESKORAD_KIND(k + 1) VESKORAD_KIND(k + 2) VESKORAD_KIND(k + 3)
#define VESKORAD_KINDS16(k) VESKORAD_KINDS4(k) VESKORAD_KINDS4(k + 4) VESKORAD_KINDS4(k + 8) VESKORAD_KINDS4(k + 12)
#define VESKORAD_KINDS64(k) VESKORAD_KINDS16(k) VESKORAD_KINDS16(k + 16) VESKORAD_KINDS16(k + 32) VESKORAD_KINDS16(k + 48)
template <bool Dense, typename F>
[[gnu::always_inline]] inline auto VisitKind(unsigned char kind, F&& visit) {
    switch (kind) {
        VESKORAD_KINDS64(0u)
        VESKORAD_KINDS64(64u)
        VESKORAD_KINDS64(128u)
        VESKORAD_KINDS64(192u)
    }
    if constexpr (Dense) __builtin_unreachable();
    return visit.template operator()<0>();
}
#undef VESKORAD_KINDS64
#undef VESKORAD_KINDS16
#undef VESKORAD_KINDS4
#undef VESKORAD_KIND


// The variable that an item of this kind reads.
template <unsigned char Kind>
inline double Variable(const TFormulaVariables& vars) {
    if constexpr (Kind == 'R') return vars.R;
    else if constexpr (Kind == 'S') return vars.S;
    else if constexpr (Kind == 'X') return vars.X;
    else if constexpr (Kind == 'Y') return vars.Y;
    else if constexpr (Kind == 'Z') return vars.Z;
    else if constexpr (Kind == 'K') return vars.K;
    else if constexpr (Kind == 'T') return vars.T;
    else return vars.N;
}

template <bool Precise, bool Fma>
template <unsigned char Kind>
[[gnu::always_inline]] inline TStatus TMachine<Precise, Fma>::Operate(double& x, double b, TMessage& message) {
    const auto fail = [&](TMessage text) {
        message = text;
        return TStatus::Message;
    };
    const auto redo = [&] {
        message = TMessage::None;
        return TStatus::Redo;
    };
    if constexpr (Kind == CodeOf("+")) {
        x = Add(x, b);
    } else if constexpr (Kind == CodeOf("-")) {
        x = Add(x, -b);
    } else if constexpr (Kind == CodeOf("*")) {
        x = Multiply(x, b);
    } else if constexpr (Kind == CodeOf("/")) {
        if (std::fabs(b) < EpsilonAbove) return fail(TMessage::DivisionByZero);
        x = Divide(x, b);
    } else if constexpr (Kind == CodeOf("^")) {
        std::int32_t k;
        if (!RoundToInt32(b, k)) return redo();
        if (k == b) {
            x = Power(x, k);
        } else {
            if (x < EpsilonAbove) return fail(TMessage::PowerBase);
            x = Store(FpExp(Extended(b) * FpLn(x)));
        }
    } else if constexpr (Kind == CodeUnaryMinus) {
        x = -x;
    } else if constexpr (Kind == CodeOf("SIN")) {
        x = Sin(x);
    } else if constexpr (Kind == CodeOf("COS")) {
        x = Cos(x);
    } else if constexpr (Kind == CodeOf("EXP")) {
        x = Store(FpExp(x));
    } else if constexpr (Kind == CodeOf("LN")) {
        if (x < EpsilonAbove) return fail(TMessage::Logarithm);
        x = Store(FpLn(x));
    } else if constexpr (Kind == CodeOf("ARCTAN")) {
        x = Store(FpArcTan(x));
    } else if constexpr (Kind == CodeOf("TAN")) {
        // Through a copy: the value in hand, whose address the call would take, stays in a register.
        double tangent;
        if (!Tan(x, tangent)) return fail(TMessage::Tangent);
        x = tangent;
    } else if constexpr (Kind == CodeOf("SQR")) {
        x = Multiply(x, x);
    } else if constexpr (Kind == CodeOf("SQRT")) {
        if (x < 0) return fail(TMessage::SquareRoot);
        x = Store(FpSqrt(x));
    } else if constexpr (Kind == CodeOf("ABS")) {
        x = std::fabs(x);
    } else if constexpr (Kind == CodeOf("ARCSIN")) {
        if (x > -1 && x < 1) {
            const Extended e = x;
            x = Store(FpArcTan(e / FpSqrt(1 - e * e)));
        } else if (x == -1) {
            x = StoredMinusHalfPi;
        } else if (x == 1) {
            x = StoredHalfPi;
        } else {
            return fail(TMessage::ArcSin);
        }
    } else if constexpr (Kind == CodeOf("ARCCOS")) {
        if (x > -1 && x < 1) {
            const Extended e = x;
            x = Store(ExtHalfPi - FpArcTan(e / FpSqrt(1 - e * e)));
        } else if (x == -1) {
            x = StoredPi;
        } else if (x == 1) {
            x = 0;
        } else {
            return fail(TMessage::ArcCos);
        }
    } else if constexpr (Kind == CodeOf("FA")) {
        if (x < 0) return fail(TMessage::Factorial);
        std::int32_t k;
        if (!RoundToInt32(x, k)) return redo();
        if (k != x) return fail(TMessage::Factorial);
        x = Factorial(k);
    } else {
        // A byte that no row of the language table has; a row without its branch above stops here.
        static_assert(Kind == 0, "an operation of the language table has no evaluation");
        return fail(TMessage::BadFormula);
    }
    return TStatus::Ok;
}

// Fast mode answers Redo wherever the precise mode could answer otherwise.
template <bool Precise, bool Fma>
[[gnu::always_inline]] inline TStatus TMachine<Precise, Fma>::Run(const TFormulaVariables& vars,
                                                                  const TPostfixCode& code, double& result,
                                                                  TMessage& message) {
    // The top two values live in x and y, so that a chain of operations stays in registers;
    // stack[i + 1] holds the i-th value from the bottom for the values below them.
    double stack[256];
    double x = 0, y = 0;
    int depth = 0;
    const auto fail = [&](TMessage text) __attribute__((always_inline)) {
        message = text;
        return Precise ? TStatus::Message : TStatus::Redo;
    };
    const auto push = [&](double value) __attribute__((always_inline)) {
        stack[depth] = y;
        y = x;
        x = value;
        ++depth;
    };
    // Each binary case pops its right operand into b; the result replaces the left one in x.
    const auto pop = [&](double& b) __attribute__((always_inline)) {
        b = x;
        --depth;
        x = y;
        y = stack[depth];
    };
    // A program whose last slot holds the end marker ends within the array; the fast run
    // counts on that and leaves any other program to the precise one, which counts the slots.
    if constexpr (!Precise)
        if (code.back().Kind != KindEnd) return TStatus::Redo;
    const TPostfixItem* const last = code.data() + code.size();
    for (const TPostfixItem* item = code.data();; ++item) {
        if constexpr (Precise)
            if (item == last) break;
        // The end, a value to push, or an operation on the top values; only an operation can
        // find too few values, and each checks against its own constant count.
        TStatus status = TStatus::Ok;
        const bool more = VisitKind<true>(item->Kind, [&]<unsigned char Kind>() __attribute__((always_inline)) {
            if constexpr (Kind == KindEnd) {
                return false;
            } else if constexpr (Kind == KindNumber) {
                push(item->Value);
            } else if constexpr (IsVariableKind(Kind)) {
                push(Variable<Kind>(vars));
            } else {
                if (depth < ByteFacts.Operands[Kind]) [[unlikely]] {
                    message = TMessage::BadFormula;
                    status = TStatus::Message;
                    return true;
                }
                double b = 0;
                if constexpr (Kind != 0 && ByteFacts.Binary[Kind]) pop(b);
                status = Operate<Kind>(x, b, message);
            }
            return true;
        });
        if (!more) break;
        if (status != TStatus::Ok) [[unlikely]]
            return message != TMessage::None ? fail(message) : TStatus::Redo;
    }
    if (!finite_) return TStatus::Redo;
    if (depth < 1) return fail(TMessage::BadFormula);
    result = x;
    return depth == 1 ? TStatus::Ok : fail(TMessage::BadFormula);
}

TStatus RunPrecisely(const TFormulaVariables& vars, const TPostfixCode& code, double& result, TMessage& message) {
    return TMachine<true, false>().Run(vars, code, result, message);
}

// The software extended type stands for processors without FMA (WebAssembly), so it takes their path.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(VESKORAD_SOFT_FLAGS)
#define VESKORAD_FMA_DISPATCH 1
[[gnu::target("fma")]] TStatus RunPreciselyFma(const TFormulaVariables& vars, const TPostfixCode& code,
                                               double& result, TMessage& message) {
    return TMachine<true, true>().Run(vars, code, result, message);
}
#endif

// The precise run after a fast run that could not answer, with the same sine and cosine to the
// last bit; kept out of line so that the common path stays small.
template <bool Fma>
[[gnu::noinline, gnu::cold]] double EvalPrecisely(const TFormulaVariables& vars, const TPostfixCode& code,
                                                   TMessage& message) {
    double result = 0;
    message = TMessage::None;
    FpClear();
    TStatus status;
#ifdef VESKORAD_FMA_DISPATCH
    if constexpr (Fma)
        status = RunPreciselyFma(vars, code, result, message);
    else
#endif
        status = RunPrecisely(vars, code, result, message);
    if (status != TStatus::Message) message = TMessage::None;
    return result;
}

// Out of line, so that an evaluation without a message saves no registers for a string's assignment.
[[gnu::noinline]] void WriteMessage(TMessage message, std::string& errorText) {
    errorText = MessageRow(message).Text;
}

double WithText(double result, TMessage message, std::string& errorText) {
    if (message != TMessage::None) [[unlikely]]
        WriteMessage(message, errorText);
    return result;
}

double Evaluate(const TFormulaVariables& vars, const TPostfixCode& code, TMessage& message) {
    double result;
    if (TMachine<false, false>().Run(vars, code, result, message) == TStatus::Ok) [[likely]] {
        message = TMessage::None;
        return result;
    }
    return EvalPrecisely<false>(vars, code, message);
}

#ifdef VESKORAD_FMA_DISPATCH
[[gnu::target("fma")]] double EvaluateFma(const TFormulaVariables& vars, const TPostfixCode& code,
                                          TMessage& message) {
    double result;
    if (TMachine<false, true>().Run(vars, code, result, message) == TStatus::Ok) [[likely]] {
        message = TMessage::None;
        return result;
    }
    return EvalPrecisely<true>(vars, code, message);
}
#endif

// The same with the message as the caller's text, which an evaluation that the fast run answers
// leaves alone: one call from EvalFormula, and no message handed back through memory.
double EvaluateToText(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText) {
    double result;
    TMessage message;
    if (TMachine<false, false>().Run(vars, code, result, message) == TStatus::Ok) [[likely]]
        return result;
    result = EvalPrecisely<false>(vars, code, message);
    return WithText(result, message, errorText);
}

#ifdef VESKORAD_FMA_DISPATCH
[[gnu::target("fma")]] double EvaluateFmaToText(const TFormulaVariables& vars, const TPostfixCode& code,
                                                std::string& errorText) {
    double result;
    TMessage message;
    if (TMachine<false, true>().Run(vars, code, result, message) == TStatus::Ok) [[likely]]
        return result;
    result = EvalPrecisely<true>(vars, code, message);
    return WithText(result, message, errorText);
}
#endif

// The evaluation of a whole curve: the program runs once, each operation as a loop over the
// samples. A value that does not read the running parameter stays one number (a curve's
// invariant part, computed once); the others are columns, one value a sample. The operations are
// the single evaluation's fast ones, so every value is bit for bit the same; a sample at which an
// operation answers other than Ok, or leaves a value that is not finite, is marked for the single
// evaluation, and so are all samples where an invariant part does.
template <bool Fma>
[[gnu::always_inline]] inline void RunBulk(const TFormulaVariables& vars, char running, const double* values, int n,
                                           const TPostfixCode& code, double* out, unsigned char* ok) {
    std::fill(ok, ok + n, 0);
    if (n <= 0 || code.back().Kind != KindEnd) return;
    struct TEntry {
        int Column;  // NoColumn for a number, RunningColumn for the running parameter, else its slot
        double Number;
    };
    constexpr int NoColumn = -1, RunningColumn = -2;
    thread_local std::vector<double> slots;
    thread_local std::vector<unsigned char> bad;
    bad.assign(static_cast<std::size_t>(n), 0);
    TEntry stack[256];
    int depth = 0;
    const std::size_t width = static_cast<std::size_t>(n);
    const auto column = [&](int slot) __attribute__((always_inline)) {
        return slots.data() + static_cast<std::size_t>(slot) * width;
    };
    const auto read = [&](const TEntry& e) __attribute__((always_inline)) -> const double* {
        return e.Column == RunningColumn ? values : e.Column >= 0 ? column(e.Column) : nullptr;
    };
    TMachine<false, Fma> machine;
    for (const TPostfixItem* item = code.data();; ++item) {
        const unsigned char kind = item->Kind;
        if (depth < ByteFacts.Operands[kind]) return;
        bool failed = false;
        // Inlined, so that the operations take the caller's instruction set.
        const bool more = VisitKind<false>(kind, [&]<unsigned char Kind>() __attribute__((always_inline)) {
            if constexpr (Kind == KindEnd) {
                return false;
            } else if constexpr (Kind == KindNumber) {
                stack[depth++] = {NoColumn, item->Value};
            } else if constexpr (IsVariableKind(Kind)) {
                if (Kind == static_cast<unsigned char>(running))
                    stack[depth++] = {RunningColumn, 0};
                else
                    stack[depth++] = {NoColumn, Variable<Kind>(vars)};
            } else {
                TEntry right{NoColumn, 0};
                if constexpr (Kind != 0 && ByteFacts.Binary[Kind]) right = stack[--depth];
                TEntry& left = stack[depth - 1];
                const double *a = read(left), *b = read(right);
                TMessage message;
                if (!a && !b) {
                    double x = left.Number;
                    machine.Restart();
                    if (machine.template Operate<Kind>(x, right.Number, message) != TStatus::Ok ||
                        !machine.AllFinite() || !(std::fabs(x) <= std::numeric_limits<double>::max())) {
                        failed = true;
                        return true;
                    }
                    left.Number = x;
                    return true;
                }
                const int slot = depth - 1;
                if (slots.size() < (static_cast<std::size_t>(slot) + 1) * width) {
                    // Growing moves the columns; the operands are read again from their slots.
                    slots.resize((static_cast<std::size_t>(slot) + 1) * width);
                    a = read(left);
                    b = read(right);
                }
                double* const to = column(slot);
                for (int k = 0; k < n; ++k) {
                    double x = a ? a[k] : left.Number;
                    machine.Restart();
                    const bool fine = machine.template Operate<Kind>(x, b ? b[k] : right.Number, message) == TStatus::Ok;
                    bad[static_cast<std::size_t>(k)] |=
                        !fine | !machine.AllFinite() | !(std::fabs(x) <= std::numeric_limits<double>::max());
                    to[k] = x;
                }
                left.Column = slot;
            }
            return true;
        });
        if (failed) return;
        if (!more) break;
    }
    if (depth != 1) return;
    const double* const result = read(stack[0]);
    for (int k = 0; k < n; ++k) {
        out[k] = result ? result[k] : stack[0].Number;
        ok[k] = !bad[static_cast<std::size_t>(k)];
    }
}

void EvaluateBulk(const TFormulaVariables& vars, char running, const double* values, int n, const TPostfixCode& code,
                  double* out, unsigned char* ok) {
    RunBulk<false>(vars, running, values, n, code, out, ok);
}

#ifdef VESKORAD_FMA_DISPATCH
[[gnu::target("fma")]] void EvaluateBulkFma(const TFormulaVariables& vars, char running, const double* values, int n,
                                            const TPostfixCode& code, double* out, unsigned char* ok) {
    RunBulk<true>(vars, running, values, n, code, out, ok);
}
#endif

using TEvaluate = double (*)(const TFormulaVariables&, const TPostfixCode&, TMessage&);

double ChooseEvaluator(const TFormulaVariables& vars, const TPostfixCode& code, TMessage& message);

// Starts at the chooser, a constant, so that an evaluation during static initialisation works too.
std::atomic<TEvaluate> Evaluator{ChooseEvaluator};

#ifdef VESKORAD_FMA_DISPATCH
bool ProcessorHasFma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}
#endif

double ChooseEvaluator(const TFormulaVariables& vars, const TPostfixCode& code, TMessage& message) {
    TEvaluate chosen = Evaluate;
#ifdef VESKORAD_FMA_DISPATCH
    if (ProcessorHasFma()) chosen = EvaluateFma;
#endif
    Evaluator.store(chosen, std::memory_order_relaxed);
    return chosen(vars, code, message);
}

using TEvaluateToText = double (*)(const TFormulaVariables&, const TPostfixCode&, std::string&);

double ChooseTextEvaluator(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText);

std::atomic<TEvaluateToText> TextEvaluator{ChooseTextEvaluator};

double ChooseTextEvaluator(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText) {
    TEvaluateToText chosen = EvaluateToText;
#ifdef VESKORAD_FMA_DISPATCH
    if (ProcessorHasFma()) chosen = EvaluateFmaToText;
#endif
    TextEvaluator.store(chosen, std::memory_order_relaxed);
    return chosen(vars, code, errorText);
}

// A text on entry: a compile message is kept and stops the evaluation, anything else is cleared.
// The compiler hands its message over as text, so this is where the text becomes a message again.
bool KeepsCompileMessage(std::string& errorText) {
    if (CompileMessageOfText(errorText) != TMessage::None) return true;
    errorText.clear();
    return false;
}

[[gnu::noinline]] double EvalAfterText(const TFormulaVariables& vars, const TPostfixCode& code,
                                       std::string& errorText) {
    if (KeepsCompileMessage(errorText)) return 0;
    TMessage message;
    const double result = Evaluator.load(std::memory_order_relaxed)(vars, code, message);
    return WithText(result, message, errorText);
}

}  // namespace

double EvalFormula(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText) {
    if (!errorText.empty()) [[unlikely]]
        return EvalAfterText(vars, code, errorText);
    return TextEvaluator.load(std::memory_order_relaxed)(vars, code, errorText);
}

double EvalCompiled(const TFormulaVariables& vars, const TPostfixCode& code, TMessage& message) {
    return Evaluator.load(std::memory_order_relaxed)(vars, code, message);
}

double EvalFormulaPortable(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText) {
    if (KeepsCompileMessage(errorText)) return 0;
    TMessage message;
    const double result = Evaluate(vars, code, message);
    return WithText(result, message, errorText);
}

void EvalFormulaBulk(const TFormulaVariables& vars, char running, const double* runningValues, int count,
                     const TPostfixCode& code, double* out, unsigned char* ok) {
#ifdef VESKORAD_FMA_DISPATCH
    static const bool fma = ProcessorHasFma();
    if (fma)
        EvaluateBulkFma(vars, running, runningValues, count, code, out, ok);
    else
#endif
        EvaluateBulk(vars, running, runningValues, count, code, out, ok);
    // A sample that faulted left its flags raised; the single evaluation that it goes to starts clear.
    FpClear();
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

bool ConstantFormulaValue(const std::string& text, double& value) {
    if (text.find(',') != std::string::npos) return false;
    try {
        TPostfixCode code;
        if (CompileFormula(text, code) != TCompileStatus::Compiled || !VariablesRead(code).empty()) return false;
        TMessage message;
        const double result = EvalCompiled({}, code, message);
        if (message != TMessage::None) return false;
        value = result;
        return true;
    } catch (const FloatingPointError&) {
        // A number in the text or the value itself beyond the range.
        FpClear();
        return false;
    }
}
