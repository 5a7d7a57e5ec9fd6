#include "plot/sampling.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <system_error>

double Advance(double value, double step, bool& stuck) {
    const double next = StoreDouble(static_cast<Extended>(value) + step);
    stuck = next == value;
    return next;
}

void SweepCurve(double low, double step, double high, int capacity, TCurveSweep& curve) {
    curve.Values.clear();
    curve.Fault.reset();
    double value = low;
    bool stuck;
    do {
        curve.Values.push_back(value);
        try {
            value = Advance(value, step, stuck);
        } catch (const FloatingPointError& fault) {
            curve.Fault = fault;
            return;
        }
    } while (!stuck && static_cast<int>(curve.Values.size()) < capacity && !(value > high));
    curve.End = value;
}

namespace {

const TPostfixCode& ProgramOf(const TPrograms& programs, int coordinate) {
    return coordinate == 0 ? programs.X : coordinate == 1 ? programs.Y : programs.Z;
}

double& CoordinateOf(TPoint3D& point, int coordinate) {
    return coordinate == 0 ? point.x : coordinate == 1 ? point.y : point.z;
}

}  // namespace

void SampleCurve(const TSamplingRule& rule, TFormulaVariables vars, char running, const TCurveSweep& sweep,
                 TPoint3D* points, TCurveColumns& columns, TSampledCurve& result) {
    result = {};
    const int n = static_cast<int>(sweep.Values.size());
    const std::size_t width = static_cast<std::size_t>(n);
    if (rule.Bulk)
        for (int c = 0; c < 3; ++c) {
            columns.Values[c].resize(width);
            columns.Ok[c].resize(width);
            EvalFormulaBulk(vars, running, sweep.Values.data(), n, ProgramOf(*rule.Programs, c),
                            columns.Values[c].data(), columns.Ok[c].data());
        }
    // Where the columns vouch for every sample, the curve is theirs as it stands.
    const auto all = [width](const std::vector<unsigned char>& ok) {
        return std::find(ok.begin(), ok.begin() + static_cast<std::ptrdiff_t>(width), 0) ==
               ok.begin() + static_cast<std::ptrdiff_t>(width);
    };
    if (rule.Bulk && all(columns.Ok[0]) && all(columns.Ok[1]) && all(columns.Ok[2])) {
        for (std::size_t k = 0; k < width; ++k)
            points[k] = {columns.Values[0][k], columns.Values[1][k], columns.Values[2][k]};
        return;
    }
    double& inner = running == 'R' ? vars.R : vars.S;
    std::string errorText;
    constexpr double Undefined = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < n; ++k) {
        inner = sweep.Values[static_cast<std::size_t>(k)];
        TPoint3D& point = points[k];
        for (int c = 0; c < 3; ++c) {
            if (rule.Bulk && columns.Ok[c][static_cast<std::size_t>(k)]) {
                CoordinateOf(point, c) = columns.Values[c][static_cast<std::size_t>(k)];
                continue;
            }
            try {
                CoordinateOf(point, c) = EvalFormula(vars, ProgramOf(*rule.Programs, c), errorText);
            } catch (const FloatingPointError& fault) {
                if (!rule.Skip) {
                    result.FailedAt = k;
                    result.Fault = fault;
                    return;
                }
                result.LeftOut.emplace_back(k, fault.what());
                point = {Undefined, Undefined, Undefined};
                break;
            }
            if (errorText.empty()) continue;
            if (!rule.Skip) {
                result.FailedAt = k;
                result.Message = errorText;
                return;
            }
            result.LeftOut.emplace_back(k, errorText);
            errorText.clear();
            point = {Undefined, Undefined, Undefined};
            break;
        }
    }
}

namespace {

std::thread StartStandardThread(std::function<void()> work) { return std::thread(std::move(work)); }

std::atomic<TThreadStarter> ThreadStarter{StartStandardThread};

}  // namespace

void SetThreadStarter(TThreadStarter starter) { ThreadStarter = starter ? starter : StartStandardThread; }

int PlotThreads() {
    if (const char* text = std::getenv("VESKORAD_THREADS"); text && *text) {
        const int threads = std::atoi(text);
        if (threads >= 1) return std::min(threads, 64);
    }
    // Measured on two cores, the helpers' hand-over per curve and their start per plot cost more
    // than they save (a 500 x 500 plot: 55 ms against 41 ms on one thread), so they are asked for.
    return 1;
}

TCurvePrefetch::TCurvePrefetch(std::size_t curves, TMake make, int helpers, unsigned stopMark)
    : curves_(curves), make_(std::move(make)), stopMark_(stopMark) {
    // A few curves ahead for each helper: enough to keep them busy, little memory.
    const std::size_t window = static_cast<std::size_t>(4 * std::max(helpers, 1) + 2);
    for (std::size_t i = 0; i < window; ++i) slots_.push_back(std::make_unique<TSlot>());
    for (int i = 0; i < helpers; ++i) {
        try {
            threads_.push_back(ThreadStarter.load()([this] { Work(); }));
        } catch (const std::system_error&) {
            break;  // fewer helpers, or none: the plot makes the rest itself
        }
    }
}

TCurvePrefetch::~TCurvePrefetch() {
    stop_ = true;
    taken_.store(std::numeric_limits<long long>::max() / 2);
    taken_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void TCurvePrefetch::Work() {
    const TStopScope stoppable(stopMark_);
    const long long window = static_cast<long long>(slots_.size());
    for (;;) {
        const long long c = next_.fetch_add(1);
        if (stop_ || c >= static_cast<long long>(curves_)) return;
        // Wait until the plot has taken the curve that last used this slot.
        for (long long taken = taken_.load(); c - taken >= window; taken = taken_.load()) {
            if (stop_) return;
            taken_.wait(taken);
        }
        if (stop_) return;
        TSlot& slot = *slots_[static_cast<std::size_t>(c % window)];
        // The thread's own fault flags start clear, as a curve's do in the plot.
        FpClear();
        slot.Curve.Stopped = slot.Curve.Failed = false;
        try {
            make_(static_cast<std::size_t>(c), slot.Curve);
        } catch (const TStopped&) {
            slot.Curve.Stopped = true;
        } catch (const std::bad_alloc&) {
            slot.Curve.Failed = true;
        }
        slot.Ready.store(c);
        slot.Ready.notify_all();
    }
}

bool TCurvePrefetch::Take(std::size_t c, TPreparedCurve& curve) {
    if (threads_.empty()) return false;
    TSlot& slot = *slots_[c % slots_.size()];
    const long long want = static_cast<long long>(c);
    for (long long ready = slot.Ready.load(); ready != want; ready = slot.Ready.load()) slot.Ready.wait(ready);
    std::swap(curve, slot.Curve);
    taken_.store(want + 1);
    taken_.notify_all();
    return true;
}
