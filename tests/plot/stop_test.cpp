#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "formula/cancel.hpp"
#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "plot/driver.hpp"
#include "threads_asked.hpp"

namespace {

// Each sample steps a power 2^21 times: about 2 ms, a few seconds a plot.
TPanelTexts SlowFormulas() {
    TPanelTexts texts;
    texts.EditRovZ = "(1+s*0.0000001)^2097152";
    return texts;
}

TEST(Stop, EndsARunningPlotWithinOneLongPower) {
    const TKeepThreadsAsked keep;
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        setenv("VESKORAD_THREADS", threads, 1);
        TPlotState plot;
        SetImageSize(plot.View.Canvas, 300, 200);
        bool stopped = false;
        std::chrono::steady_clock::time_point ended;
        int curves = 0;
        std::thread run([&] {
            TPlotHooks hooks;
            hooks.AfterCurve = [&](int) { ++curves; };
            try {
                RunPlot(plot, SlowFormulas(), hooks);
            } catch (const TStopped&) {
                stopped = true;
            }
            ended = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto asked = std::chrono::steady_clock::now();
        RequestStop();
        run.join();
        EXPECT_TRUE(stopped);
        using TMilliseconds = std::chrono::duration<double, std::milli>;
        EXPECT_LT(TMilliseconds(ended - asked).count(), 100);
        EXPECT_LT(curves, 20);
        // The curves finished before the stop stay drawn: the record holds them.
        EXPECT_EQ(plot.Record.Counts.size(), static_cast<std::size_t>(curves));
    }
}

TEST(Stop, OnlyStopsWorkThatRunsWhenItIsAsked) {
    RequestStop();
    // A plot that starts after the request, and an evaluation outside any plot, run to their end.
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 100, 100);
    EXPECT_EQ(RunPlot(plot, TPanelTexts{}), TPlotEnd::Finished);
    TPostfixCode code;
    ASSERT_EQ(CompileFormula("1.0000001^2097152", code), TCompileStatus::Compiled);
    std::string error;
    EXPECT_NO_THROW(EvalFormula({}, code, error));
}

}  // namespace
