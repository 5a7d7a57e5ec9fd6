// Several objects in one picture: which object is seen at a pixel, against the test's own
// geometry, and the objects' messages.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formula/fpenv.hpp"
#include "plot/driver.hpp"
#include "plot/scene.hpp"
#include "image_probe.hpp"
#include "view/canvas.hpp"

namespace {

constexpr int W = 360, H = 300;
const TRgb Back{10, 20, 30};

using TImplicit = std::function<double(const TPoint3D&)>;  // below 0 inside

// A closed or unbounded surface as the plot draws it (its formulas and limits) and as the test
// knows it: its points by the same formulas, written out here, and the function of its inside.
struct TSolid {
    std::string X, Y, Z, R1, R2, S1, S2;
    std::function<TPoint3D(double, double)> At;
    TImplicit Inside;
    double Extent = 1e9;  // the surface covers |x|, |y| up to this
};

TPoint3D Lerp(const TPoint3D& a, const TPoint3D& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// Whether anything of the solids lies between the eye and the point: a sign change of a solid's
// function along the sight line, short of the point itself.
bool Hidden(const TPoint3D& eye, const TPoint3D& p, const std::vector<const TSolid*>& solids) {
    constexpr int Steps = 1000;
    for (const TSolid* solid : solids) {
        bool inside = solid->Inside(eye) < 0;
        for (int k = 1; k < Steps - 3; ++k) {
            const TPoint3D q = Lerp(eye, p, double(k) / Steps);
            if ((solid->Inside(q) < 0) == inside) continue;
            if (std::fabs(q.x) <= solid->Extent && std::fabs(q.y) <= solid->Extent) return true;
            inside = !inside;
        }
    }
    return false;
}

TPlotState Plot(const TPanelTexts& texts, const TPictureStyle& style) {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, W, H);
    plot.Style = style;
    FpClear();
    RunPlot(plot, texts, {});
    return plot;
}

enum class TSeen { Background, Panel, Object };

TSeen SeenAt(const TBitmap& bitmap, int x, int y) {
    const unsigned char* px = bitmap.Row(y) + 3 * x;
    const TRgb c{px[2], px[1], px[0]};
    if (c == Back) return TSeen::Background;
    // The panel's surface is shaded from the gray map, the object's from viridis, which is never gray.
    return c.R == c.G && c.G == c.B ? TSeen::Panel : TSeen::Object;
}

struct TCase {
    const char* Name;
    TSolid Panel, Further;
    TObjectKind Kind;
};

// Two solids, each shaded bare, hidden lines on: wherever the test's own sight lines agree
// over a pixel's neighbourhood on which surface is nearest, the picture shows that surface.
void CheckOcclusion(const TCase& c) {
    TPanelTexts texts;
    texts.EditRovX = c.Panel.X, texts.EditRovY = c.Panel.Y, texts.EditRovZ = c.Panel.Z;
    texts.EditR1 = c.Panel.R1, texts.EditR2 = c.Panel.R2, texts.EditS1 = c.Panel.S1, texts.EditS2 = c.Panel.S2;
    texts.EditX1 = "-4", texts.EditX2 = "4", texts.EditY1 = "-3.3", texts.EditY2 = "3.3";
    texts.EditD = "12", texts.EditAlfa = "30", texts.EditBeta = "25";
    TPictureStyle style;
    style.Hidden = style.Shade = true;
    style.Lines = false;
    style.Background = Back;
    style.Colormap = TColormap::Gray;
    style.RSteps = style.SSteps = 120;
    TSceneObject further = NewObject(c.Kind, "other");
    further.X = c.Further.X, further.Y = c.Further.Y, further.Z = c.Further.Z;
    further.R1 = c.Further.R1, further.R2 = c.Further.R2, further.S1 = c.Further.S1, further.S2 = c.Further.S2;
    further.Style.Shade = true;
    further.Style.Lines = false;
    further.Style.RSteps = further.Style.SSteps = 120;
    style.Objects = {further};
    const TPlotState plot = Plot(texts, style);
    ASSERT_EQ(plot.Record.ObjectFault.Object, -1);
    const TBitmap& bitmap = plot.View.Canvas.Bitmap;
    const TPoint3D eye = plot.View.Camera.Centre;

    // The verdict of every sample point of both surfaces at its pixel: which surface is nearest there.
    std::map<std::pair<int, int>, std::vector<TSeen>> verdicts;
    const std::vector<const TSolid*> both = {&c.Panel, &c.Further};
    const auto sample = [&](const TSolid& solid, TSeen who) {
        const double r1 = std::stod(solid.R1), r2 = std::stod(solid.R2), s1 = std::stod(solid.S1),
                     s2 = std::stod(solid.S2);
        const auto& at = solid.At;
        constexpr int N = 300;
        for (int i = 0; i <= N; ++i)
            for (int j = 0; j <= N; ++j) {
                const TPoint3D p = at(r1 + (r2 - r1) * i / N, s1 + (s2 - s1) * j / N);
                TProjectedPoint q;
                ProjectPoint(plot.View, p, q);
                const int x = static_cast<int>(std::lround(q.At.X)), y = static_cast<int>(std::lround(q.At.Y));
                if (x < 3 || y < 3 || x >= W - 3 || y >= H - 3 || Hidden(eye, p, both)) continue;
                verdicts[{x, y}].push_back(who);
            }
    };
    sample(c.Panel, TSeen::Panel);
    sample(c.Further, TSeen::Object);
    int checked[3] = {0, 0, 0};
    for (const auto& [pixel, seen] : verdicts) {
        // Away from silhouettes and from the line where the surfaces meet: every sample point
        // in the neighbourhood that is visible belongs to the same surface.
        bool agree = true;
        for (int dx = -2; dx <= 2 && agree; ++dx)
            for (int dy = -2; dy <= 2 && agree; ++dy) {
                const auto near = verdicts.find({pixel.first + dx, pixel.second + dy});
                if (near == verdicts.end()) {
                    agree = false;
                    break;
                }
                for (const TSeen s : near->second) agree = agree && s == seen.front();
            }
        if (!agree) continue;
        ++checked[static_cast<int>(seen.front())];
        EXPECT_EQ(SeenAt(bitmap, pixel.first, pixel.second), seen.front())
            << c.Name << " at pixel " << pixel.first << ", " << pixel.second;
    }
    // Both surfaces are seen over a good share of the picture, so the check is no empty one.
    EXPECT_GT(checked[1], 200) << c.Name;
    EXPECT_GT(checked[2], 200) << c.Name;
}

}  // namespace

