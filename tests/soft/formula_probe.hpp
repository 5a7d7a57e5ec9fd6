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

}  // namespace

// The software type's build of ProbeFormula (tests/soft/probe.cpp).
extern "C" void SoftProbeFormula(const char* text, const TProbeSample* samples, int count, TProbeOutcome* out);
