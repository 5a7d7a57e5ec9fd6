// Closed grids: a filled surface has no slit at its upper limits, at any density. The faces that
// the composer fills are held against a grid the test computes on its own, at the exact fractions
// of each range.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/vector.hpp"
#include "view/render.hpp"

namespace {

double QuadArea(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c, const TPoint2D& d) {
    return std::fabs((a.x * b.y - b.x * a.y) + (b.x * c.y - c.x * b.y) + (c.x * d.y - d.x * c.y) +
                     (d.x * a.y - a.x * d.y)) / 2;
}

// The projected area of the surface's quads on the grid lo + (hi - lo) i / N of both parameters,
// each face counted with both sides, as the composer fills it.
double ReferenceArea(const TPlotState& plot, const TPanelTexts& texts, int steps) {
    TPostfixCode x, y, z;
    std::string error;
    CompileFormula(texts.EditRovX, error, x);
    CompileFormula(texts.EditRovY, error, y);
    CompileFormula(texts.EditRovZ, error, z);
    const double r1 = ReadNumber(texts.EditR1), r2 = ReadNumber(texts.EditR2);
    const double s1 = ReadNumber(texts.EditS1), s2 = ReadNumber(texts.EditS2);
    const int n = steps + 1;
    std::vector<TPoint2D> at(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            TFormulaVariables vars;
            vars.R = r1 + (r2 - r1) * i / steps;
            vars.S = s1 + (s2 - s1) * j / steps;
            const TPoint3D p{EvalFormula(vars, x, error), EvalFormula(vars, y, error), EvalFormula(vars, z, error)};
            TProjectedPoint q;
            ProjectPoint(plot.View, p, q);
            at[static_cast<std::size_t>(i) * n + j] = {q.At.X, q.At.Y};
        }
    double area = 0;
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const auto p = [&](int a, int b) { return at[static_cast<std::size_t>(i + a) * n + (j + b)]; };
            area += QuadArea(p(0, 0), p(1, 0), p(1, 1), p(0, 1));
        }
    return area;
}

TEST(ClosedGrid, FilledSurfacesHaveNoSlitAtAnyDensity) {
    TPanelTexts fullTorus = FindExample("torus")->Texts;
    fullTorus.EditS1 = "0";
    fullTorus.EditS2 = "6.2832";
    fullTorus.EditR2 = "6.2832";
    struct Case {
        std::string name;
        TPanelTexts texts;
    };
    const Case surfaces[] = {{"sphere", FindExample("sphere")->Texts},
                             {"torus", FindExample("torus")->Texts},
                             {"klein", FindExample("klein")->Texts},
                             {"moebius", FindExample("moebius")->Texts},
                             {"torus over 0 to 6.2832", fullTorus}};
    for (const Case& surface : surfaces)
        for (const int steps : {1, 2, 3, 7, 20, 30, 40, 50, 60, 64, 70, 100, 157}) {
            SCOPED_TRACE(surface.name + " at " + std::to_string(steps) + " steps");
            TPlotState plot;
            SetImageSize(plot.View.Canvas, 300, 200);
            TVectorPicture faces;
            plot.Vector = &faces;
            plot.Style.Shade = true;
            plot.Style.Lines = false;
            plot.Style.RSteps = plot.Style.SSteps = steps;
            ASSERT_EQ(RunPlot(plot, surface.texts), TPlotEnd::Finished);
            // One curve a grid line and one sample a grid point, the limits included.
            EXPECT_EQ(plot.Record.FirstFamilyCurves, static_cast<std::size_t>(steps + 1));
            for (const std::uint16_t count : plot.Record.Counts) ASSERT_EQ(count, steps + 1);
            ASSERT_EQ(faces.Faces.size(), static_cast<std::size_t>(steps) * steps);
            double area = 0;
            for (const TVectorFace& face : faces.Faces)
                area += QuadArea(face.Corners[0], face.Corners[1], face.Corners[2], face.Corners[3]);
            const double reference = ReferenceArea(plot, surface.texts, steps);
            EXPECT_NEAR(area, reference, 1e-6 * reference);
        }
}

// The densest grids: the sums drift furthest from the fractions, and still end on the limits.
TEST(ClosedGrid, TheDensestGridEndsOnBothLimits) {
    for (const auto& [name, steps] : {std::pair{"sphere", 1000}, std::pair{"klein", 2000}}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(steps));
            const TPanelTexts& texts = FindExample(name)->Texts;
            TPlotState plot;
            SetImageSize(plot.View.Canvas, 64, 64);
            plot.Style.Hidden = true;
            plot.Style.RSteps = plot.Style.SSteps = steps;
            ASSERT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
            ASSERT_EQ(plot.Record.Counts.size(), static_cast<std::size_t>(2 * (steps + 1)));
            for (const std::uint16_t count : plot.Record.Counts) ASSERT_EQ(count, steps + 1);
        }
}

}  // namespace
