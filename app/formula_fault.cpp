/*
 * Traces a formula message back to its formula and to the part of the text that causes it, and
 * words the result for the user. It works by compiling the text again and, where that succeeds,
 * evaluating it. FormulaProblem is the basic test: ProblemPart applies it to ever longer
 * beginnings of a formula, SpaceHint to the formula without its spaces. LocateFormulaFault fills
 * the TFormulaFault that MessageDetail turns into a sentence, and its Part has the form that
 * PointAtPart underlines. Nothing is kept between calls.
 */
#include "app/formula_fault.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/compile.hpp"
#include "formula/fpenv.hpp"
#include "formula/messages.hpp"
#include "formula/plain_text.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"

namespace {

// The evaluator's message at `vars`; a fault counts as a value, since it is no message.
TMessage EvalMessage(const TPostfixCode& code, const TFormulaVariables& vars) {
    TMessage message = TMessage::None;
    try {
        EvalCompiled(vars, code, message);
    } catch (const FloatingPointError&) {
        // The fault is dealt with here and goes no further, so it is cleared before the caller
        // evaluates anything else.
        FpClear();
        return TMessage::None;
    }
    return message;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; }

// Names, numbers and single characters (a UTF-8 sequence counts as one), as the user sees them.
std::vector<TTextRange> Tokens(const std::string& text) {
    // The ranges follow each other without gaps and cover the whole text, spaces included:
    // "2*cos(r)" gives "2", "*", "cos", "(", "r" and ")".
    std::vector<TTextRange> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const auto run = [&](bool (*part)(char)) {
            while (i < text.size() && part(text[i])) ++i;
        };
        if (IsLetter(text[i])) {
            run(IsLetter);
        } else if (IsNumberChar(text[i])) {
            run(IsNumberChar);
        } else {
            // Takes at least one byte whatever it is, so the outer loop advances even on a stray
            // continuation byte.
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        }
        tokens.push_back({start, i - start});
    }
    return tokens;
}

// Whether some ending turns `prefix` into a formula without a problem.
bool CanContinue(const std::string& prefix) {
    int open = 0;
    for (char c : prefix) {
        if (c == '(') ++open;
        // A ")" without its "(" cannot be repaired by anything that follows, so the prefix is
        // rejected at once.
        if (c == ')' && --open < 0) return false;
    }
    const std::string closing(static_cast<std::size_t>(open), ')');
    // "()" holds no value and so hides a missing operator, as in "2(": an opening wants content.
    const bool wantsContent = !prefix.empty() && prefix.back() == '(';
    // Three endings stand for all possible ones: nothing for a finished prefix, "1" where an
    // operand is due ("r*" becomes "r*1"), and "(1)" after a function name ("cos" becomes
    // "cos(1)"). The parentheses still open are closed after the ending.
    for (const char* ending : {"", "1", "(1)"})
        if (!(wantsContent && *ending == '\0') && FormulaProblem(prefix + ending + closing) == TMessage::None) return true;
    return false;
}

}  // namespace

// Messages other than BadFormula that arise at these variables are dropped, since they depend on
// the values; a floating-point fault is already no message in EvalMessage.
TMessage FormulaProblem(const std::string& formula) {
    TPostfixCode code;
    if (const TCompileStatus status = CompileFormula(formula, code); status != TCompileStatus::Compiled)
        return CompileMessageOf(status);
    // A formula that leaves no value or more than one does so for every r and s.
    return EvalMessage(code, {}) == TMessage::BadFormula ? TMessage::BadFormula : TMessage::None;
}

// Expects a formula that FormulaProblem rejects; for a good one it would still return a part, the
// last token. In "r*)" the beginnings "r" and "r*" can go on but "r*)" cannot, so the result is
// {2, 1}. Each token costs up to three compilations.
TTextRange ProblemPart(const std::string& formula) {
    const std::vector<TTextRange> tokens = Tokens(formula);
    for (const TTextRange& token : tokens)
        if (!CanContinue(formula.substr(0, token.Start + token.Length))) return token;
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < formula.size(); ++i) {
        if (formula[i] == '(') open.push_back(i);
        if (formula[i] == ')' && !open.empty()) open.pop_back();
    }
    // The innermost unclosed "(" is on top of the stack: "(r+(s" leaves 0 and 3, and the one at 3
    // is returned.
    if (!open.empty()) return {open.back(), 1};
    // Every beginning can be completed: the text ends too early, at its last token.
    if (!tokens.empty()) return tokens.back();
    return {0, formula.size()};
}

