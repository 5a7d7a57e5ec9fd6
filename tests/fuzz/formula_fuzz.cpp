// Feeds arbitrary bytes through the whole formula engine and the number formatting. A
// floating-point error is an expected outcome; anything else that breaks a contract traps, so
// that the fuzzer reports it.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "formula/cancel.hpp"
#include "formula/check.hpp"
#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/eval_portable.hpp"
#include "formula/fpenv.hpp"
#include "formula/language.hpp"
#include "formula/messages.hpp"
#include "formula/number.hpp"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Success (empty) or one of the evaluator's own messages.
bool IsEvalText(const std::string& text) {
    if (text.empty()) return true;
    for (const TMessageRow& row : MessageTable)
        if (row.Kind == TMessageKind::Evaluation && text == row.Text) return true;
    return false;
}

bool IsCompileText(const std::string& text) {
    return text == MessageRow(TMessage::CompileBadFormula).Text || text == MessageRow(TMessage::CompileBadNumber).Text;
}

// The bytes an encoded formula may hold: the operations' codes, the variables, PI's "P",
// digits, the point and the parentheses.
bool IsEncodedByte(unsigned char byte) {
    return ByteFacts.Precedence[byte] != 0 || VariableNames.find(static_cast<char>(byte)) != std::string_view::npos ||
           byte == KindPi || std::string_view("().0123456789").find(static_cast<char>(byte)) != std::string_view::npos;
}

bool IsDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Every token but a parenthesis becomes one program item: a run of digits and points, a
// variable, PI, an operator, a function or the unary minus.
std::size_t ItemsOf(const std::string& encoded) {
    std::size_t items = 0;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (IsDigitOrPoint(encoded[i])) {
            while (i + 1 < encoded.size() && IsDigitOrPoint(encoded[i + 1])) ++i;
            ++items;
        } else if (encoded[i] != '(' && encoded[i] != ')') {
            ++items;
        }
    }
    return items;
}

void CheckEncoding(const std::string& text) {
    const std::string encoded = CheckFormula(text);
    if (encoded == MessageRow(TMessage::CompileBadFormula).Text) return;
    Require(encoded.size() <= text.size());
    for (const char c : encoded) Require(IsEncodedByte(static_cast<unsigned char>(c)));
}

void CheckProgram(const TPostfixCode& code, const std::string& text) {
    std::size_t end = 0;
    while (end < code.size() && code[end].Kind != KindEnd) ++end;
    Require(end < code.size());
    Require(end == ItemsOf(CheckFormula(text)));
    for (std::size_t i = end; i < code.size(); ++i) Require(code[i].Kind == KindEnd && code[i].Value == 0);
}

struct TOutcome {
    bool Raised = false;
    TFpFault Fault = TFpFault::Overflow;
    std::string Error;
    double Value = 0;
};

template <typename TEvaluator>
TOutcome Run(TEvaluator evaluate, const TFormulaVariables& vars, const TPostfixCode& code, const std::string& entry) {
    TOutcome out;
    out.Error = entry;
    try {
        out.Value = evaluate(vars, code, out.Error);
    } catch (const FloatingPointError& e) {
        out.Raised = true;
        out.Fault = e.Fault();
    }
    return out;
}

// Both evaluators must end the same way, and with the same value when they succeed.
void Evaluate(const TPostfixCode& code, const std::string& compileError) {
    for (const TFormulaVariables& vars : {TFormulaVariables{0, 0}, TFormulaVariables{0.5, -3.75},
                                          TFormulaVariables{6.29, 3.15}, TFormulaVariables{-1e300, 1e-300}}) {
        const TOutcome chosen = Run(EvalFormula, vars, code, compileError);
        const TOutcome portable = Run(EvalFormulaPortable, vars, code, compileError);
        Require(chosen.Raised == portable.Raised && chosen.Error == portable.Error);
        if (chosen.Raised) {
            Require(chosen.Fault == portable.Fault);
            continue;
        }
        Require(compileError.empty() ? IsEvalText(chosen.Error) : chosen.Error == compileError);
        if (chosen.Error.empty())
            Require(std::bit_cast<std::uint64_t>(chosen.Value) == std::bit_cast<std::uint64_t>(portable.Value));
    }
}

