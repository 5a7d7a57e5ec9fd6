// Drawing speed of the 3-D view: segments per second through projection, mapping and
// rasterisation, one whole default picture, and the faces of a dense grid shaded into the depth buffer. The torus is sampled here with the C library,
// so the figures do not depend on the formula engine.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formula/fpenv.hpp"
#include "view/camera.hpp"
#include "view/canvas.hpp"
#include "view/render.hpp"
#include "view/surface.hpp"

namespace {

using Curves = std::vector<std::vector<TPoint3D>>;

// A tube of radius 2 around a ring of radius 4: s runs around the tube and r around the ring. The
// sum is held in Extended and each coordinate is rounded to double once. With r = 0 and s near
// 4.71, cos(s) is about 0, so ring is about 4 and the point is about (0, 4, -2).
TPoint3D Torus(double r, double s) {
    const Extended ring = 4 + 2 * cosl(s);
    return {static_cast<double>(sinl(r) * ring), static_cast<double>(cosl(r) * ring),
            static_cast<double>(2 * sinl(s))};
}

// The default sweep: curves of constant r (s running), then of constant s (r running), each
// parameter advanced by repeated addition of a fiftieth of its range while it stays within it.
Curves DefaultTorus() {
    const double r1 = 0, r2 = 6.29, s1 = 3.15, s2 = 6.29;
    const double stepR = static_cast<double>((static_cast<Extended>(r2) - r1) * 0.02L);
    const double stepS = static_cast<double>((static_cast<Extended>(s2) - s1) * 0.02L);
    Curves curves;
    // Each sum is rounded back to double before the next step, so the rounding adds up. Whether
    // the fiftieth step of about 0.1258 still counts as within 6.29 depends on that, so take the
    // number of curves and points from the vectors and never assume 51.
    for (double r = r1; r <= r2; r = static_cast<double>(static_cast<Extended>(r) + stepR)) {
        curves.emplace_back();
        for (double s = s1; s <= s2; s = static_cast<double>(static_cast<Extended>(s) + stepS))
            curves.back().push_back(Torus(r, s));
    }
    for (double s = s1; s <= s2; s = static_cast<double>(static_cast<Extended>(s) + stepS)) {
        curves.emplace_back();
        for (double r = r1; r <= r2; r = static_cast<double>(static_cast<Extended>(r) + stepR))
            curves.back().push_back(Torus(r, s));
    }
    return curves;
}

// A curve of n points has n - 1 segments. The subtraction is unsigned, so each curve needs at
// least one point; DefaultTorus ensures this, as both ranges start within their bounds.
std::size_t SegmentCount(const Curves& curves) {
    std::size_t n = 0;
    for (const auto& c : curves) n += c.size() - 1;
    return n;
}

void DefaultView(TView& view) {
    SetImageSize(view.Canvas, 600, 400);
    FillImage(view.Canvas, 255, 255, 255);
    // 16 units across 600 pixels and 10.7 units across 400 give about 37.5 and 37.4 pixels a unit,
    // so the torus is hardly distorted.
    SetWindow(view.Mapping, 600, 400, -8, 8, -7, 3.7);
    SetPerspective(view.Camera, 30, 35, 15);
}

void BM_DrawSegment(benchmark::State& state) {
    const Curves curves = DefaultTorus();
    TView view;
    DefaultView(view);
    // The picture is not cleared between iterations: later passes draw the same segments over the
    // first, and the time holds no filling.
    for (auto _ : state)
        for (const auto& c : curves)
            for (std::size_t i = 0; i + 1 < c.size(); ++i) DrawSegment(view, c[i], c[i + 1], 255, 0, 0);
    const auto segments = static_cast<std::int64_t>(SegmentCount(curves));
    state.SetItemsProcessed(state.iterations() * segments);
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["curves"] = static_cast<double>(curves.size());
}
BENCHMARK(BM_DrawSegment)->Unit(benchmark::kMicrosecond);

void BM_DefaultPicture(benchmark::State& state) {
    const Curves curves = DefaultTorus();
    TView view;
    // Static storage keeps the buffer off the stack; each curve is copied into it because
    // DrawPolyline is given a TCurve and a 16-bit count.
    static TCurve curve;
    SetImageSize(view.Canvas, 600, 400);
    for (auto _ : state) {
        // Clearing and setting up the view are inside the timed loop, since they belong to the
        // cost of a whole picture.
        FillImage(view.Canvas, 255, 255, 255);
        SetWindow(view.Mapping, 600, 400, -8, 8, -7, 3.7);
        SetPerspective(view.Camera, 30, 35, 15);
        view.Canvas.Red = 255;
        for (const auto& c : curves) {
            for (std::size_t i = 0; i < c.size(); ++i) curve[i] = c[i];
            DrawPolyline(view, curve, static_cast<std::uint16_t>(c.size()), view.Canvas.Red, view.Canvas.Green,
                         view.Canvas.Blue);
        }
        benchmark::DoNotOptimize(view.Canvas.Bitmap.Bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(SegmentCount(curves)));
}
BENCHMARK(BM_DefaultPicture)->Unit(benchmark::kMicrosecond);

// The clearing alone, at the size BM_DefaultPicture uses, to show how much of that time is
// filling.
void BM_FillImage(benchmark::State& state) {
    TCanvas canvas;
    SetImageSize(canvas, 600, 400);
    for (auto _ : state) {
        FillImage(canvas, 255, 255, 255);
        benchmark::DoNotOptimize(canvas.Bitmap.Bytes.data());
    }
}
BENCHMARK(BM_FillImage)->Unit(benchmark::kMicrosecond);

// The quads of a 201 x 201 torus grid, two painted triangles each, at 1920 x 1080: the faces of
// `--steps 200 --shade --size 1920x1080`.
void BM_DenseShadedFaces(benchmark::State& state) {
    constexpr int Steps = 200;
    const double r1 = 0, r2 = 6.29, s1 = 3.15, s2 = 6.29;
    std::vector<std::vector<TProjectedPoint>> grid;
    TView view;
    SetImageSize(view.Canvas, 1920, 1080);
    FillImage(view.Canvas, 255, 255, 255);
    SetWindow(view.Mapping, 1920, 1080, -8, 8, -4.5, 4.5);
    SetPerspective(view.Camera, 30, 35, 15);
    // Parameters come from the index, not from repeated addition, so there are exactly 201 points
    // each way. Projection is done here, outside the timed loop.
    for (int i = 0; i <= Steps; ++i) {
        std::vector<TPoint3D> points;
        for (int j = 0; j <= Steps; ++j) points.push_back(Torus(r1 + (r2 - r1) * i / Steps, s1 + (s2 - s1) * j / Steps));
        grid.emplace_back(points.size());
        int done = 0;
        ProjectCurve(view, points.data(), static_cast<int>(points.size()), grid.back().data(), done);
    }
    TDepthBuffer depth;
    std::int64_t triangles = 0;
    for (auto _ : state) {
        depth.Reset(1920, 1080);
        triangles = 0;
        for (int i = 0; i < Steps; ++i)
            for (int j = 0; j < Steps; ++j) {
                const TProjectedPoint &a = grid[i][j], &b = grid[i][j + 1], &c = grid[i + 1][j], &d = grid[i + 1][j + 1];
                // The sum reaches 398 and wraps modulo 256, so 300 becomes 44; the colour just
                // varies from face to face.
                const auto shade = static_cast<unsigned char>(i + j);
                // Both triangles share the diagonal from a to d, so together they cover the quad.
                depth.AddTriangle(a.At, c.At, d.At, &view.Canvas, shade, 100, 200);
                depth.AddTriangle(a.At, d.At, b.At, &view.Canvas, shade, 100, 200);
                triangles += 2;
            }
        view.Canvas.Touched.clear();
        benchmark::DoNotOptimize(view.Canvas.Bitmap.Bytes.data());
    }
    // The count restarts in every iteration and ends at 2 x 200 x 200 = 80,000, hence the product
    // with the iterations.
    state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_DenseShadedFaces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
