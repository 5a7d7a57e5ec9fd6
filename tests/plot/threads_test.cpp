// Plots on several threads against the same plots on one: the same pixels, the same samples, the
// same first message or fault, the same sweep state afterwards.

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "formula/cancel.hpp"
#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "plot/driver.hpp"
#include "plot/sampling.hpp"
#include "threads_asked.hpp"

namespace {

// What a plot leaves behind, copied out so that it outlives the plot and can be compared between
// thread counts.
struct Outcome {
    TBitmap Bitmap;
    // Takes messages shown through the hook and the text of a caught fault alike, so a scene needs
    // only one expected text.
    std::vector<std::string> Messages;
    std::vector<int> Curves;
    std::vector<TPoint3D> Points;
    std::vector<std::uint16_t> Counts;
    double R = 0, S = 0;
    TSkippedPoints Skipped;
    TBitmap Redrawn;  // the record drawn again for another camera, where it can be
};

// One plot to repeat at several thread counts. setUp runs after the image size is set and before
// the plot starts.
struct Scene {
    const char* name;
    std::function<void(TPanelTexts&, TPlotState&)> setUp;
    std::string message;   // how the plot ends, empty when it runs to its end
    // Counted from 1, as the hook compares it after adding the curve, so -1 never matches.
    int nestAtCurve = -1;  // a Start pressed during the plot, after this curve
};

// Runs a scene once and then redraws it with another camera. It sets the environment of the whole
// process and leaves it so: the calling test holds a TKeepThreadsAsked, and this must not run on
// two threads at once.
Outcome Plot(const Scene& scene, const char* threads) {
    setenv("VESKORAD_THREADS", threads, 1);
    TPanelTexts texts;
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 300, 200);
    scene.setUp(texts, plot);
    Outcome out;
    TPlotHooks hooks;
    hooks.ShowError = [&](TMessage shown) { out.Messages.push_back(MessageText(shown)); };
    bool nested = false;
    hooks.AfterCurve = [&](int samples) {
        out.Curves.push_back(samples);
        if (static_cast<int>(out.Curves.size()) == scene.nestAtCurve && !nested) {
            nested = true;
            // The nested plot works on the same TPlotState in the middle of the outer one, with
            // another camera and a shorter r range. It gets no hooks, so its curves do not enter
            // out.Curves.
            TPanelTexts other = texts;
            other.EditAlfa = "70";
            other.EditR2 = "3";
            RunPlot(plot, other);
        }
    };
    try {
        RunPlot(plot, texts, hooks);
    } catch (const FloatingPointError& fault) {
        out.Messages.push_back(fault.what());
    }
    // Copied before the redraw below, which paints on the same canvas.
    out.Bitmap = plot.View.Canvas.Bitmap;
    out.Points = plot.Record.Points;
    out.Counts = plot.Record.Counts;
    out.R = plot.Sweep.Vars.R;
    out.S = plot.Sweep.Vars.S;
    out.Skipped = plot.Record.Skipped;
    texts.EditAlfa = "75";
    try {
        // If the redraw declines or faults, Redrawn stays empty. The scenes are compared on that
        // too, so the thread counts must agree on whether a redraw works.
        if (Redraw(plot, texts)) out.Redrawn = plot.View.Canvas.Bitmap;
    } catch (const FloatingPointError&) {
    }
    return out;
}

// Compares the bytes, so even a 0 that became -0 counts as a difference, while a NaN with the same
// bits counts as equal.
bool SamePoints(const std::vector<TPoint3D>& a, const std::vector<TPoint3D>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(TPoint3D)) == 0;
}

