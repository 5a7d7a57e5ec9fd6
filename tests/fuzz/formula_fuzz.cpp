// Feeds arbitrary bytes through the whole formula engine. A floating-point error is an expected
// outcome; anything else that breaks a contract traps, so that the fuzzer reports it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formula/check.hpp"
#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/number.hpp"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

bool IsEvalText(const std::string& text) {
    for (const char* message :
         {"", "Chybný výraz", "Dělení nulou", "Nepřípustný základ reálné mocniny", "Nepřípustný argument logaritmu",
          "Nedefinovaný tangens", "Záporný argument odmocniny", "Nepřípustný argument arcsin",
          "Nepřípustný argument arccos", "Nepřípustný argument faktoriálu"})
        if (text == message) return true;
    return false;
}

void CheckEncoding(const std::string& text) {
    const std::string encoded = CheckFormula(text);
    if (encoded == CompileBadFormula) return;
    Require(encoded.size() <= text.size());
    for (const char c : encoded) {
        const auto byte = static_cast<unsigned char>(c);
        Require((byte >= 0xC7 && byte <= 0xD3) ||
                std::string_view("()*+-./0123456789KNPRSTXYZ^").find(c) != std::string_view::npos);
    }
}

void CheckProgram(const TPostfixCode& code) {
    std::size_t end = 0;
    while (end < code.size() && code[end].Kind != KindEnd) ++end;
    Require(end < code.size());
    for (std::size_t i = end; i < code.size(); ++i) Require(code[i].Kind == KindEnd && code[i].Value == 0);
}

void Evaluate(const TPostfixCode& code, const std::string& compileError) {
    for (const TFormulaVariables& vars : {TFormulaVariables{0, 0}, TFormulaVariables{0.5, -3.75},
                                          TFormulaVariables{6.29, 3.15}, TFormulaVariables{-1e300, 1e-300}}) {
        std::string error = compileError;
        try {
            EvalFormula(vars, code, error);
        } catch (const FloatingPointError&) {
            continue;
        }
        Require(compileError.empty() ? IsEvalText(error) : error == compileError);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckEncoding(text);

    TPostfixCode code;
    for (TPostfixItem& item : code) item = {KindEnd, 0};
    std::string error = "stale";
    try {
        CompileFormula(text, error, code);
        Require(error.empty() || error == CompileBadFormula || error == CompileBadNumber);
        CheckProgram(code);
        Evaluate(code, error);
    } catch (const FloatingPointError&) {
    }

    try {
        std::int32_t errorPos = -1;
        StoreDouble(ParseReal(text, errorPos));
        Require(errorPos >= 0 && static_cast<std::size_t>(errorPos) <= size + 1);
    } catch (const FloatingPointError&) {
    }
    return 0;
}