TEST(Objects, EachPixelShowsTheNearestSurfaceAcrossObjects) {
    const TSolid sphere{"2*cos(r)*cos(s)", "2*sin(r)*cos(s)", "2*sin(s)", "0", "6.2832", "-1.5708", "1.5708",
                        [](double r, double s) {
                            return TPoint3D{2 * std::cos(r) * std::cos(s), 2 * std::sin(r) * std::cos(s), 2 * std::sin(s)};
                        },
                        [](const TPoint3D& p) { return p.x * p.x + p.y * p.y + p.z * p.z - 4; }};
    // A tilted plane through the sphere's middle, as a graph z = f(x, y).
    const TSolid plane{"", "", "0.4*x+0.3*y", "-3", "3", "-3", "3",
                       [](double x, double y) { return TPoint3D{x, y, 0.4 * x + 0.3 * y}; },
                       [](const TPoint3D& p) { return p.z - (0.4 * p.x + 0.3 * p.y); }, 3};
    const auto ring = [](double, double s) { return 2 + 0.7 * std::cos(s); };
    const TSolid flatTorus{"(2+0.7*cos(s))*cos(r)", "(2+0.7*cos(s))*sin(r)", "0.7*sin(s)", "0", "6.2832", "0", "6.2832",
                           [=](double r, double s) {
                               return TPoint3D{ring(r, s) * std::cos(r), ring(r, s) * std::sin(r), 0.7 * std::sin(s)};
                           },
                           [](const TPoint3D& p) {
                               const double u = std::hypot(p.x, p.y) - 2;
                               return u * u + p.z * p.z - 0.49;
                           }};
    // The same torus stood up in the plane y = 0 and moved along x by its radius: the two interlock.
    const TSolid uprightTorus{"2+(2+0.7*cos(s))*cos(r)", "0.7*sin(s)", "(2+0.7*cos(s))*sin(r)", "0", "6.2832", "0",
                              "6.2832",
                              [=](double r, double s) {
                                  return TPoint3D{2 + ring(r, s) * std::cos(r), 0.7 * std::sin(s), ring(r, s) * std::sin(r)};
                              },
                              [](const TPoint3D& p) {
                                  const double u = std::hypot(p.x - 2, p.z) - 2;
                                  return u * u + p.y * p.y - 0.49;
                              }};
    for (const TCase& c : {TCase{"a plane through a sphere", sphere, plane, TObjectKind::Graph},
                           TCase{"interlocking tori", flatTorus, uprightTorus, TObjectKind::Surface}})
        CheckOcclusion(c);
}