TEST(ThreadedPlot, EqualsTheSequentialPlotSceneByScene) {
    const TKeepThreadsAsked keep;
    // The failing scenes must fail partway. For sqrt(5-r*s) with s up to 6.29, the seventh r
    // value, 0.7548, still gives at most 4.75, and the eighth, 0.8806, passes 5 within its curve.
    // A family has about 51 curves, so curve 10 lies in the first and curve 60 in the second.
    const Scene scenes[] = {
        {"the default torus", [](TPanelTexts&, TPlotState&) {}, ""},
        {"a dense grid", [](TPanelTexts&, TPlotState& p) { p.Style.RSteps = 120, p.Style.SSteps = 90; }, ""},
        {"hidden and shaded", [](TPanelTexts&, TPlotState& p) { p.Style.Hidden = p.Style.Shade = true; }, ""},
        {"a message in the middle of a curve", [](TPanelTexts& t, TPlotState&) { t.EditRovX = "sqrt(5-r*s)"; },
         "Záporný argument odmocniny"},
        {"a fault in the evaluation", [](TPanelTexts& t, TPlotState&) { t.EditRovZ = "exp(r*200)"; },
         "Floating point overflow"},
        {"a fault where a point maps beyond the pixel range",
         [](TPanelTexts& t, TPlotState&) {
             // At r = 0 the points fall on the origin, inside the window. At r = 6.29 they lie
             // 0.0396 away, about 40 million times the window's half-width, so the curves start
             // drawable and run out of range later.
             t.EditRovX = "r*r*0.001*cos(s)";
             t.EditRovY = "r*r*0.001*sin(s)";
             t.EditRovZ = "0";
             t.EditX1 = "-0.000000001";
             t.EditX2 = "0.000000001";
             t.EditY1 = "-0.000000001";
             t.EditY2 = "0.000000001";
         },
         "Invalid floating point operation"},
        {"undefined points left out",
         [](TPanelTexts& t, TPlotState& p) {
             t.EditRovX = "ln(r-3)";
             p.SkipUndefined = true;
         },
         ""},
        {"k and n set",
         [](TPanelTexts& t, TPlotState& p) {
             t.EditRovZ = "k*sin(s)+n";
             p.Style.Parameters.K.Value = 1.5;
             p.Style.Parameters.N.Value = -0.5;
         },
         ""},
        {"a nested plot in the first family", [](TPanelTexts&, TPlotState&) {}, "", 10},
        {"a nested plot in the second family", [](TPanelTexts&, TPlotState&) {}, "", 60},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        // The plot on one thread is the reference, and it is first checked against the scene's own
        // message, so that the thread counts cannot agree on a wrong ending.
        const Outcome one = Plot(scene, "1");
        EXPECT_EQ(one.Messages, scene.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{scene.message});
        // The message comes in the middle of the picture, not before its first curve.
        if (!scene.message.empty()) {
            EXPECT_GT(one.Curves.size(), 2u);
        } else if (scene.nestAtCurve < 0) {
            // Scenes with a nested plot are left out of this check, though their redraws are still
            // compared below.
            EXPECT_GT(one.Redrawn.Width, 0);
        }
        for (const char* threads : {"2", "4"}) {
            SCOPED_TRACE(threads);
            const Outcome many = Plot(scene, threads);
            EXPECT_TRUE(SamePixels(one.Bitmap, many.Bitmap));
            EXPECT_TRUE(SamePixels(one.Redrawn, many.Redrawn));
            EXPECT_EQ(one.Messages, many.Messages);
            EXPECT_EQ(one.Curves, many.Curves);
            EXPECT_EQ(one.Counts, many.Counts);
            EXPECT_TRUE(SamePoints(one.Points, many.Points));
            // The sweep variables must end where the sequential sweep leaves them, even though
            // other threads have evaluated curves further on.
            EXPECT_EQ(one.R, many.R);
            EXPECT_EQ(one.S, many.S);
            EXPECT_EQ(one.Skipped.Points, many.Skipped.Points);
            EXPECT_EQ(one.Skipped.Segments, many.Skipped.Segments);
        }
    }
}

TEST(ThreadedPlot, AThreadThatCannotStartLeavesTheWorkToThePlot) {
    const TKeepThreadsAsked keep;
    const Scene scene{"the default torus", [](TPanelTexts&, TPlotState&) {}, ""};
    const Outcome one = Plot(scene, "1");
    // The starter throws what std::thread throws when the system has no thread to give. The plot
    // asked for four and must still finish alone, with the same picture and no message.
    SetThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const Outcome refused = Plot(scene, "4");
    // The starter outlives this test's plots, so it is put back before the test ends.
    SetThreadStarter(nullptr);
    EXPECT_TRUE(SamePixels(one.Bitmap, refused.Bitmap));
    EXPECT_TRUE(SamePoints(one.Points, refused.Points));
    EXPECT_TRUE(refused.Messages.empty());
}

TEST(ThreadedPlot, PlotsOnSeveralThreadsAtOnceEachEqualTheirSequentialPlot) {
    const TKeepThreadsAsked keep;
    const Scene scenes[] = {
        {"a dense grid", [](TPanelTexts&, TPlotState& p) { p.Style.RSteps = p.Style.SSteps = 150; }, ""},
        {"a message in the middle of a curve", [](TPanelTexts& t, TPlotState&) { t.EditRovX = "sqrt(5-r*s)"; },
         "Záporný argument odmocniny"},
        {"hidden and shaded", [](TPanelTexts&, TPlotState& p) { p.Style.Hidden = p.Style.Shade = true; }, ""},
    };
    std::vector<Outcome> alone;
    for (const Scene& scene : scenes) alone.push_back(Plot(scene, "1"));
    // As a turntable draws its pictures: every plot shares the one pool.
    setenv("VESKORAD_THREADS", "3", 1);
    // Sized before the threads start, so no element moves. Each thread writes only its own
    // element, which makes a lock unnecessary.
    std::vector<Outcome> together(std::size(scenes));
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all the plots
        // and the comparisons below read finished results. The environment is set before the block
        // because changing it while other threads read it is a data race.
        std::vector<std::jthread> plots;
        for (std::size_t i = 0; i < std::size(scenes); ++i)
            plots.emplace_back([&, i] {
                // The index is captured by value, since the loop goes on changing its own copy.
                const Scene& scene = scenes[i];
                TPanelTexts texts;
                TPlotState plot;
                SetImageSize(plot.View.Canvas, 300, 200);
                scene.setUp(texts, plot);
                TPlotHooks hooks;
                hooks.ShowError = [&](TMessage shown) { together[i].Messages.push_back(MessageText(shown)); };
                // Nothing is caught here, and an exception that leaves a thread ends the process.
                // The scenes are therefore ones that finish or end with a shown message, not with
                // a FloatingPointError.
                RunPlot(plot, texts, hooks);
                together[i].Bitmap = plot.View.Canvas.Bitmap;
                together[i].Points = plot.Record.Points;
            });
    }
    for (std::size_t i = 0; i < std::size(scenes); ++i) {
        SCOPED_TRACE(scenes[i].name);
        EXPECT_TRUE(SamePixels(alone[i].Bitmap, together[i].Bitmap));
        EXPECT_TRUE(SamePoints(alone[i].Points, together[i].Points));
        EXPECT_EQ(alone[i].Messages, together[i].Messages);
    }
}

