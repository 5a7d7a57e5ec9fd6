/*
 * Builds a fixed table of ready-made plots and looks entries up by name. An entry holds its
 * bounds, formulas and camera as field texts, so they go through the same reading as typed input.
 * MakeExamples supplies the plots made of the fields alone, and AddScenes appends those that bring
 * objects, parameters or switches of their own. Examples joins the two once, on the first call,
 * and hands out views of that one table. FindExample searches it, and ExampleStyle lays a found
 * entry over the style in force.
 */
#include "plot/examples.hpp"

#include <algorithm>

#include <vector>

#include "formula/letter_case.hpp"

namespace {

// Takes bounds and formulas alike as text, in the order x, y, z, r range, s range. The s range
// defaults to "0" to "0" because a curve runs along r alone, so the curve calls below stop after
// r2.
TSceneObject Object(TObjectKind kind, const char* name, const char* x, const char* y, const char* z, const char* r1,
                    const char* r2, const char* s1 = "0", const char* s2 = "0") {
    TSceneObject object = NewObject(kind, name);
    object.X = x, object.Y = y, object.Z = z;
    object.R1 = r1, object.R2 = r2, object.S1 = s1, object.S2 = s2;
    return object;
}

// Works on a copy and returns it, so that it can wrap a call of Object inside an initialiser list.
// It sets the object's own shading and colours, apart from the Shade switch of the example.
TSceneObject Shaded(TSceneObject object, TColormap map) {
    object.Style.Shade = true;
    object.Style.Colormap = map;
    return object;
}

// Like Shaded it changes a copy and returns it; a caller with an existing object has to assign the
// result back, as the loop over the level curves does.
TSceneObject Width(TSceneObject object, double width, TRgb colour) {
    object.Style.LineWidth = width;
    object.Style.LineColour = colour;
    return object;
}

// The scenes of several objects, each after the surfaces of the fields alone.
void AddScenes(std::vector<TExample>& examples) {
    {
        // The tangent plane at the point of longitude 0.8 and latitude 0.5: the point plus r and
        // s times the two unit tangents there.
        TExample e{"tangent", "Sphere with tangent plane", "a sphere of radius 3 and its tangent plane at a point",
                   {"-4.92", "5.21", "-3.38", "3.37", "0", "6.283185307179573", "-1.5707963267948966", "1.570796326794895",
                    "3*cos(s)*cos(r)", "3*cos(s)*sin(r)", "3*sin(s)", "20", "30", "25"}};
        // At r = s = 0 the formulas give the point of contact, about (1.834, 1.889, 1.438), whose
        // distance from the origin is 3, the sphere's radius. The 0.5 and 0.8 recur in the three
        // formulas and must be changed together, or the plane leaves the sphere.
        e.Objects = {Shaded(Object(TObjectKind::Surface, "tangent plane",
                                   "3*cos(0.5)*cos(0.8)-r*sin(0.8)-s*sin(0.5)*cos(0.8)",
                                   "3*cos(0.5)*sin(0.8)+r*cos(0.8)-s*sin(0.5)*sin(0.8)", "3*sin(0.5)+s*cos(0.5)", "-2",
                                   "2", "-2", "2"),
                            TColormap::Magma)};
        // The patch is flat, so a coarse grid shows it exactly: 8 steps over the range from -2 to
        // 2 are 0.5 apiece.
        e.Objects[0].Style.RSteps = e.Objects[0].Style.SSteps = 8;
        e.Hidden = e.Shade = true;
        examples.push_back(e);
    }
    {
        TExample e{"helix", "Helix on a cylinder", "a helix wound three times round the cylinder it lies on",
                   {"-5.9", "5.9", "-4.1", "3.77", "0", "6.283185307179573", "-3", "3", "2*cos(r)", "2*sin(r)", "s", "20", "30",
                    "20"}};
        // The range of r is -3*pi to 3*pi, which is three turns, and z = r/pi then climbs from -3
        // to 3, just the height of the cylinder given by the s range in the fields. The radius 2
        // matches too, so the curve lies on the surface.
        e.Objects = {Width(Object(TObjectKind::Curve, "helix", "2*cos(r)", "2*sin(r)", "r/pi", "-9.42477796076938",
                                  "9.42477796076938"),
                           2, {0, 60, 200})};
        // Three turns in 300 steps make 100 steps a turn, or 3.6 degrees each, which keeps the
        // curve looking round.
        e.Objects[0].Style.RSteps = 300;
        e.Hidden = true;
        examples.push_back(e);
    }
    {
        TExample e{"tori", "Interlocking tori", "two rings through each other, hidden lines right where they cross",
                   {"-5.1", "4.6", "-4", "2.47", "0", "6.283185307179573", "0", "6.283185307179573", "(2+0.7*cos(s))*cos(r)",
                    "(2+0.7*cos(s))*sin(r)", "0.7*sin(s)", "20", "30", "25"}};
        // The second ring has the same radii, 2 and 0.7, but stands in the x-z plane with its
        // centre at (2, 0, 0), on the core circle of the first. Its own core circle therefore
        // passes through the origin, the middle of the first ring's hole, and the two are linked.
        e.Objects = {Shaded(Object(TObjectKind::Surface, "upright ring", "2+(2+0.7*cos(s))*cos(r)", "0.7*sin(s)",
                                   "(2+0.7*cos(s))*sin(r)", "0", "6.283185307179573", "0", "6.283185307179573"),
                            TColormap::Magma)};
        e.Hidden = e.Shade = true;
        examples.push_back(e);
    }
    {
        // z = (x^2 - y^2)/3 is c on the hyperbolas x^2 - y^2 = 3c: for c = 1 the branches
        // x = +-sqrt(3) cosh u, y = sqrt(3) sinh u; for c = -1 the same with x and y swapped; for 0 the diagonals.
        TExample e{"levels", "Saddle with level curves", "the saddle z = (x^2 - y^2)/3 with its levels -1, 0 and 1",
                   {"-6.2", "5.8", "-3.8", "4.20", "-3", "3", "-3", "3", "r", "s", "(sqr(r)-sqr(s))/3", "20", "30", "30"}};
        // The hyperbolic functions are spelled out with exp in the formula texts. The range end
        // 1.1462 is where sqrt(3)*cosh(r) reaches 3, so the branches stop at the edge of the
        // saddle's square; the other coordinate is then about 2.449.
        const char* cosh = "sqrt(3)*(exp(r)+exp(-r))/2";
        const char* sinh = "sqrt(3)*(exp(r)-exp(-r))/2";
        const char* minusCosh = "-sqrt(3)*(exp(r)+exp(-r))/2";
        e.Objects = {
            Object(TObjectKind::Curve, "level 1 right", cosh, sinh, "1", "-1.1462", "1.1462"),
            Object(TObjectKind::Curve, "level 1 left", minusCosh, sinh, "1", "-1.1462", "1.1462"),
            Object(TObjectKind::Curve, "level -1 front", sinh, cosh, "-1", "-1.1462", "1.1462"),
            Object(TObjectKind::Curve, "level -1 back", sinh, minusCosh, "-1", "-1.1462", "1.1462"),
            Object(TObjectKind::Curve, "level 0 rising", "r", "r", "0", "-3", "3"),
            Object(TObjectKind::Curve, "level 0 falling", "r", "-r", "0", "-3", "3"),
        };
        // Width returns a changed copy, so the result is stored back through the reference;
        // without the assignment the curves would keep their default lines.
        for (TSceneObject& level : e.Objects) level = Width(level, 2, {0, 60, 200});
        e.Hidden = e.Shade = true;
        examples.push_back(e);
    }
    {
        // On z = (x^2 + 3y^2)/6 the steepest descent from (3, 2) runs along x = 3e^-r, y = 2e^-3r.
        TExample e{"descent", "Steepest descent", "a bowl and the path of steepest descent from a point on it",
                   {"-8.4", "8", "-2.2", "8.73", "-3", "3", "-3", "3", "r", "s", "(sqr(r)+3*sqr(s))/6", "20", "210", "50"}};
        // The z formula is the bowl's height with the path put in: (9*exp(-2r) + 12*exp(-6r))/6.
        // At r = 0 it gives 3.5 at (3, 2), the same as (9 + 12)/6, and at r = 4 the path has come
        // to x of about 0.055, close to the bottom.
        e.Objects = {Width(Object(TObjectKind::Curve, "descent", "3*exp(-r)", "2*exp(-3*r)",
                                  "1.5*exp(-2*r)+2*exp(-6*r)", "0", "4"),
                           2, {255, 120, 0})};
        e.Objects[0].Style.RSteps = 200;
        e.Hidden = e.Shade = true;
        examples.push_back(e);
    }
    {
        TExample e{"wave", "Travelling wave", "z = sin(sqrt(x^2 + y^2) - t): move t on its slider or play it",
                   {"-12.6", "10.9", "-10.2", "5.47", "-8", "8", "-8", "8", "r", "s", "sin(sqrt(sqr(r)+sqr(s))-t)", "30", "30",
                    "35"}};
        // ExampleStyle copies Parameters only when this is set; without it the t in the formula
        // would read whatever the style already held.
        e.HasParameters = true;
        e.Parameters.T = {0, 0, 6.2, 0.1};
        e.Shade = true;
        examples.push_back(e);
    }
}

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

// The style comes in by value, so the caller's own stays as it was and the merged one is returned.
TPictureStyle ExampleStyle(const TExample& example, TPictureStyle style) {
    // Copied even when the example has no objects, so that the objects of a scene shown before do
    // not stay in the picture.
    style.Objects = example.Objects;
    if (example.HasParameters) style.Parameters = example.Parameters;
    // Joined with "or": an example can turn a switch on but not off, so hidden lines chosen by the
    // user remain when the torus, which does not ask for them, is shown.
    style.Hidden = style.Hidden || example.Hidden;
    style.Shade = style.Shade || example.Shade;
    return style;
}

// The span stays good until the program ends, since the vector behind it is const and is not
// resized after it is built.
std::span<const TExample> Examples() {
    // A local static is built on the first call, and the language makes concurrent first calls
    // wait for it. The surfaces of the fields alone go in first, which fixes the order of the
    // table.
    static const std::vector<TExample> examples = [] {
        std::vector<TExample> all = MakeExamples();
        AddScenes(all);
        return all;
    }();
    return examples;
}

// Goes through the table in order and returns the first entry whose name or title matches, so
// "HELIX" and "helix on a cylinder" find the same one. A new entry should not reuse an earlier
// name or title, as the earlier one would win.
const TExample* FindExample(std::string_view name) {
    // The loop variable must stay a reference: the address returned is that of the table's
    // element, and the address of a copy would dangle.
    for (const TExample& e : Examples())
        if (EqualNoCase(e.Name, name) || EqualNoCase(e.Title, name)) return &e;
    return nullptr;
}