TFormulaFault LocateFormulaFault(const TPanelTexts& texts, const TFormulaVariables& vars, TMessage message) {
    TFormulaFault fault;
    if (KindOf(message) == TMessageKind::Compile) {
        // There is no early exit, on purpose: a later formula that fails overwrites an earlier
        // one, because the plot reports the last.
        for (int f = 0; f < 3; ++f) {
            TPostfixCode code;
            if (CompileFormula(texts.*FormulaFields[f], code) != TCompileStatus::Compiled) fault.Formula = f;
        }
    } else if (KindOf(message) == TMessageKind::Evaluation) {
        // Stops at the first formula that gives the message. One that gives a different message
        // ends the search too, and Formula then stays -1.
        for (int f = 0; f < 3 && fault.Formula < 0; ++f) {
            TPostfixCode code;
            const TCompileStatus status = CompileFormula(texts.*FormulaFields[f], code);
            const TMessage found = status == TCompileStatus::Compiled ? EvalMessage(code, vars) : CompileMessageOf(status);
            if (found == message) fault.Formula = f;
            else if (found != TMessage::None) break;
        }
        // Only "Chybný výraz" arises whatever the values are.
        if (fault.Formula >= 0 && message != TMessage::BadFormula) {
            fault.AtSample = true;
            fault.R = vars.R;
            fault.S = vars.S;
        }
    }
    if (fault.Formula < 0) return fault;
    const std::string& formula = texts.*FormulaFields[fault.Formula];
    // A formula that fails only at some values has no wrong token, so its whole text is the part.
    fault.Part = FormulaProblem(formula) == TMessage::None ? TTextRange{0, formula.size()} : ProblemPart(formula);
    return fault;
}

const char* FormulaName(int formula) {
    static constexpr const char* names[] = {"x(r,s)", "y(r,s)", "z(r,s)"};
    return formula >= 0 && formula < 3 ? names[formula] : "";
}

std::string MessageDetail(TMessage message, const TFormulaFault& fault, const TPanelTexts& texts) {
    std::string detail(MessageMeaning(message));
    if (fault.Formula >= 0) {
        std::string where = std::string("In the formula ") + FormulaName(fault.Formula);
        if (fault.AtSample) where += " at r = " + ShortestFieldText(fault.R) + ", s = " + ShortestFieldText(fault.S);
        detail = where + ": " + detail;
    }
    // This advice depends on the angle fields alone, not on `fault`, and both sentences are added
    // when both fields read zero.
    if (message == TMessage::FaultDivisionByZero) {
        const auto readsZero = [](const std::string& text) {
            try {
                return ReadNumber(text) == 0;
            } catch (const FloatingPointError&) {
                // A field whose number faults is not zero, and its fault must not disturb the
                // message being worded.
                FpClear();
                return false;
            }
        };
        if (readsZero(texts.EditAlfa)) detail += " Use 360 for a horizontal angle of 0.";
        if (readsZero(texts.EditBeta)) detail += " A vertical angle of 0 is not possible; use 0.01.";
    }
    return detail;
}

std::string ObjectMessageDetail(TMessage message, const TSceneObject& object, const TObjectFault& fault) {
    return ObjectFaultPlace(object, fault) + ": " + std::string(MessageMeaning(message));
}

std::vector<std::string> UnsetLetterNotes(const std::string& text, int formula, std::string_view valued) {
    TPostfixCode code;
    if (CompileFormula(text, code) != TCompileStatus::Compiled) return {};
    const std::string read = VariablesRead(code);
    std::vector<std::string> notes;
    // In the order a user thinks of them: the coordinates first, then the other letters.
    for (const char letter : std::string_view("XYZKNT")) {
        // `read` holds capital letters and `valued` lower-case ones, hence the conversion between
        // the two searches. With "k" in `valued`, "k*r+t" gets a line for t only.
        if (read.find(letter) == std::string::npos) continue;
        const char lower = static_cast<char>(letter - 'A' + 'a');
        if (valued.find(lower) != std::string_view::npos) continue;
        notes.push_back(std::string(1, lower) + " reads 0 in " + FormulaName(formula) + "; the parameters are r and s");
    }
    return notes;
}

std::vector<std::string> UnsetLetterNotes(const TPanelTexts& texts, std::string_view valued) {
    std::vector<std::string> notes;
    for (int f = 0; f < 3; ++f)
        for (std::string& note : UnsetLetterNotes(texts.*FormulaFields[f], f, valued)) notes.push_back(std::move(note));
    return notes;
}

// Does not test whether the formula fails as typed, so ask only for one that FormulaProblem
// rejects. Only the space character is removed; a tab stays.
std::string SpaceHint(const std::string& formula) {
    if (formula.find(' ') == std::string::npos) return {};
    std::string joined;
    for (const char c : formula)
        if (c != ' ') joined += c;
    if (joined.empty() || FormulaProblem(joined) != TMessage::None) return {};
    return "write it without spaces: " + joined;
}

std::string PointAtPart(const std::string& formula, const TTextRange& part) {
    // Columns of the formula as a terminal shows it: an escaped byte takes the width of its escape.
    const auto columns = [](const std::string& shown) {
        return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
            // Counts the bytes that are not UTF-8 continuation bytes, which makes one column per
            // character.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    // substr throws when its start lies beyond the end, so the start is limited to the formula's
    // size.
    const std::size_t start = std::min(part.Start, formula.size());
    const std::size_t before = columns(TerminalText(formula.substr(0, start)));
    // At least one mark is drawn, even for the empty part of an empty formula.
    const std::size_t width = std::max<std::size_t>(columns(TerminalText(formula.substr(start, part.Length))), 1);
    // For "r*)" with the part {2, 1}, the second line is the indent of two, two more spaces and
    // one "^", right under the ")".
    return "  " + TerminalText(formula) + "\n  " + std::string(before, ' ') + std::string(width, '^');
}
