// What further objects cost: a picture of three shaded surfaces with hidden lines against one of
// them alone, and the redraw that a parameter's slider asks for at the default grid. Prints the
// median of each over the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "formula/fpenv.hpp"
#include "plot/driver.hpp"
#include "plot/scene.hpp"
#include "view/canvas.hpp"

namespace {

double MedianMs(int runs, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void Plot(TPlotState& plot, const TPanelTexts& texts) {
    FpClear();
    RunPlot(plot, texts, {});
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    TPanelTexts texts;
    TPictureStyle one;
    one.Hidden = one.Shade = true;
    one.RSteps = one.SSteps = 100;
    TPictureStyle three = one;
    for (const char* name : {"second", "third"}) {
        TSceneObject torus = NewObject(TObjectKind::Surface, name);
        torus.X = texts.EditRovX;
        torus.Y = texts.EditRovY;
        torus.Y.append(name[0] == 's' ? "+3" : "-3");
        torus.Z = texts.EditRovZ;
        torus.Style.RSteps = torus.Style.SSteps = 100;
        torus.Style.Shade = true;
        three.Objects.push_back(torus);
    }
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 800, 600);
    plot.Style = one;
    const double alone = MedianMs(runs, [&] { Plot(plot, texts); });
    plot.Style = three;
    const double together = MedianMs(runs, [&] { Plot(plot, texts); });
    std::printf("one surface 100 x 100, hidden and shaded, 800 x 600: %.2f ms\n", alone);
    std::printf("three surfaces of 100 x 100:                       %.2f ms (%.2f x one)\n", together,
                together / alone);

    // A slider moves k: every value samples anew, at the default grid and picture size.
    TPlotState slider;
    SetImageSize(slider.View.Canvas, 640, 480);
    TPanelTexts wave = texts;
    wave.EditRovZ = "2*sin(s+k)";
    int step = 0;
    const double moved = MedianMs(runs, [&] {
        slider.Style.Parameters.K.Value = 0.1 * ++step;
        Plot(slider, wave);
    });
    std::printf("slider step at the default grid, 640 x 480:        %.2f ms\n", moved);
}