// Atomic, so the count holds even if the starter is called from several threads.
std::atomic<int> ThreadStarts{0};

TEST(PlotPool, StartsItsThreadsOnceForEveryPlotAndRedraw) {
    const TKeepThreadsAsked keep;
    // Counts the start and then makes a real thread, so the plots run as usual.
    SetThreadStarter([](std::function<void()> work) {
        ++ThreadStarts;
        return std::thread(std::move(work));
    });
    ThreadStarts = 0;
    setenv("VESKORAD_THREADS", "3", 1);
    const Scene scene{"the default torus", [](TPanelTexts&, TPlotState&) {}, ""};
    // Each call plots once and redraws once. Starting threads for each picture would give a count
    // far above the two expected below.
    for (int k = 0; k < 4; ++k) Plot(scene, "3");
    SetThreadStarter(nullptr);
    // Two pool threads beside the plot's own, for four plots and four redraws.
    EXPECT_EQ(ThreadStarts, 2);
}

TEST(PlotPool, UsesTheMachinesCoresUnlessToldAndLeavesASmallGridToThePlot) {
    const TKeepThreadsAsked keep;
    unsetenv("VESKORAD_THREADS");
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The expected number comes from the cores this thread may run on, not from all those in the
    // machine, and is held between 1 and 64.
    EXPECT_EQ(PlotThreads(), std::clamp(CPU_COUNT(&allowed), 1, 64));
    // Held to one core (as taskset or a container's share would), a plot asks for no helpers.
    cpu_set_t one;
    // The single core is the first one in the allowed set, because the system can refuse a core
    // outside it.
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(PlotThreads(), 1);
    EXPECT_EQ(PlotHelpers(501 * 501), 0);
    // The full set must be back before the checks that follow, which expect helpers for a large
    // grid on a machine with several cores.
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    // 51 * 51 is 2601 samples, which stay on the plot's own thread when no thread count is asked
    // for; 501 * 501 is 251001, which go to every core.
    EXPECT_EQ(PlotHelpers(51 * 51), 0);
    EXPECT_EQ(PlotHelpers(501 * 501), PlotThreads() - 1);
    struct Case {
        const char* name;
        const char* threads;
        std::size_t samples;
        int helpers;
    };
    // The last row calls PlotThreads() while the variable is still unset, so it holds the default
    // count. Built inside the loop, after setenv, it would depend on the text being tested.
    const Case cases[] = {
        {"one thread keeps a large grid on the plot's thread", "1", 501 * 501, 0},
        {"threads asked for serve a small grid too", "2", 51 * 51, 1},
        {"threads asked for serve a large grid", "4", 501 * 501, 3},
        {"a count that is no number is the default", "many", 501 * 501, PlotThreads() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("VESKORAD_THREADS", c.threads, 1);
        EXPECT_EQ(PlotHelpers(c.samples), c.helpers);
    }
}

// The prefetch is destroyed while a pool thread is still making a curve, and its destructor must
// stop that curve instead of waiting for it to finish.
TEST(PlotPool, APlotThatEndsAbandonsTheLongCurvesMadeAheadAtOnce) {
    const TKeepThreadsAsked keep;
    const std::thread::id plotThread = std::this_thread::get_id();
    std::atomic<bool> abandoned{false};
    const auto start = std::chrono::steady_clock::now();
    {
        // Curve 1, made by a pool thread, runs until it is stopped: as a long power checks.
        TCurvePrefetch prefetch(
            8,
            [&](std::size_t c, TPreparedCurve&) {
                // Curve 0 and anything made on the plot's own thread return at once, so only a
                // pool thread can get into the long loop and Take(0) does not block.
                if (c == 0 || std::this_thread::get_id() == plotThread) return;
                try {
                    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) CheckStop();
                } catch (const TStopped&) {
                    // Notes that the stop arrived, then throws on so that the prefetch sees the
                    // curve end as a stopped one.
                    abandoned = true;
                    throw;
                }
            },
            2, StopMark());
        TPreparedCurve curve;
        ASSERT_TRUE(prefetch.Take(0, curve));
        // Wait until a pool thread is inside a long curve.
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) std::this_thread::yield();
    }
    // Read after the block, when the destructor has run: the curve must have been stopped by then.
    EXPECT_TRUE(abandoned);
    // The wait takes one second and an unstopped curve runs for twenty, so a limit of ten tells
    // the two apart and leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
