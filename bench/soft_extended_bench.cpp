// The software extended type against the x87: nanoseconds per operation on values of the sizes
// formulas meet, each operation on the hardware and in software. `--sweep N` instead runs N cases
// of every operation for every source of operands of the comparison test and prints the number
// of results or flags that differ from the hardware's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tests/formula/soft_extended_cases.hpp"

namespace {

constexpr int Count = 1024;

// Normal values of either sign between 2^-40 and 2^40, as a formula's sums and products are.
struct TValues {
    std::vector<TSoftExtended> Soft[2];
    std::vector<long double> Native[2];
    std::vector<double> Doubles;
    TValues() {
        std::mt19937_64 random(7);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < Count; ++i) {
                const auto e = static_cast<std::uint16_t>(SoftBias - 40 + Uniform(random, 81));
                const auto sign = static_cast<std::uint16_t>(Uniform(random, 2) ? 0x8000 : 0);
                Soft[side].push_back(TSoftExtended::FromBits(sign | e, random() | 0x8000000000000000ULL));
                Native[side].push_back(Soft[side].back().ToNative());
                if (side == 0) Doubles.push_back(static_cast<double>(Native[side].back()));
            }
    }
};

const TValues& Values() {
    static const TValues values;
    return values;
}

// The operation on every pair of values, as the time of one operation.
template <typename T, typename F>
void Run(benchmark::State& state, const std::vector<T>& a, const std::vector<T>& b, F f) {
    for (auto _ : state)
        for (int i = 0; i < Count; ++i) benchmark::DoNotOptimize(f(a[i], b[i]));
    state.counters["ns/op"] = benchmark::Counter(static_cast<double>(state.iterations()) * Count,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using L = long double;
using S = TSoftExtended;

#define PAIR(name, native, soft)                                                                  \
    void name##_Hardware(benchmark::State& state) {                                               \
        Run(state, Values().Native[0], Values().Native[1], [](L a, L b) { native; });             \
    }                                                                                             \
    void name##_Software(benchmark::State& state) {                                               \
        Run(state, Values().Soft[0], Values().Soft[1], [](const S& a, const S& b) { soft; });     \
    }                                                                                             \
    BENCHMARK(name##_Hardware);                                                                   \
    BENCHMARK(name##_Software)

PAIR(Add, return a + b, return a + b);
PAIR(Multiply, return a * b, return a * b);
PAIR(Divide, return a / b, return a / b);
PAIR(Sqrt, (void)b; return FpSqrt(a < 0 ? -a : a), (void)b; return SoftSqrt(SoftAbs(a)));
PAIR(ToDouble, (void)b; return RoundToDouble(a), (void)b; return a.ToDouble());
PAIR(RoundToInt64, (void)b; std::int64_t r; asm("fistpll %0" : "=m"(r) : "t"(a) : "st"); return r,
     (void)b; return SoftRoundToInt64(a));
PAIR(Less, return a < b, return a < b);

void FromDouble_Hardware(benchmark::State& state) {
    Run(state, Values().Doubles, Values().Doubles, [](double d, double) { return static_cast<L>(d); });
}
void FromDouble_Software(benchmark::State& state) {
    Run(state, Values().Doubles, Values().Doubles, [](double d, double) { return S::FromDouble(d); });
}
BENCHMARK(FromDouble_Hardware);
BENCHMARK(FromDouble_Software);

// Every case of the comparison test's sources, many times over; the disagreements per operation.
int Sweep(long long casesPerSource) {
    long long total = 0;
    for (const TSoftOperation& operation : SoftOperations()) {
        const TMismatches found = CompareWithHardware(operation, casesPerSource, 0xB16'0000);
        std::printf("%-30s %lld disagreements in %lld cases\n", operation.Name, found.Count, found.Cases);
        if (found.Count) std::printf("  first: %s\n", found.First.c_str());
        total += found.Count;
    }
    std::printf("%lld disagreements in all\n", total);
    return total == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--sweep") == 0) return Sweep(std::atoll(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