// A whole curve at once: wherever the bulk evaluation vouches for a sample, the single evaluation
// gives that value to the bit, with no message and no fault.
void EvaluateCurve(const TPostfixCode& code) {
    // Few samples: a formula of 255 items can take a second a sample in this build.
    constexpr int Samples = 3;
    const double values[Samples] = {0.5, -1e300, 6.29};
    for (const char running : {'R', 'S'}) {
        const TFormulaVariables fixed{1.25, -0.5};
        double out[Samples];
        unsigned char ok[Samples];
        EvalFormulaBulk(fixed, running, values, Samples, code, out, ok);
        for (int k = 0; k < Samples; ++k) {
            if (!ok[k]) continue;
            TFormulaVariables vars = fixed;
            (running == 'R' ? vars.R : vars.S) = values[k];
            const TOutcome single = Run(EvalFormula, vars, code, "");
            Require(!single.Raised && single.Error.empty());
            Require(std::bit_cast<std::uint64_t>(single.Value) == std::bit_cast<std::uint64_t>(out[k]));
        }
    }
}

// Every text has at most 255 characters and is padded to the width; the text of a finite number
// reads back with ParseReal to within the rounding of its last written digit.
void CheckFormatted(double number, int width, int decimals) {
    const std::string text = FormatFixed(number, width, decimals);
    Require(text.size() <= 255);
    Require(text.size() >= static_cast<std::size_t>(std::clamp(width, 0, 255)));
    if (!std::isfinite(number)) return;
    std::int32_t errorPos = -1;
    const Extended back = ParseReal(text, errorPos);
    Require(errorPos == 0);
    Require(std::signbit(back) == std::signbit(number));
    const Extended m = std::fabs(static_cast<Extended>(number));
    Extended bound;
    if (m < 0x1p120L) {
        // Eighteen significant digits, and below 10 none after the seventeenth decimal.
        const int written = std::clamp(decimals, 0, 216);
        bound = 0.5L * std::pow(10.0L, -written) + 1e-17L + m * 1e-16L;
    } else {
        const int digits = std::clamp(width - 8, 2, 18);
        bound = m * (0.5L * std::pow(10.0L, 1 - digits) + 1e-16L);
    }
    Require(std::fabs(back - static_cast<Extended>(number)) <= bound);
}

// The panel's call on the value that the text converts to, and a call with a number, width and
// decimals taken from the bytes themselves.
void Format(const std::uint8_t* data, std::size_t size, const std::string& text) {
    bool stored = true;
    double value = 0;
    try {
        std::int32_t errorPos = -1;
        value = StoreDouble(ParseReal(text, errorPos));
    } catch (const FloatingPointError&) {
        stored = false;
    }
    FpClear();
    if (stored) CheckFormatted(value, 4, 2);
    if (size < 10) return;
    double number;
    std::memcpy(&number, data, sizeof number);
    const int width = static_cast<std::int8_t>(data[8]) * 3, decimals = static_cast<std::int8_t>(data[9]) * 2;
    CheckFormatted(number, width, decimals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // About 33 million steps of powers an input: a formula of powers stepped exactly, slow
    // by design, ends there, and the time limit catches any other slowness.
    CheckpointAllowance = 512;
    CheckEncoding(text);

    TPostfixCode code;
    for (TPostfixItem& item : code) item = {KindEnd, 0};
    std::string error = "stale";
    try {
        CompileFormula(text, error, code);
        Require(error.empty() || IsCompileText(error));
        if (error.empty()) CheckProgram(code, text);
        Evaluate(code, error);
        if (error.empty()) EvaluateCurve(code);
    } catch (const FloatingPointError&) {
    } catch (const TStopped&) {
    }
    CheckpointAllowance = -1;

    try {
        std::int32_t errorPos = -1;
        StoreDouble(ParseReal(text, errorPos));
        Require(errorPos >= 0 && static_cast<std::size_t>(errorPos) <= size + 1);
    } catch (const FloatingPointError&) {
    }

    Format(data, size, text);
    return 0;
}
