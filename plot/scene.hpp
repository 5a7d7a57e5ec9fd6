#pragma once
// The further objects of a picture: beside the panel's surface (the fourteen fields, always the
// first object), up to MaxObjects surfaces, curves and graphs, each with its own formulas, limits
// and the options that belong to an object. The style holds them, as it holds the parameters:
// the settings, scene files, the view and the command line carry them with the picture.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/letter_case.hpp"
#include "plot/density.hpp"
#include "view/colormap.hpp"
#include "view/geometry.hpp"

enum class TObjectKind : unsigned char { Surface, Curve, Graph };

// The most further objects a picture holds.
inline constexpr int MaxObjects = 16;
// The most bytes of an object's name; a name is printable text without control characters.
inline constexpr std::size_t MaxObjectName = 60;

// What an object of a kind reads and how its texts are named.
struct TObjectKindRow {
    TObjectKind Kind;
    std::string_view Name;                     // "surface": the command line's --surface, scene files
    std::array<std::string_view, 3> Formulas;  // "x(r,s)", "y(r,s)", "z(r,s)"; empty: the kind has no such formula
    std::string_view Parameters;               // "r, s", "r" or "x, y": what its formulas read
    // The defaults a new object begins from.
    std::string_view X, Y, Z, R1, R2, S1, S2;
    int Steps;
};

inline constexpr std::array<TObjectKindRow, 3> ObjectKinds = {{
    {TObjectKind::Surface, "surface", {"x(r,s)", "y(r,s)", "z(r,s)"}, "r, s", "sin(r)*(4+2*cos(s))",
     "cos(r)*(4+2*cos(s))", "2*sin(s)", "0", "6.29", "3.15", "6.29", DefaultSteps},
    // A curve's s reads 0; it keeps its texts so that a kind changed back finds them again.
    {TObjectKind::Curve, "curve", {"x(r)", "y(r)", "z(r)"}, "r", "4*cos(r)", "4*sin(r)", "r/2", "0", "12.57", "0",
     "0", 200},
    // z = f(x, y): r runs over the x range, s over the y range, and x and y read them.
    {TObjectKind::Graph, "graph", {"", "", "z(x,y)"}, "x, y", "x", "y", "sin(x)*cos(y)", "-3", "3", "-3", "3",
     DefaultSteps},
}};

inline const TObjectKindRow& KindRow(TObjectKind kind) { return ObjectKinds[static_cast<std::size_t>(kind)]; }
inline const TObjectKindRow* FindObjectKind(std::string_view name) {
    for (const TObjectKindRow& row : ObjectKinds)
        if (EqualNoCase(name, row.Name)) return &row;
    return nullptr;
}

// The options of the style that belong to an object (the style table's Object column): the
// density, the mesh, the wireframe, the faces and their colours.
struct TObjectStyle {
    int RSteps = DefaultSteps, SSteps = DefaultSteps;
    int RMesh = 0, SMesh = 0;
    bool Lines = true;
    bool Shade = false;
    double LineWidth = 1;
    TColormap Colormap = TColormap::Viridis;
    std::optional<TRgb> LineColour;  // unset: the kind's own colour, dark over shaded faces
    bool operator==(const TObjectStyle&) const = default;
};

struct TSceneObject {
    TObjectKind Kind = TObjectKind::Surface;
    std::string Name;
    bool Visible = true;
    // The formulas and limits as typed; a graph's X and Y are its r and s (x = r, y = s), its
    // R1..R2 the x range and S1..S2 the y range; a curve's s reads 0.
    std::string X, Y, Z, R1, R2, S1, S2;
    TObjectStyle Style;
    bool operator==(const TSceneObject&) const = default;

