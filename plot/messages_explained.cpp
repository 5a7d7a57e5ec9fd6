#include "plot/messages_explained.hpp"

#include <array>

namespace {

constexpr std::array<TMessageExplanation, 14> Explanations = {{
    {"Chybny vyraz",
     "The formula is not well formed: a character, name or operator is not allowed where it stands, or the "
     "parentheses do not match.",
     true},
    {"Chybne cislo", "A number in the formula is malformed, such as 1..2 or 1.2.3.", true},
    {"Chybný výraz", "The formula leaves no value or more than one (x+, 2(3), ()), found when it is evaluated.",
     true},
    {"Dělení nulou", "Division by a number whose size is below 10^-15.", true},
    {"Nepřípustný základ reálné mocniny", "A non-integral power of a base not above 10^-15, such as (-2)^0.5.",
     true},
    {"Nepřípustný argument logaritmu", "ln of a number not above 10^-15.", true},
    {"Nedefinovaný tangens", "tan where the cosine is at most 10^-15, such as tan(pi/2).", true},
    {"Záporný argument odmocniny", "sqrt of a negative number.", true},
    {"Nepřípustný argument arcsin", "arcsin of a number outside -1 to 1.", true},
    {"Nepřípustný argument arccos", "arccos of a number outside -1 to 1.", true},
    {"Nepřípustný argument faktoriálu", "fa of a negative or non-integral number.", true},
    {"Floating point overflow.", "A result too large for a double, such as exp(710) or a field of 1e400.", false},
    {"Floating point division by zero.",
     "A division by exact zero in the drawing itself: equal edges of the drawing window, an angle of exactly 0, "
     "a point level with the camera, or 0^(-1).",
     false},
    {"Invalid floating point operation.",
     "A pixel position or an exponent beyond the 32-bit range, such as 2^10000000000, or a point on the "
     "projection plane with the distance 0.",
     false},
}};

}  // namespace

std::span<const TMessageExplanation> MessageExplanations() { return Explanations; }

std::string_view ExplainMessage(std::string_view message) {
    for (const TMessageExplanation& e : Explanations)
        if (e.Message == message) return e.Meaning;
    return {};
}
