// The faces' painting order of the vector pages: the partition of one shaded 100 x 100 torus and
// of two that interlock, built here from two grids, with the pieces per face beside the time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plot/vector.hpp"
#include "view/camera.hpp"
#include "view/canvas.hpp"
#include "view/render.hpp"

namespace {

constexpr int Steps = 100;

// A torus of ring 4 and tube 1.5 about the z axis, or, turned, about the y axis through (4, 0, 0):
// then each passes through the other's hole.
TPoint3D TorusPoint(bool turned, double u, double v) {
    const double ring = 4 + 1.5 * std::cos(v), x = ring * std::cos(u), y = ring * std::sin(u), z = 1.5 * std::sin(v);
    return turned ? TPoint3D{4 + x, z, y} : TPoint3D{x, y, z};
}

TVectorPicture Tori(int count) {
    TVectorPicture picture;
    SetPerspective(picture.Camera, 30, 25, 40);
    SetWindow(picture.Mapping, 600, 400, -12, 12, -8, 8);
    TView view;
    view.Camera = picture.Camera;
    view.Mapping = picture.Mapping;
    const double pi = std::acos(-1.0);
    for (int t = 0; t < count; ++t)
        for (int i = 0; i < Steps; ++i)
            for (int j = 0; j < Steps; ++j) {
                TVectorFace face;
                face.Fill = {static_cast<unsigned char>(i), static_cast<unsigned char>(j), static_cast<unsigned char>(t)};
                for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
                    const TPoint3D p = TorusPoint(t == 1, 2 * pi * (i + di) / Steps, 2 * pi * (j + dj) / Steps);
                    TProjectedPoint q;
                    ProjectPoint(view, p, q);
                    face.World.push_back(p);
                    face.Corners.push_back({q.At.X, q.At.Y});
                    face.Depth += 1 / q.At.InvDepth / 4;
                }
                picture.Faces.push_back(face);
            }
    return picture;
}

void Partition(benchmark::State& state) {
    const TVectorPicture picture = Tori(static_cast<int>(state.range(0)));
    TPaintOrder order;
    for (auto _ : state) {
        order = FacesBackToFront(picture);
        benchmark::DoNotOptimize(order.Faces.data());
    }
    state.counters["faces"] = static_cast<double>(picture.Faces.size());
    state.counters["pieces"] = static_cast<double>(order.Faces.size());
    state.counters["pieces_per_face"] = static_cast<double>(order.Faces.size()) / static_cast<double>(picture.Faces.size());
    state.counters["partitioned"] = order.Partitioned;
}
BENCHMARK(Partition)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void DepthOrder(benchmark::State& state) {
    const TVectorPicture picture = Tori(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(FacesByDepth(picture.Faces).data());
}
BENCHMARK(DepthOrder)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
