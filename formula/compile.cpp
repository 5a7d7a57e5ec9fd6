/*
 * Compiles a formula into a postfix program with an operator stack. CompileFormula has the text
 * encoded by EncodeFormula, then Translate reads it token by token through NextToken. Operands go
 * straight to the output of TCompiler, while operations and "(" wait on its stack until a later
 * operation, a ")" or the end sends the operations out. The remaining functions turn a status into
 * a message and back, and list the variables that a finished program reads.
 */
#include "formula/compile.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "formula/check.hpp"
#include "formula/fpenv.hpp"
#include "formula/number.hpp"

namespace {

// The double nearest to pi.
constexpr double PiValue = 3.141592653589793;
// Has to equal the size of TPostfixCode, which Append indexes without any other bound.
constexpr std::size_t ProgramSlots = 256;
// The end marker stays in the last slot, so a program never runs past 255 items.
constexpr std::size_t MaxProgramItems = ProgramSlots - 1;
constexpr std::size_t MaxStackDepth = 255;

bool IsDigitOrPoint(unsigned char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Whether an incoming operation pops `top` off the stack before it is pushed. Operations of equal
// precedence bind left to right, except that a prefix unary minus leaves another one in place.
bool Pops(unsigned char incoming, unsigned char top) {
    // A top of precedence 0 stays put and shields everything beneath it, because PopFor stops at
    // the first entry that it may not pop.
    const unsigned char binding = ByteFacts.Precedence[top];
    return binding != 0 && binding >= ByteFacts.Precedence[incoming] &&
           !(incoming == CodeUnaryMinus && top == CodeUnaryMinus);
}

// The state of one translation, in fixed arrays whose limits are reported by a false return.
// Nothing resets the counters, so each formula needs a fresh object.
class TCompiler {
public:
    // Every slot starts as an end marker, so the program is terminated after each Append without a
    // separate step.
    TCompiler() {
        for (TPostfixItem& item : output_) item = {KindEnd, 0};
    }

    // False when the program would outgrow its 255 items.
    [[nodiscard]] bool Append(unsigned char kind, double value = 0) {
        if (count_ == MaxProgramItems) return false;
        output_[count_++] = {kind, value};
        return true;
    }

    [[nodiscard]] bool Push(unsigned char kind) {
        if (depth_ == MaxStackDepth) return false;
        stack_[depth_++] = kind;
        return true;
    }

    // Pops into the output until "(" is on top or the stack is empty.
    [[nodiscard]] bool PopToParenthesis() {
        // The "(" itself stays on the stack, which lets the caller tell a matched ")" from one
        // that emptied the stack.
        while (depth_ > 0 && stack_[depth_ - 1] != '(')
            if (!Append(stack_[--depth_])) return false;
        return true;
    }

    // Called before the incoming operation is pushed. In "8-3-2" the second minus sends the first
    // one out, giving 8 3 - 2 -, which is 3; without this it would be 8 3 2 - -, which is 7.
    [[nodiscard]] bool PopFor(unsigned char incoming) {
        while (depth_ > 0 && Pops(incoming, stack_[depth_ - 1]))
            if (!Append(stack_[--depth_])) return false;
        return true;
    }

    bool StackEmpty() const { return depth_ == 0; }
    // Needs a non-empty stack, since the unsigned depth would wrap below 0; Translate asks
    // StackEmpty first.
    void DropTop() { --depth_; }
    const TPostfixCode& Output() const { return output_; }

private:
    TPostfixCode output_;
    std::size_t count_ = 0;
    // Left uninitialised: only the entries below depth_ hold anything.
    unsigned char stack_[MaxStackDepth];
    std::size_t depth_ = 0;
};

enum class TOutcome { Done, BadFormula, BadNumber };

// For "2*(X+1)", 2 goes out, "*" and "(" wait, X goes out, "+" waits and 1 goes out; ")" then
// sends "+" and drops "(", and the end sends "*". The program is 2 X 1 + *.
TOutcome Translate(const std::string& encoded, TCompiler& compiler) {
    int pos = 1;
    double value = 0;
    unsigned char kind = 0;
    int len = 0;
    while (NextToken(encoded, pos, value, kind, len)) {
        bool ok = true;
        switch (kind) {
        case KindNumber:
            if (!compiler.Append(KindNumber, value)) return TOutcome::BadFormula;
            // A number spans several bytes, so it moves on by its own length; every other token is
            // one byte and takes the step at the foot of the loop.
            pos += len;
            continue;
        case KindBadNumber: return TOutcome::BadNumber;
        case KindPi: ok = compiler.Append(KindNumber, PiValue); break;
        case '(': ok = compiler.Push('('); break;
        case ')':
            if (!compiler.PopToParenthesis() || compiler.StackEmpty()) return TOutcome::BadFormula;
            compiler.DropTop();
            break;
        default:
            if (ByteFacts.Precedence[kind] != 0)
                ok = compiler.PopFor(kind) && compiler.Push(kind);
            else
                ok = compiler.Append(kind);  // a variable, the one other kind an encoded formula holds
            break;
        }
        if (!ok) return TOutcome::BadFormula;
        ++pos;
    }
    return compiler.PopToParenthesis() ? TOutcome::Done : TOutcome::BadFormula;
}

}  // namespace

// The position is not advanced here, which is the caller's task. For a token other than a number,
// the byte itself is the kind, and value and len keep what they held before.
bool NextToken(std::string_view text, int pos, double& value, unsigned char& kind, int& len) {
    if (pos < 1 || static_cast<std::size_t>(pos) > text.size()) return false;
    const std::size_t start = static_cast<std::size_t>(pos) - 1;
    const unsigned char first = static_cast<unsigned char>(text[start]);
    if (!IsDigitOrPoint(first)) {
        kind = first;
        return true;
    }
    std::size_t end = start + 1;
    for (;;) {
        // An E takes a sign directly after it into the number, so "2E-3+X" yields the token "2E-3"
        // of length 4 and stops at the plus.
        if (end < text.size() && text[end] == 'E') {
            ++end;
            if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
        }
        if (end < text.size() && IsDigitOrPoint(static_cast<unsigned char>(text[end])))
            ++end;
        else
            break;
    }
    std::int32_t errorPos = 0;
    // The value is written even when the parse reports an error, so kind has to be looked at
    // before value is used.
    value = StoreDouble(ParseReal(text.substr(start, end - start), errorPos));
    kind = errorPos == 0 ? KindNumber : KindBadNumber;
    len = static_cast<int>(end - start);
    return true;
}

TCompileStatus CompileFormula(std::string formula, TPostfixCode& code) {
    std::string encoded;
    if (!EncodeFormula(std::move(formula), encoded)) return TCompileStatus::BadFormula;
    TCompiler compiler;
    switch (Translate(encoded, compiler)) {
    case TOutcome::BadNumber: return TCompileStatus::BadNumber;
    case TOutcome::BadFormula: return TCompileStatus::BadFormula;
    case TOutcome::Done: break;
    }
    code = compiler.Output();
    // Only the count of parentheses was checked, so an unmatched "(" can still be on the stack.
    return compiler.StackEmpty() ? TCompileStatus::Compiled : TCompileStatus::BadFormula;
}

TMessage CompileMessageOf(TCompileStatus status) {
    switch (status) {
    case TCompileStatus::BadFormula: return TMessage::CompileBadFormula;
    case TCompileStatus::BadNumber: return TMessage::CompileBadNumber;
    case TCompileStatus::Compiled: break;
    }
    return TMessage::None;
}

const char* CompileMessage(TCompileStatus status) { return MessageRow(CompileMessageOf(status)).Text; }

void CompileFormula(std::string formula, std::string& errorText, TPostfixCode& code) {
    // The text is assigned on every path, so a message left from an earlier formula does not
    // survive a successful compile.
    errorText = CompileMessage(CompileFormula(std::move(formula), code));
}

// The inverse of CompileMessage. Both take the wording from the same message rows, so a changed
// wording stays in step, but the match is exact and the two texts must differ from each other.
TMessage CompileMessageOfText(std::string_view errorText) {
    for (const TMessage message : {TMessage::CompileBadFormula, TMessage::CompileBadNumber})
        if (errorText == MessageRow(message).Text) return message;
    return TMessage::None;
}

std::string VariablesRead(const TPostfixCode& code) {
    std::string letters;
    for (const char v : VariableNames)
        for (const TPostfixItem& item : code) {
            // Ends the scan for this letter only; the slots from the marker on are filler.
            if (item.Kind == KindEnd) break;
            if (item.Kind == static_cast<unsigned char>(v)) {
                letters += v;
                // Leaving at the first hit is what lists a variable once, so X*X gives a single X.
                break;
            }
        }
    return letters;
}
