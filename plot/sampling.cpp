#include "plot/sampling.hpp"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <limits>
#include <new>
#include <system_error>

#include "formula/fpenv.hpp"

double Advance(double value, double step, bool& stuck) {
    const double next = StoreDouble(static_cast<Extended>(value) + step);
    stuck = next == value;
    return next;
}

double SnapToLimit(double value, double step, double high) {
    if (!(value < high) || !(step > 0)) return value;
    // Exact in extended: both are doubles, and a thousandth of a step is all that is asked.
    return static_cast<Extended>(high) - value < static_cast<Extended>(step) * 0.001L ? high : value;
}

void SweepCurve(double low, double step, double high, int capacity, TCurveSweep& curve, bool closed) {
    curve.Values.clear();
    curve.Fault.reset();
    double value = low;
    bool stuck;
    do {
        curve.Values.push_back(closed ? SnapToLimit(value, step, high) : value);
        try {
            value = Advance(value, step, stuck);
        } catch (const FloatingPointError& fault) {
            curve.Fault = fault;
            return;
        }
    } while (!stuck && static_cast<int>(curve.Values.size()) < capacity && !(value > high));
    if (closed && StopsShortOfLimit(curve.Values.back(), low, high)) curve.Values.push_back(high);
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
    TMessage message = TMessage::None;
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
                CoordinateOf(point, c) = EvalCompiled(vars, ProgramOf(*rule.Programs, c), message);
            } catch (const FloatingPointError& fault) {
                if (!rule.Skip) {
                    result.FailedAt = k;
                    result.Fault = fault;
                    return;
                }
                result.LeftOut.emplace_back(k, fault.Message());
                point = {Undefined, Undefined, Undefined};
                break;
            }
            if (message == TMessage::None) continue;
            if (!rule.Skip) {
                result.FailedAt = k;
                result.Message = message;
                return;
            }
            result.LeftOut.emplace_back(k, message);
            message = TMessage::None;
            point = {Undefined, Undefined, Undefined};
            break;
        }
    }
}

namespace {

std::thread StartStandardThread(std::function<void()> work) { return std::thread(std::move(work)); }

std::atomic<TThreadStarter> ThreadStarter{StartStandardThread};

constexpr long long Never = std::numeric_limits<long long>::max();

// Below this many samples a plot stays on its thread unless VESKORAD_THREADS asks: measured on
// two cores, a 51 x 51 plot takes half a millisecond, about what a thread start costs.
constexpr std::size_t SmallGrid = 101 * 101;

constexpr std::size_t AheadSamples = 8192;

// Whether a plot uses the machine's cores where VESKORAD_THREADS does not say. Measured on two
// cores with one to spare, two threads beat one (a 500 x 500 plot 19 ms against 29 ms, 2000 x 2000
// 280 ms against 450 ms, a 500 x 500 redraw 10 ms against 15 ms); with both cores busy with other
// work they gained nothing, as a pool thread the system holds back keeps a family's end waiting.
constexpr bool UseCoresByDefault = true;

}  // namespace

// The process's threads that make curves ahead for every plot and redraw, on whichever thread
// those run: started when a plot first asks for them, kept until the starter changes. Never
// destroyed, so that a thread still waiting in it as the process ends finds it there.
class TPlotPool {
public:
    static TPlotPool& Instance() {
        static TPlotPool* const pool = new TPlotPool;
        return *pool;
    }

    // Starts threads up to `wanted`; answers how many run.
    int Grow(int wanted) {
        std::lock_guard lock(mutex_);
        while (static_cast<int>(threads_.size()) < wanted) {
            try {
                threads_.push_back(ThreadStarter.load()([this, generation = generation_] { Serve(generation); }));
            } catch (const std::system_error&) {
                break;  // fewer threads, or none: the plots make the rest themselves
            }
        }
        return static_cast<int>(threads_.size());
    }

    void Enlist(TCurvePrefetch& job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(&job);
        work_.notify_all();
    }

    // Takes the job off the list and waits until no thread works on it.
    void Withdraw(TCurvePrefetch& job) {
        std::unique_lock lock(mutex_);
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        left_.wait(lock, [&job] { return job.inside_ == 0; });
    }

