// Times one press of Start with the default fields, from the click to the last curve on
// screen (each curve repainted and the messages pumped, as in the window), and the same plot
// without windows as the command line draws it.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/application.hpp"
#include "app/control_panel.hpp"
#include "plot/driver.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TControl_Panel panel;
    panel.show();
    QApplication::processEvents();

    const double window = MedianMilliseconds(21, [&] {
        panel.Start_Button->click();
        QApplication::processEvents();
    });

    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    const double headless = MedianMilliseconds(21, [&] { RunPlot(plot, TPanelTexts{}); });

    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("Start to last curve on screen (default fields): %.2f ms (median of 21)\n", window);
    std::printf("plot without windows (default fields):          %.2f ms (median of 21)\n", headless);
    return 0;
}
