// The evaluator against muparser on the panel's three default formulas over the default
// 51 x 51 grid of r and s. Prints ns per evaluation for each and the ratio ours/muparser: one
// value a call for both, and bulk: our evaluation of a curve of constant r a call against
// muparser's bulk mode over the whole grid in one call, its best use.
// Each benchmark runs five times, interleaved with the others, and the ratio uses the fastest
// run of each, so that other load on the machine skews it least. A last table times one value a
// call as alternating sweeps of the grid, which other load skews less still
// (--paired_sweeps=N pairs, 2000 unless given; 0 leaves it out).

#include <benchmark/benchmark.h>
#include <muParser.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"

namespace {

const char* const Formulas[] = {"sin(r)*(4+2*cos(s))", "cos(r)*(4+2*cos(s))", "2*sin(s)"};
constexpr int GridSize = 51;

struct TGridPoint {
    double R, S;
};

std::vector<TGridPoint> MakeGrid() {
    const Extended r1 = 0, r2 = 6.29L, s1 = 3.15L, s2 = 6.29L;
    const double stepR = StoreDouble((r2 - r1) * 0.02L), stepS = StoreDouble((s2 - s1) * 0.02L);
    std::vector<TGridPoint> grid;
    for (int i = 0; i < GridSize; ++i)
        for (int j = 0; j < GridSize; ++j)
            grid.push_back({StoreDouble(r1 + Extended(i) * stepR), StoreDouble(s1 + Extended(j) * stepS)});
    return grid;
}

const std::vector<TGridPoint> Grid = MakeGrid();

void SetPerEvaluation(benchmark::State& state, int formulas) {
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(Grid.size()) * formulas);
    state.counters["ns_per_eval"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(Grid.size()) * formulas,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<int> Selection(int which) {
    if (which < 3) return {which};
    return {0, 1, 2};
}

// The selected formulas compiled; empty when one does not compile.
std::vector<TPostfixCode> Programs(int which) {
    std::vector<TPostfixCode> programs;
    for (const int f : Selection(which)) {
        TPostfixCode code;
        if (CompileFormula(Formulas[f], code) != TCompileStatus::Compiled) return {};
        programs.push_back(code);
    }
    return programs;
}

// One value a call over the grid, each side as its documentation has it: our variables set in
// the structure that the call reads, muparser's in the doubles it was bound to once.
void SweepOurs(const std::vector<TPostfixCode>& programs, TFormulaVariables& vars, std::string& error) {
    for (const TGridPoint& p : Grid) {
        vars.R = p.R;
        vars.S = p.S;
        for (const TPostfixCode& code : programs) benchmark::DoNotOptimize(EvalFormula(vars, code, error));
    }
}

void SweepMuParser(const std::vector<mu::Parser>& parsers, double& r, double& s) {
    for (const TGridPoint& p : Grid) {
        r = p.R;
        s = p.S;
        for (const mu::Parser& parser : parsers) benchmark::DoNotOptimize(parser.Eval());
    }
}

// The selected formulas in parsers bound to r and s, each evaluated once, which parses it.
std::vector<mu::Parser> Parsers(int which, double& r, double& s) {
    const auto selected = Selection(which);
    std::vector<mu::Parser> parsers(selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i) {
        parsers[i].DefineVar("r", &r);
        parsers[i].DefineVar("s", &s);
        parsers[i].SetExpr(Formulas[selected[i]]);
        parsers[i].Eval();
    }
    return parsers;
}

void BM_Ours(benchmark::State& state) {
    const std::vector<TPostfixCode> programs = Programs(static_cast<int>(state.range(0)));
    if (programs.empty()) {
        state.SkipWithError("formula does not compile");
        return;
    }
    TFormulaVariables vars;
    std::string error;
    for (auto _ : state) SweepOurs(programs, vars, error);
    if (!error.empty()) state.SkipWithError("evaluation failed");
    SetPerEvaluation(state, static_cast<int>(programs.size()));
}

void BM_MuParser(benchmark::State& state) {
    double r = 0, s = 0;
    const std::vector<mu::Parser> parsers = Parsers(static_cast<int>(state.range(0)), r, s);
    for (auto _ : state) SweepMuParser(parsers, r, s);
    SetPerEvaluation(state, static_cast<int>(parsers.size()));
}

// One value a call again, as pairs of sweeps of the grid, ours and muparser's in turn (the order
// changing from pair to pair), each sweep timed on its own: both sides meet the same load, and
// the fastest sweep of each, the one that other work on the machine disturbed least, is compared.
void PrintPairedSweeps(int pairs) {
    if (pairs <= 0) return;
    std::printf("\n%-22s %12s %12s %16s   a value a call, the fastest of %d paired sweeps\n", "formula", "ours ns",
                "muparser ns", "ours/muparser", pairs);
    using TClock = std::chrono::steady_clock;
    for (int which = 0; which < 4; ++which) {
        const std::vector<TPostfixCode> programs = Programs(which);
        double r = 0, s = 0;
        const std::vector<mu::Parser> parsers = Parsers(which, r, s);
        if (programs.empty()) continue;
        TFormulaVariables vars;
        std::string error;
        TClock::duration ours = TClock::duration::max(), mu = TClock::duration::max();
        for (int k = 0; k < pairs; ++k) {
            const auto oursSweep = [&] {
                const auto start = TClock::now();
                SweepOurs(programs, vars, error);
                ours = std::min(ours, TClock::now() - start);
            };
            const auto muSweep = [&] {
                const auto start = TClock::now();
                SweepMuParser(parsers, r, s);
                mu = std::min(mu, TClock::now() - start);
            };
            if (k % 2) {
                oursSweep();
                muSweep();
            } else {
                muSweep();
                oursSweep();
            }
        }
        const double evaluations = static_cast<double>(Grid.size() * programs.size());
        const double oursNs = std::chrono::duration<double, std::nano>(ours).count() / evaluations;
        const double muNs = std::chrono::duration<double, std::nano>(mu).count() / evaluations;
        std::printf("%-22s %12.2f %12.2f %16.2f%s\n", which < 3 ? Formulas[which] : "all three", oursNs, muNs,
                    oursNs / muNs, error.empty() ? "" : "   (evaluation failed)");
    }
}

// A curve of constant r at a time, the 51 values of s in one call.
void BM_OursBulk(benchmark::State& state) {
    const std::vector<TPostfixCode> programs = Programs(static_cast<int>(state.range(0)));
    if (programs.empty()) {
        state.SkipWithError("formula does not compile");
        return;
    }
    std::vector<double> s(GridSize), out(GridSize);
    std::vector<unsigned char> ok(GridSize);
    for (int j = 0; j < GridSize; ++j) s[j] = Grid[j].S;
    for (auto _ : state) {
        for (int i = 0; i < GridSize; ++i) {
            const TFormulaVariables vars{Grid[i * GridSize].R, 0};
            for (const TPostfixCode& code : programs) {
                EvalFormulaBulk(vars, 'S', s.data(), GridSize, code, out.data(), ok.data());
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
    SetPerEvaluation(state, static_cast<int>(programs.size()));
}

// muparser's bulk mode at its best. Its documentation binds each variable once to an array and
// evaluates the arrays in one call; every such call parses the expression anew, so a curve a
// call would mostly time its parser. It gets the whole grid in one call instead, with its
// OpenMP threads off (range 1) and with all of the machine's threads (range 2); the ratio
// takes the faster of the two, timed by the clock on the wall since its threads work beside
// the one that is timed.
void BM_MuParserBulk(benchmark::State& state) {
    const auto selected = Selection(static_cast<int>(state.range(0)));
    const int threads = state.range(1) == 1 ? 1 : omp_get_num_procs();
    const std::size_t n = Grid.size();
    std::vector<double> r(n), s(n), out(n);
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = Grid[i].R;
        s[i] = Grid[i].S;
    }
    std::vector<mu::Parser> parsers(selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i) {
        parsers[i].DefineVar("r", r.data());
        parsers[i].DefineVar("s", s.data());
        parsers[i].SetExpr(Formulas[selected[i]]);
    }
    omp_set_num_threads(threads);
    for (auto _ : state) {
        for (mu::Parser& parser : parsers) {
            parser.Eval(out.data(), static_cast<int>(n));
            benchmark::DoNotOptimize(out.data());
        }
    }
    omp_set_num_threads(omp_get_num_procs());
    state.counters["threads"] = threads;
    SetPerEvaluation(state, static_cast<int>(parsers.size()));
}

// A plot of x = y = z = r^s with s just below 2^31: one family of 51 curves of 50 samples,
// three evaluations a sample, ended by the first fault as the plot driver ends it. Range 0 is
// r from 0 to 6.29 (ends at the overflow of r = 1.0064^s), range 1 r from 0 to 0.99 (runs to
// the end), range 2 r from 0.999 to 1.001, where most exponents outlast the stepwise budget.
void BM_PowerPlot(benchmark::State& state) {
    static const double Ranges[][2] = {{0, 6.29}, {0, 0.99}, {0.999, 1.001}};
    const double r1 = Ranges[state.range(0)][0], r2 = Ranges[state.range(0)][1];
    const double s1 = 2147483000, s2 = 2147483647;
    const double stepR = StoreDouble((Extended(r2) - r1) * 0.02L), stepS = StoreDouble((Extended(s2) - s1) * 0.02L);
    std::string error;
    TPostfixCode code;
    CompileFormula("r^s", error, code);
    long evaluations = 0;
    for (auto _ : state) {
        try {
            for (int i = 0; i <= 50; ++i)
                for (int j = 0; j < 50; ++j)
                    for (int k = 0; k < 3; ++k) {
                        benchmark::DoNotOptimize(EvalFormula({r1 + i * stepR, s1 + j * stepS}, code, error));
                        ++evaluations;
                    }
        } catch (const FloatingPointError&) {
            FpClear();
        }
    }
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(state.iterations());
}

// Both engines must compute the same surface, or the comparison means nothing.
bool EnginesAgree() {
    double r = 0, s = 0;
    for (const char* formula : Formulas) {
        mu::Parser parser;
        parser.DefineVar("r", &r);
        parser.DefineVar("s", &s);
        parser.SetExpr(formula);
        std::string error;
        TPostfixCode code;
        CompileFormula(formula, error, code);
        for (const TGridPoint& p : Grid) {
            r = p.R;
            s = p.S;
            const double ours = EvalFormula({p.R, p.S}, code, error);
            if (!error.empty() || std::fabs(ours - parser.Eval()) > 1e-12) {
                std::fprintf(stderr, "engines disagree on %s at r=%g s=%g\n", formula, p.R, p.S);
                return false;
            }
        }
    }
    return true;
}

// Collects ns per evaluation by benchmark name, for the ratio printed after the run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "min") continue;
            const auto it = run.counters.find("ns_per_eval");
            if (it != run.counters.end()) nsPerEval_[run.run_name.function_name + "/" + run.run_name.args] = it->second.value * 1e9;
        }
    }

    void PrintRatios() const {
        static const char* const Names[] = {"sin(r)*(4+2*cos(s))", "cos(r)*(4+2*cos(s))", "2*sin(s)",
                                            "all three"};
        for (const char* mode : {"", "Bulk"}) {
            std::printf("\n%-22s %12s %12s %16s   %s\n", "formula", "ours ns", "muparser ns", "ours/muparser",
                        *mode ? "ours a curve a call, muparser the grid a call" : "a value a call");
            for (int i = 0; i < 4; ++i) {
                const auto ours = nsPerEval_.find("BM_Ours" + std::string(mode) + "/" + std::to_string(i));
                double mu = 0;
                for (const auto& [name, ns] : nsPerEval_)
                    if (name == "BM_MuParser" + std::string(mode) + "/" + std::to_string(i) ||
                        name.starts_with("BM_MuParser" + std::string(mode) + "/" + std::to_string(i) + "/"))
                        mu = mu == 0 ? ns : std::min(mu, ns);
                if (ours == nsPerEval_.end() || mu == 0) continue;
                std::printf("%-22s %12.2f %12.2f %16.2f\n", Names[i], ours->second, mu, ours->second / mu);
            }
        }
    }

private:
    std::map<std::string, double> nsPerEval_;
};

}  // namespace

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Ours)->DenseRange(0, 3)->Repetitions(5)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_MuParser)->DenseRange(0, 3)->Repetitions(5)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_OursBulk)->DenseRange(0, 3)->Repetitions(5)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_MuParserBulk)->ArgsProduct({{0, 1, 2, 3}, {1, 2}})->UseRealTime()->Repetitions(5)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PowerPlot)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    if (!EnginesAgree()) return 1;
    std::vector<char*> args(argv, argv + argc);
    int pairs = 2000;
    const std::string_view pairsFlag = "--paired_sweeps=";
    for (auto it = args.begin() + 1; it != args.end();)
        if (std::string_view(*it).starts_with(pairsFlag)) {
            pairs = std::atoi(*it + pairsFlag.size());
            it = args.erase(it);
        } else {
            ++it;
        }
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {interleave, aggregates});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    PrintPairedSweeps(pairs);
    benchmark::Shutdown();
    return 0;
}