    // Slots for a job, with the room their curves had in earlier jobs: new room costs page faults.
    void TakeSlots(std::size_t count, std::vector<std::unique_ptr<TCurvePrefetch::TSlot>>& slots) {
        std::lock_guard lock(mutex_);
        while (slots.size() < count) {
            if (spareSlots_.empty()) {
                slots.push_back(std::make_unique<TCurvePrefetch::TSlot>());
            } else {
                slots.push_back(std::move(spareSlots_.back()));
                spareSlots_.pop_back();
                slots.back()->Ready.store(-1);
            }
        }
    }

    void GiveSlots(std::vector<std::unique_ptr<TCurvePrefetch::TSlot>>& slots) {
        std::lock_guard lock(mutex_);
        for (auto& slot : slots) spareSlots_.push_back(std::move(slot));
        slots.clear();
    }

    void Wake() {
        std::lock_guard lock(mutex_);
        work_.notify_all();
    }

    // Ends the idle threads and those that finish their curve; the next plot starts new ones.
    void Retire() {
        std::vector<std::thread> ending;
        {
            std::lock_guard lock(mutex_);
            ++generation_;
            ending.swap(threads_);
            work_.notify_all();
        }
        for (std::thread& thread : ending) thread.join();
    }

private:
    void Serve(unsigned generation) {
        std::unique_lock lock(mutex_);
        for (;;) {
            TCurvePrefetch* job = nullptr;
            work_.wait(lock, [&] { return generation_ != generation || (job = Open()) != nullptr; });
            if (generation_ != generation) return;
            ++job->inside_;
            lock.unlock();
            {
                // An abandoned job ends a long evaluation as a stop does.
                const TStopScope stoppable(job->stopMark_, &job->abandoned_);
                for (long long c; job->Claim(c);) job->Make(c);
            }
            lock.lock();
            if (--job->inside_ == 0) left_.notify_all();
        }
    }

