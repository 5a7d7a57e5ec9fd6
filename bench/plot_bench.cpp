// Times the plot in the window against the same work without windows, side by side:
//  - one press of Start with the default fields, from the click to the last curve on screen
//    (the curves handed to the screen once a frame), against the plot as the command line draws
//    it, and the fixed cost of one repaint of the whole picture, which a small plot cannot hide;
//  - the same at 500 x 500;
//  - one drag step of the default torus (new angles to the repainted picture), against a
//    full plot of the same fields in the window, and the same with hidden lines and shading;
//  - grids of 200, 500 and 2000 steps without windows, a plot and a redraw for new angles each,
//    and a drag step at 500 x 500. VESKORAD_THREADS=1 gives the sequential figures.
// "plot_bench drag N" runs only N drag steps at 500 x 500, for a profiler.
// Run it on the platform to measure: QT_QPA_PLATFORM=offscreen, or xcb under a display.
#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/control_panel.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/scene.hpp"
#include "plot/field_text.hpp"
#include "plot/sampling.hpp"
#include "view/canvas.hpp"

namespace {

template <typename F>
double MedianMilliseconds(int runs, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Row(const char* what, double window, const char* against, double other) {
    std::printf("%-44s %8.2f ms   %-34s %8.2f ms   ratio %5.2f\n", what, window, against, other, window / other);
}

}  // namespace

int main(int argc, char** argv) {
    // "plot_bench drag [N]": only the drag steps at 500 x 500, N of them, for a profiler.
    const bool dragOnly = argc > 1 && std::string(argv[1]) == "drag";
    const int dragRuns = dragOnly && argc > 2 ? std::max(1, std::atoi(argv[2])) : 41;
    TApplication app(argc, argv);
    TControl_Panel panel;
    panel.show();
    QApplication::processEvents();
    constexpr int Runs = 41;
    if (dragOnly) {
        TDraw3D& view = panel.View();
        TPictureStyle dense;
        dense.RSteps = dense.SSteps = 500;
        view.SetStyle(dense);
        panel.StartButton()->click();
        QApplication::processEvents();
        int step = 0;
        // The processor time too, which other work on a busy machine changes less than the clock.
        const auto cpu = [](clockid_t clock) {
            timespec t{};
            clock_gettime(clock, &t);
            return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
        };
        const double process = cpu(CLOCK_PROCESS_CPUTIME_ID), thread = cpu(CLOCK_THREAD_CPUTIME_ID);
        const double ms = MedianMilliseconds(dragRuns, [&] {
            view.Turn(++step % 2 ? DegreesPerPixel : -DegreesPerPixel, 0);
            QApplication::processEvents();
        });
        std::printf("%-44s %8.2f ms   (median of %d, %d plot threads; processor %.2f ms a step, %.2f ms of it "
                    "on this thread)\n",
                    "one drag step, 500 x 500 grid", ms, dragRuns, PlotThreads(),
                    (cpu(CLOCK_PROCESS_CPUTIME_ID) - process) / dragRuns, (cpu(CLOCK_THREAD_CPUTIME_ID) - thread) / dragRuns);
        return 0;
    }

    const double start = MedianMilliseconds(Runs, [&] {
        panel.StartButton()->click();
        QApplication::processEvents();
    });
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    const double headless = MedianMilliseconds(Runs, [&] { RunPlot(plot, TPanelTexts{}); });
    Row("Start to the last curve on screen", start, "the plot without windows", headless);
    // The fixed cost that a small plot cannot hide: one repaint of the whole picture, the
    // conversion of its pixels and the painting.
    const double repaint = MedianMilliseconds(Runs, [&] { panel.View().Picture()->repaint(); });
    Row("one repaint of the whole picture", repaint, "the plot without windows", headless);

    // A drag step turns by half a degree: alternate so that every step changes the picture.
    TDraw3D& view = panel.View();
    int step = 0;
    const auto dragStep = [&] {
        view.Turn(++step % 2 ? DegreesPerPixel : -DegreesPerPixel, 0);
        QApplication::processEvents();
    };
    const double drag = MedianMilliseconds(Runs, dragStep);
    Row("one drag step, new angles to the picture", drag, "Start to the last curve on screen", start);

    // The same drag step with hidden lines and a shaded surface.
    TPictureStyle styled = view.Style();
    styled.Hidden = styled.Shade = true;
    view.SetStyle(styled);
    panel.StartButton()->click();
    QApplication::processEvents();
    const double styledDrag = MedianMilliseconds(Runs, dragStep);
    Row("one drag step, hidden and shaded", styledDrag, "one drag step, plain", drag);

    // A slider step of the travelling wave's t at the default grid, shaded, with a further
    // surface: from the new value to its picture on screen. The values come slower than the
    // windows' own rate of value plots, so each is drawn.
    panel.ShowExample(*FindExample("wave"));
    {
        TPictureStyle scene = view.Style();
        TSceneObject ring = NewObject(TObjectKind::Surface, "ring");
        ring.Style.Shade = true;
        scene.Objects = {ring};
        view.SetStyle(scene);
    }
    const auto settle = [&] {
        while (view.ValuePending() || view.PlotDepth() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    };
    settle();
    int position = 0;
    std::vector<double> sliderMs;
    for (int i = 0; i < Runs; ++i) {
        QThread::msleep(1000 / TDraw3D::ValuePlotsPerSecond + 5);
        const auto begin = std::chrono::steady_clock::now();
        view.SetParameterValue('t', 0.1 * (++position % 60));
        settle();
        sliderMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(sliderMs.begin(), sliderMs.end());
    std::printf("%-44s %8.2f ms   (median; slowest %.2f ms)\n", "slider step, wave and a surface, shaded", sliderMs[sliderMs.size() / 2],
                sliderMs.back());
    view.SetStyle(TPictureStyle{});
    panel.SetTexts(TPanelTexts{});
    panel.StartButton()->click();
    QApplication::processEvents();

    // Dense grids without windows, and a drag step of the view at 500 x 500.
    view.SetStyle(TPictureStyle{});
    for (const int steps : {200, 500, 2000}) {
        TPlotState dense;
        SetImageSize(dense.View.Canvas, 600, 400);
        dense.Style.RSteps = dense.Style.SSteps = steps;
        const double ms = MedianMilliseconds(steps >= 2000 ? 5 : 11, [&] { RunPlot(dense, TPanelTexts{}); });
        const std::string grid = std::to_string(steps) + " x " + std::to_string(steps) + " grid";
        std::printf("%-44s %8.2f ms\n", (grid + " without windows").c_str(), ms);
        // A camera change of the same grid: the redraw a drag step makes, without the repaint.
        TPanelTexts turned;
        int turn = 0;
        const double redraw = MedianMilliseconds(steps >= 2000 ? 5 : 21, [&] {
            turned.EditAlfa = ++turn % 2 ? "35.5" : "35";
            Redraw(dense, turned);
        });
        std::printf("%-44s %8.2f ms\n", (grid + ", redraw for new angles").c_str(), redraw);
    }
    TPictureStyle dense;
    dense.RSteps = dense.SSteps = 500;
    view.SetStyle(dense);
    // A plot of a thousand short curves: the windows take them a frame at a time.
    const double denseStart = MedianMilliseconds(11, [&] {
        panel.StartButton()->click();
        QApplication::processEvents();
    });
    {
        TPlotState headlessDense;
        SetImageSize(headlessDense.View.Canvas, 600, 400);
        headlessDense.Style = dense;
        const double ms = MedianMilliseconds(11, [&] { RunPlot(headlessDense, TPanelTexts{}); });
        Row("Start to the last curve on screen, 500 x 500", denseStart, "the plot without windows, 500 x 500", ms);
    }
    const double denseDrag = MedianMilliseconds(Runs, dragStep);
    Row("one drag step, 500 x 500 grid", denseDrag, "one drag step, plain", drag);

    std::printf("platform %s, median of %d runs each (dense grids fewer), %d plot threads\n",
                qPrintable(QGuiApplication::platformName()), Runs, PlotThreads());
    return 0;
}
