#pragma once
// One formula compiled and evaluated at many samples, each sample's value, message or fault: the
// same code built on the hardware's extended type and on the software one, so that a test can
// hold the two to each other.

#include <cstdint>
#include <string>

#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/messages.hpp"
#include "formula/soft_extended.hpp"

struct TProbeSample {
    double R, S;
};

struct TProbeOutcome {
    double Value;
    TMessage Message;  // a fault as its message too
};

namespace {

inline TMessage FaultMessage(const FloatingPointError& e) { return e.Message(); }

inline void ProbeFormula(const char* text, const TProbeSample* samples, int count, TProbeOutcome* out) {
    TPostfixCode code;
    TMessage compiled = TMessage::None;
    try {
        const TCompileStatus status = CompileFormula(text, code);
        compiled = CompileMessageOf(status);
    } catch (const FloatingPointError& e) {
        compiled = FaultMessage(e);
    }
    for (int k = 0; k < count; ++k) {
        out[k] = {0, compiled};
        if (compiled != TMessage::None) continue;
        TFormulaVariables vars;
        vars.R = samples[k].R;
        vars.S = samples[k].S;
        try {
            TMessage message = TMessage::None;
            out[k].Value = EvalCompiled(vars, code, message);
            out[k].Message = message;
        } catch (const FloatingPointError& e) {
            out[k].Message = FaultMessage(e);
        }
    }
}

// The extended functions of formula/fpenv.hpp at extended operands, their results as the x87 holds them.
enum class TProbeFunction : int { Sin, Cos, ArcTan, Ln, Exp, Sqrt };

inline TSoftExtended ProbeBits(Extended x) {
#ifdef VESKORAD_SOFT_FLAGS
    return x;
#else
    return TSoftExtended::FromNative(x);
#endif
}

inline Extended ProbeValue(TSoftExtended x) {
#ifdef VESKORAD_SOFT_FLAGS
    return x;
#else
    return x.ToNative();
#endif
}

inline void ProbeFunction(TProbeFunction function, const TSoftExtended* operands, int count, TSoftExtended* out) {
    for (int k = 0; k < count; ++k) {
        const Extended x = ProbeValue(operands[k]);
        Extended y = 0;
        switch (function) {
        case TProbeFunction::Sin: y = FpSin(x); break;
        case TProbeFunction::Cos: y = FpCos(x); break;
        case TProbeFunction::ArcTan: y = FpArcTan(x); break;
        case TProbeFunction::Ln: y = FpLn(x); break;
        case TProbeFunction::Exp: y = FpExp(x); break;
        case TProbeFunction::Sqrt: y = FpSqrt(x); break;
        }
        out[k] = ProbeBits(y);
    }
}

}  // namespace

// The software type's builds of ProbeFormula and ProbeFunction (tests/soft/probe.cpp).
extern "C" void SoftProbeFormula(const char* text, const TProbeSample* samples, int count, TProbeOutcome* out);
extern "C" void SoftProbeFunction(TProbeFunction function, const TSoftExtended* operands, int count,
                                  TSoftExtended* out);