    // Whether the two objects sample the same points: the same kind, formulas, limits and density,
    // and both drawn or both hidden (a hidden object is not sampled).
    bool SameSamples(const TSceneObject& other) const {
        return Kind == other.Kind && Visible == other.Visible && X == other.X && Y == other.Y && Z == other.Z && R1 == other.R1 &&
               R2 == other.R2 && S1 == other.S1 && S2 == other.S2 && Style.RSteps == other.Style.RSteps &&
               (Kind == TObjectKind::Curve || Style.SSteps == other.Style.SSteps);
    }
};

// A new object of a kind, from the kind's defaults.
inline TSceneObject NewObject(TObjectKind kind, std::string name) {
    const TObjectKindRow& row = KindRow(kind);
    TSceneObject object;
    object.Kind = kind;
    object.Name = std::move(name);
    object.X = row.X;
    object.Y = row.Y;
    object.Z = row.Z;
    object.R1 = row.R1;
    object.R2 = row.R2;
    object.S1 = row.S1;
    object.S2 = row.S2;
    object.Style.RSteps = object.Style.SSteps = row.Steps;
    return object;
}

// A further object's texts by the names that the command line and scene files give them, the
// panel fields' names.
struct TObjectText {
    std::string_view Name;
    std::string TSceneObject::*Text;
    int Formula;  // 0, 1, 2 for x, y, z; -1 for a limit
};
inline constexpr std::array<TObjectText, 7> ObjectTexts = {{
    {"x", &TSceneObject::X, 0},
    {"y", &TSceneObject::Y, 1},
    {"z", &TSceneObject::Z, 2},
    {"r1", &TSceneObject::R1, -1},
    {"r2", &TSceneObject::R2, -1},
    {"s1", &TSceneObject::S1, -1},
    {"s2", &TSceneObject::S2, -1},
}};
const TObjectText* FindObjectText(std::string_view name);
// Whether an object of the kind draws with the text: a curve reads no s limits, a graph no x or y formula.
bool KindReads(TObjectKind kind, const TObjectText& text);
// Whether `name` may name a further object beside `others`: printable text of 1 to MaxObjectName
// bytes that no other object's name equals, case aside. False with what is accepted.
bool CheckObjectName(std::string_view name, const std::vector<TSceneObject>& others, std::string& why);

// The colours of further objects' lines, one after the other, where none is chosen: the first
// object's red, then these.
inline constexpr std::array<TRgb, 6> ObjectLineColours = {
    {{0, 90, 200}, {0, 140, 60}, {200, 110, 0}, {130, 40, 170}, {0, 150, 160}, {120, 120, 120}}};

// The name that the Objects lists give a new object of the kind, "curve 1" or "surface 2" (the
// fields' surface is the first): the first number that no object's name takes, case aside.
std::string UniqueObjectName(TObjectKind kind, const std::vector<TSceneObject>& objects);
// The colour of an object's lines: its chosen one, else the colours above in turn by its place.
TRgb ObjectLineColour(const std::vector<TSceneObject>& objects, std::size_t object);
// A new object as the Objects lists add it: that name, and the first of the colours that no
// object's lines have, else the colours over again.
TSceneObject AddedObject(TObjectKind kind, const std::vector<TSceneObject>& objects);

// A further object's samples: its grid, a row for each value of r (Columns values of s each; a
// curve has one column), NaN where a point was left out; only the rows sampled before a message.
struct TObjectSamples {
    std::vector<TPoint3D> Points;
    std::size_t Rows = 0, Columns = 0;
};

// Where a further object's message or fault arose: which object (0 for the first further
// object), which of its formulas (0, 1, 2 for x, y, z) and at which values of its parameters.
struct TObjectFault {
    int Object = -1;   // -1: the message is the panel surface's
    int Formula = -1;  // -1: not a formula's (a limit that reads no number, say)
    bool AtSample = false;
    double R = 0, S = 0;
};

// Where a further object's message arose, as the line under the message begins:
// "In the curve 'helix', x(r) at r = 1.5" (without the colon).
std::string ObjectFaultPlace(const TSceneObject& object, const TObjectFault& fault);