namespace {

struct TMessageCase {
    const char* Name;
    TSceneObject Further;
    std::string PanelZ;       // the panel surface's z(r,s)
    TMessage Message;         // what the plot ends with (a fault's message for a fault)
    bool Fault;               // ends with a FloatingPointError rather than a shown message
    int Object;               // the record's object of the message, -1 for the panel's
    std::string Place;        // ObjectFaultPlace's text, for an object's message
};

TSceneObject With(TObjectKind kind, const char* name, const char* x, const char* y, const char* z, const char* r1,
                  const char* r2, const char* s1 = "0", const char* s2 = "1", int steps = 4) {
    TSceneObject object = NewObject(kind, name);
    object.X = x, object.Y = y, object.Z = z, object.R1 = r1, object.R2 = r2, object.S1 = s1, object.S2 = s2;
    object.Style.RSteps = object.Style.SSteps = steps;
    return object;
}

}  // namespace

TEST(Objects, AFurtherObjectsMessageNamesTheObjectAndItsSample) {
    const TMessageCase cases[] = {
        {"evaluation message on a curve", With(TObjectKind::Curve, "helix", "r", "sqrt(1-r)", "0", "0", "2"), "2*sin(s)",
         TMessage::SquareRoot, false, 0, "In the curve 'helix', y(r) at r = 1.5"},
        {"a graph reads x and y", With(TObjectKind::Graph, "g", "", "", "ln(x)", "-1", "1", "-1", "1"), "2*sin(s)",
         TMessage::Logarithm, false, 0, "In the graph 'g', z(x,y) at x = -1, y = -1"},
        {"compile message", With(TObjectKind::Surface, "b", "r*(", "s", "0", "0", "1"), "2*sin(s)",
         TMessage::CompileBadFormula, false, 0, "In the surface 'b', x(r,s)"},
        {"fault", With(TObjectKind::Surface, "hot", "r", "s", "exp(100000*r)", "0", "1"), "2*sin(s)",
         TMessage::FaultOverflow, true, 0, "In the surface 'hot', z(r,s) at r = 0.25, s = 0"},
        {"a step that overflows", With(TObjectKind::Surface, "wide", "r", "s", "0", "-1e308", "1e308", "0", "1", 1), "2*sin(s)",
         TMessage::FaultOverflow, true, 0, "In the surface 'wide'"},
        {"the panel's message comes first", With(TObjectKind::Curve, "helix", "r", "sqrt(1-r)", "0", "0", "2"),
         "sqrt(-1)", TMessage::SquareRoot, false, -1, ""},
    };
    for (const TMessageCase& c : cases) {
        TPlotState plot;
        SetImageSize(plot.View.Canvas, 120, 90);
        plot.Style.Objects = {c.Further};
        TPanelTexts texts;
        texts.EditRovZ = c.PanelZ;
        TMessage shown = TMessage::None;
        TPlotHooks hooks;
        hooks.ShowError = [&](TMessage m) { shown = m; };
        FpClear();
        try {
            RunPlot(plot, texts, hooks);
            EXPECT_FALSE(c.Fault) << c.Name;
        } catch (const FloatingPointError& fault) {
            FpClear();
            EXPECT_TRUE(c.Fault) << c.Name;
            shown = fault.Message();
        }
        EXPECT_EQ(shown, c.Message) << c.Name;
        EXPECT_EQ(plot.Record.ObjectFault.Object, c.Object) << c.Name;
        EXPECT_FALSE(plot.Record.Complete) << c.Name;
        if (c.Object >= 0) {
            EXPECT_EQ(ObjectFaultPlace(c.Further, plot.Record.ObjectFault), c.Place) << c.Name;
        }
    }
}

