// Times the plot in the window against the same work without windows, side by side:
//  - one press of Start with the default fields, from the click to the last curve on screen
//    (each curve repainted and the messages pumped), against the plot as the command line draws it;
//  - one drag step of the default torus (new angles to the repainted picture), against a
//    full plot of the same fields in the window.
// Run it on the platform to measure: QT_QPA_PLATFORM=offscreen, or xcb under a display.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/application.hpp"
#include "app/control_panel.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"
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
    TApplication app(argc, argv);
    TControl_Panel panel;
    panel.show();
    QApplication::processEvents();
    constexpr int Runs = 41;

    const double start = MedianMilliseconds(Runs, [&] {
        panel.StartButton()->click();
        QApplication::processEvents();
    });
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    const double headless = MedianMilliseconds(Runs, [&] { RunPlot(plot, TPanelTexts{}); });
    Row("Start to the last curve on screen", start, "the plot without windows", headless);

    // A drag step turns by half a degree: alternate so that every step changes the picture.
    TDraw3D& view = panel.View();
    int step = 0;
    const double drag = MedianMilliseconds(Runs, [&] {
        view.Turn(++step % 2 ? DegreesPerPixel : -DegreesPerPixel, 0);
        QApplication::processEvents();
    });
    Row("one drag step, new angles to the picture", drag, "Start to the last curve on screen", start);

    std::printf("platform %s, median of %d runs each\n", qPrintable(QGuiApplication::platformName()), Runs);
    return 0;
}