    // The newest job with room for a batch of curves: a nested plot's before the one it interrupts.
    // Each job without room learns when to wake the pool: once the plot has taken enough curves.
    TCurvePrefetch* Open() {
        for (auto job = jobs_.rbegin(); job != jobs_.rend(); ++job) {
            TCurvePrefetch& j = **job;
            const long long batch = static_cast<long long>(j.slots_.size()) / 2;
            if (j.Open(batch)) return &j;
            const long long next = j.next_.load();
            if (j.abandoned_ || next >= static_cast<long long>(j.curves_)) continue;
            j.wakeAt_.store(next - static_cast<long long>(j.slots_.size()) + batch);
            // Seen after the mark is set: a curve taken before it opens the job now.
            if (j.Open(batch)) return &j;
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::condition_variable work_, left_;
    std::vector<TCurvePrefetch*> jobs_;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<TCurvePrefetch::TSlot>> spareSlots_;
    unsigned generation_ = 0;
};

void SetThreadStarter(TThreadStarter starter) {
    ThreadStarter = starter ? starter : StartStandardThread;
    TPlotPool::Instance().Retire();
}

int PlotThreads() {
#ifdef __EMSCRIPTEN__
    // A page opened from the disk is not cross-origin isolated, so the browser gives it no threads.
    return 1;
#endif
    if (const char* text = std::getenv("VESKORAD_THREADS"); text && *text) {
        const int threads = std::atoi(text);
        if (threads >= 1) return std::min(threads, 64);
    }
    if (!UseCoresByDefault) return 1;
    // The cores this process may run on (taskset, a container's share), not all the machine has:
    // threads beyond them only take turns.
    cpu_set_t allowed;
    const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 64);
}

int PlotHelpers(std::size_t samples) {
    const char* asked = std::getenv("VESKORAD_THREADS");
    if (samples < SmallGrid && !(asked && *asked)) return 0;
    return PlotThreads() - 1;
}

TCurvePrefetch::TCurvePrefetch(std::size_t curves, TMake make, int helpers, unsigned stopMark,
                               std::size_t samplesPerCurve)
    : curves_(curves), make_(std::move(make)), stopMark_(stopMark), wakeAt_(Never) {
    if (helpers <= 0 || curves < 2) return;
    // Room for a batch ahead of each thread, so that the plot and the pool hand curves over
    // without waiting for each other and a pool thread wakes once for half the window; and for
    // about AheadSamples samples, so that a thread the system holds back in the middle of a curve
    // leaves the others a few milliseconds of work before they wait for it.
    const std::size_t least = static_cast<std::size_t>(4 * (helpers + 1) + 4);
    const std::size_t window =
        std::min(std::max(least, AheadSamples / std::max<std::size_t>(samplesPerCurve, 1)), std::max(least, curves));
    TPlotPool& pool = TPlotPool::Instance();
    if (pool.Grow(helpers) == 0) return;
    pool.TakeSlots(window, slots_);
    pool.Enlist(*this);
    enlisted_ = true;
}

TCurvePrefetch::~TCurvePrefetch() { Abandon(); }

void TCurvePrefetch::Abandon() {
    abandoned_ = true;
    if (!enlisted_) return;
    enlisted_ = false;
    TPlotPool& pool = TPlotPool::Instance();
    pool.Withdraw(*this);
    pool.GiveSlots(slots_);
}

bool TCurvePrefetch::Open(long long room) const {
    if (abandoned_) return false;
    const long long next = next_.load(), left = static_cast<long long>(curves_) - next;
    const long long free = static_cast<long long>(slots_.size()) - (next - taken_.load());
    return left > 0 && free >= std::min(room, left) && !slots_[static_cast<std::size_t>(next) % slots_.size()]->Busy;
}

bool TCurvePrefetch::Claim(long long& c) {
    const long long window = static_cast<long long>(slots_.size());
    c = next_.load();
    do {
        // A slot is free once the plot has taken the curve that used it last and its maker has
        // left it (one the plot made itself meanwhile may still be in the making there).
        if (abandoned_ || c >= static_cast<long long>(curves_) || c - taken_.load() >= window ||
            slots_[static_cast<std::size_t>(c % window)]->Busy.load(std::memory_order_acquire))
            return false;
    } while (!next_.compare_exchange_weak(c, c + 1));
    slots_[static_cast<std::size_t>(c % window)]->Busy.store(true, std::memory_order_relaxed);
    return true;
}

void TCurvePrefetch::MakeInto(long long c, TPreparedCurve& curve) {
    // The maker's fault flags start clear, as a curve's do in the plot.
    FpClear();
    curve.Stopped = curve.Failed = false;
    try {
        make_(static_cast<std::size_t>(c), curve);
    } catch (const TStopped&) {
        curve.Stopped = true;
    } catch (const std::bad_alloc&) {
        curve.Failed = true;
    }
}

void TCurvePrefetch::Make(long long c) {
    TSlot& slot = *slots_[static_cast<std::size_t>(c) % slots_.size()];
    MakeInto(c, slot.Curve);
    slot.Ready.store(static_cast<int>(c), std::memory_order_release);
    slot.Busy.store(false, std::memory_order_release);
}

bool TCurvePrefetch::Take(std::size_t c, TPreparedCurve& curve) {
    if (!enlisted_) return false;
    TSlot& slot = *slots_[c % slots_.size()];
    const int want = static_cast<int>(c);
    // The plot's thread never waits: it makes the next curve due, and where every curve it may
    // make is in the making elsewhere (a thread the system holds back), it makes this one again:
    // a curve's making touches nothing but its result, so both give the same. Its fault flags and
    // floating-point settings are kept for the plot.
    bool taken = false;
    while (!taken) {
        if (slot.Ready.load(std::memory_order_acquire) == want) {
            std::swap(curve, slot.Curve);
            break;
        }
        long long next;
        const bool claimed = Claim(next);
        const TFpSaved environment = FpSave();
        {
            const TStopScope stoppable(stopMark_);
            if (claimed) {
                Make(next);
            } else {
                MakeInto(static_cast<long long>(c), curve);
                taken = true;
            }
        }
        FpRestore(environment);
    }
    taken_.store(static_cast<long long>(c) + 1);
    if (static_cast<long long>(c) + 1 >= wakeAt_.load()) {
        wakeAt_.store(Never);
        TPlotPool::Instance().Wake();
    }
    return true;
}
