#include "plot/examples.hpp"

#include <algorithm>

#include <vector>

#include "formula/letter_case.hpp"

namespace {

// Each drawing window frames its surface for the camera given, with y2 as the panel computes it
// for a 600 x 400 view. A range over whole or half turns ends within 1e-12 of its seam, so that
// the seam is drawn once, and on the highest double that the 50 repeated steps still reach
// (6.283185307179573 for 2*pi, whose own double they pass by a hair), so that no rounding drops
// the curve that closes the surface.
std::vector<TExample> MakeExamples() {
    // Fields in the order x1 x2 y1 y2, r1 r2 s1 s2, x(r,s) y(r,s) z(r,s), distance, alpha, beta.
    return {
        {"torus", "Torus", "the default ring, the lower half of a torus", TPanelTexts{}},
        {"sphere", "Sphere", "a sphere of radius 4, r the longitude, s the latitude",
         {"-7", "7", "-4.7", "4.63", "0", "6.283185307179573", "-1.5707963267948966", "1.570796326794895",
          "4*cos(s)*cos(r)", "4*cos(s)*sin(r)", "4*sin(s)", "20", "30", "25"}},
        {"ellipsoid", "Ellipsoid", "an ellipsoid with the half-axes 6, 3.5 and 2.5",
         {"-6.1", "5.4", "-4.2", "3.47", "0", "6.283185307179573", "-1.5707963267948966", "1.570796326794895",
          "6*cos(s)*cos(r)", "3.5*cos(s)*sin(r)", "2.5*sin(s)", "25", "30", "25"}},
        {"saddle", "Saddle", "the hyperbolic paraboloid z = (x^2 - y^2)/3",
         {"-6.4", "6.1", "-4.1", "4.23", "-3", "3", "-3", "3", "r", "s", "(sqr(r)-sqr(s))/3", "20", "30", "30"}},
        {"moebius", "Möbius strip", "a band with a half twist and one side only",
         {"-6.3", "6.2", "-4.6", "3.73", "0", "6.283185307179573", "-1.5", "1.5",
          "(4+s*cos(r/2))*cos(r)", "(4+s*cos(r/2))*sin(r)", "s*sin(r/2)", "20", "30", "40"}},
        {"helicoid", "Helicoid", "the screw surface swept by a line turning as it rises",
         {"-7", "7", "-1.9", "7.43", "-4", "4", "0", "12.566370614359146",
          "r*cos(s)", "r*sin(s)", "s/2", "30", "30", "20"}},
        {"catenoid", "Catenoid", "the minimal surface of a chain curve turned about an axis",
         {"-7.8", "7.7", "-5.8", "4.53", "-3", "3", "0", "6.283185307179573", "(exp(r/2)+exp(-r/2))*cos(s)",
          "(exp(r/2)+exp(-r/2))*sin(s)", "r", "25", "30", "20"}},
        {"klein", "Figure-8 Klein bottle", "a closed surface without inside or outside, in its figure-8 form",
         {"-5.2", "5.3", "-3.9", "3.10", "0", "6.283185307179573", "0", "6.283185307179573",
          "(3+cos(r/2)*sin(s)-sin(r/2)*sin(2*s))*cos(r)",
          "(3+cos(r/2)*sin(s)-sin(r/2)*sin(2*s))*sin(r)", "sin(r/2)*sin(s)+cos(r/2)*sin(2*s)", "20", "30", "35"}},
        {"enneper", "Enneper's surface", "a minimal surface that folds through itself",
         {"-12.3", "10.7", "-9.1", "6.23", "-2", "2", "-2", "2", "r-r^3/3+r*sqr(s)", "s-s^3/3+s*sqr(r)",
          "sqr(r)-sqr(s)", "30", "30", "30"}},
        {"dini", "Dini's surface", "a twisted pseudosphere of constant negative curvature",
         {"-8.3", "8.2", "-3.9", "7.10", "0", "12.566370614359146", "0.2", "2.6",
          "3*cos(r)*sin(s)", "3*sin(r)*sin(s)", "3*(cos(s)+ln(tan(s/2)))+0.5*r", "35", "30", "40"}},
        {"seashell", "Seashell", "a shell growing in three turns",
         {"-7.2", "6.3", "-8.4", "0.60", "0", "18.84955592153876", "0", "6.283185307179573",
          "3*(1-exp(r/(6*pi)))*cos(r)*sqr(cos(s/2))",
          "3*(exp(r/(6*pi))-1)*sin(r)*sqr(cos(s/2))", "1.5*(1-exp(r/(3*pi))-sin(s)+exp(r/(6*pi))*sin(s))", "25", "30",
          "30"}},
        {"ripple", "Ripple", "z = sin(sqrt(x^2 + y^2)) over a disc, in polar coordinates",
         {"-11", "11", "-8.7", "5.97", "0", "9.42477796076938", "0", "6.283185307179573",
          "r*cos(s)", "r*sin(s)", "sin(r)", "30", "30", "35"}},
        {"paraboloid", "Paraboloid", "the bowl z = (x^2 + y^2)/3",
         {"-3.8", "3.7", "-0.7", "4.30", "0", "3", "0", "6.283185307179573",
          "r*cos(s)", "r*sin(s)", "sqr(r)/3", "20", "30", "25"}},
        {"spring", "Spring", "a tube wound twice round a rising helix",
         {"-8", "8", "-3.1", "7.57", "0", "12.566370614359146", "0", "6.283185307179573",
          "(4+cos(s))*cos(r)", "(4+cos(s))*sin(r)", "r/2+sin(s)", "30", "30", "20"}},
    };
}

}  // namespace

std::span<const TExample> Examples() {
    static const std::vector<TExample> examples = MakeExamples();
    return examples;
}

const TExample* FindExample(std::string_view name) {
    for (const TExample& e : Examples())
        if (EqualNoCase(e.Name, name) || EqualNoCase(e.Title, name)) return &e;
    return nullptr;
}