// Left out, an object's failing samples are holes in its grid; a hidden object is not sampled at all.
TEST(Objects, SkippedSamplesAndHiddenObjectsEndNoPlot) {
    TSceneObject hidden = With(TObjectKind::Surface, "off", "r*(", "s", "0", "0", "1");
    hidden.Visible = false;
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 120, 90);
    plot.SkipUndefined = true;
    plot.Style.Objects = {With(TObjectKind::Curve, "helix", "r", "sqrt(1-r)", "0", "0", "2"), hidden};
    TMessage shown = TMessage::None;
    TPlotHooks hooks;
    hooks.ShowError = [&](TMessage m) { shown = m; };
    FpClear();
    EXPECT_EQ(RunPlot(plot, TPanelTexts{}, hooks), TPlotEnd::Finished);
    EXPECT_EQ(shown, TMessage::None);
    ASSERT_EQ(plot.Record.Objects.size(), 2u);
    const TObjectSamples& curve = plot.Record.Objects[0];
    ASSERT_EQ(curve.Rows, 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(std::isnan(curve.Points[i].x), i >= 3) << i;
    EXPECT_TRUE(plot.Record.Objects[1].Points.empty());
}

// A turn of the camera redraws the record, further objects and all, as a plot anew draws it.
TEST(Objects, ARedrawOfAnotherCameraDrawsWhatAPlotDraws) {
    TPictureStyle style;
    style.Hidden = style.Shade = true;
    TSceneObject plane = NewObject(TObjectKind::Graph, "plane");
    plane.Z = "0.3*x";
    plane.Style.Shade = true;
    TSceneObject curve = NewObject(TObjectKind::Curve, "helix");
    curve.Style.LineWidth = 2;
    style.Objects = {plane, curve};
    TPanelTexts texts;
    TPlotState redrawn;
    SetImageSize(redrawn.View.Canvas, 200, 150);
    redrawn.Style = style;
    FpClear();
    ASSERT_EQ(RunPlot(redrawn, texts, {}), TPlotEnd::Finished);
    texts.EditAlfa = "75";
    texts.EditBeta = "50";
    ASSERT_TRUE(Redraw(redrawn, texts));
    TPlotState plotted;
    SetImageSize(plotted.View.Canvas, 200, 150);
    plotted.Style = style;
    FpClear();
    RunPlot(plotted, texts, {});
    EXPECT_TRUE(SamePixels(redrawn.View.Canvas.Bitmap, plotted.View.Canvas.Bitmap));
    // Another object's samples are no record of this picture.
    redrawn.Style.Objects[0].Z = "0.4*x";
    EXPECT_FALSE(Redraw(redrawn, texts));
}
