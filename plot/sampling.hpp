#pragma once
// The samples of a curve: the sweep's additions, the three formulas over the curve in bulk, and
// helper threads that sample the curves of a family ahead of the plot. Nothing here touches a
// plot's state, so that a curve can be sampled on any thread; the driver applies the results in
// sweep order, which keeps every value, message and fault where the plain plot meets it.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formula/cancel.hpp"
#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "view/geometry.hpp"
#include "view/render.hpp"

struct TSweep;

struct TPrograms {
    TPostfixCode X, Y, Z;
};

// Next value of a sweep parameter; `stuck` tells that the step no longer moves it, which would
// otherwise keep a loop from ever passing its upper limit.
double Advance(double value, double step, bool& stuck);

// A closed grid samples each upper limit above its lower one: a sum within a thousandth of a step
// below the limit is taken as the limit, so that no sliver of a face is left behind it.
double SnapToLimit(double value, double step, double high);
// Where a closed sweep stopped short of its limit (the next sum passes it, or the step no longer
// moves the sum), the limit is its last value.
inline bool StopsShortOfLimit(double last, double low, double high) { return high > low && last < high; }

// The inner parameter's values along one curve, as the sweep's additions give them.
struct TCurveSweep {
    std::vector<double> Values;               // one a sample
    double End = 0;                           // the value after the last sample
    std::optional<FloatingPointError> Fault;  // an addition that faulted after the last sample
};

// The additions of one curve, ahead of its samples: an addition depends on no sample, and the
// fault flags are clear at a curve's start, so each sum and fault is the one the plot meets
// between the samples.
// With `closed`, the values end at the upper limit (see SnapToLimit), one beyond `capacity` at most.
void SweepCurve(double low, double step, double high, int capacity, TCurveSweep& curve, bool closed = false);

// What sampling a curve met.
struct TSampledCurve {
    int FailedAt = -1;                          // the sample whose message or fault ends the plot
    TMessage Message = TMessage::None;          // that message, when it was no fault
    std::optional<FloatingPointError> Fault;    // or that fault
    std::vector<std::pair<int, TMessage>> LeftOut;  // with undefined points left out: which, and why
};

// Scratch room of one sampling thread.
struct TCurveColumns {
    std::vector<double> Values[3];
    std::vector<unsigned char> Ok[3];
};

// How a curve is sampled: the compiled programs, whether the bulk evaluation may answer, and
// whether undefined points are left out.
struct TSamplingRule {
    const TPrograms* Programs = nullptr;
    bool Bulk = true;
    bool Skip = false;
};

// The samples of one curve into points[0 .. count), in sweep order: x, y and z of each sample,
// then the next. `vars` holds the outer parameter; `running` names the inner one. The bulk
// columns answer where they vouch for a sample; elsewhere the single evaluation gives the value,
// the message or the fault. Sampling stops at the first message or fault unless points are left
// out, which then become NaN.
void SampleCurve(const TSamplingRule& rule, TFormulaVariables vars, char running, const TCurveSweep& sweep,
                 TPoint3D* points, TCurveColumns& columns, TSampledCurve& result);

// The threads a plot may use: VESKORAD_THREADS if set (1 keeps everything on the calling
// thread), else the cores this process may run on.
int PlotThreads();

// The pool threads a plot of `samples` samples asks for: PlotThreads() - 1, but none for a grid
// so small that handing its curves over costs more than it saves, unless VESKORAD_THREADS asks.
int PlotHelpers(std::size_t samples);

// Starts a pool thread. Tests put in one that fails, as a system out of threads does; nullptr
// puts back std::thread. The pool's idle threads end, so that the next plot starts its own
// through the new starter.
using TThreadStarter = std::thread (*)(std::function<void()> work);
void SetThreadStarter(TThreadStarter starter);

// One curve made ahead of the plot: its samples, how sampling ended, and its points projected
// and mapped (up to a fault, as ProjectCurve leaves them): for a composer with their positions,
// for the plain raster as pixels alone.
struct TPreparedCurve {
    std::vector<TPoint3D> Points;
    TSampledCurve Result;
    std::vector<TProjectedPoint> Projected;
    std::vector<TPixelPoint> Pixels;
    int Done = 0;                                       // points projected
    std::optional<FloatingPointError> ProjectionFault;  // what stopped the projection
    bool HasProjection = false;
    bool Stopped = false;  // a stop ended the making
    bool Failed = false;   // the maker ran out of memory: the plot makes the curve itself
};

// The curves of a family made ahead, each by `make(c, curve)`, which must touch no state of the
// plot, by the process's pool of threads (started at the first plot that asks for them, then kept
// for every plot and redraw) and by the plot's own thread, which makes the next curve due rather
// than wait for one, or makes its curve itself where that is in the making elsewhere. The plot
// takes the curves in order. Where no pool thread can start, Take
// answers false and the plot makes its curves itself.
class TCurvePrefetch {
public:
    using TMake = std::function<void(std::size_t c, TPreparedCurve& curve)>;
    // The making stops with the plot's: a stop requested after `stopMark` ends it. Curves of
    // about `samplesPerCurve` samples, which sets how many may be made ahead.
    TCurvePrefetch(std::size_t curves, TMake make, int helpers, unsigned stopMark, std::size_t samplesPerCurve = 0);
    // Abandons the curves not taken; returns once no pool thread works on them any more.
    ~TCurvePrefetch();
    TCurvePrefetch(const TCurvePrefetch&) = delete;
    TCurvePrefetch& operator=(const TCurvePrefetch&) = delete;

    std::size_t Curves() const { return curves_; }
    // Abandons the curves not taken now, as the destructor does; Take then answers false.
    void Abandon();
    // Curve c, once made, swapped into `curve`; false when no pool thread helps. Curves are taken in order.
    bool Take(std::size_t c, TPreparedCurve& curve);

private:
    friend class TPlotPool;
    struct TSlot {
        std::atomic<int> Ready{-1};       // the curve whose results the slot holds
        std::atomic<bool> Busy{false};    // a curve is in the making in it
        TPreparedCurve Curve;
    };
    // Claims the next curve due, if the window of slots has room for it.
    bool Claim(long long& c);
    void Make(long long c);  // a claimed curve, into its slot
    void MakeInto(long long c, TPreparedCurve& curve);
    // Whether a pool thread should come and make curves: room for at least `room` more.
    bool Open(long long room) const;

    std::size_t curves_;
    TMake make_;
    unsigned stopMark_;
    std::vector<std::unique_ptr<TSlot>> slots_;
    std::atomic<long long> next_{0}, taken_{0};
    std::atomic<bool> abandoned_{false};
    std::atomic<long long> wakeAt_;  // the pool waits until the plot has taken this many curves
    int inside_ = 0;                 // pool threads at work on these curves; the pool's lock guards it
    bool enlisted_ = false;
};
