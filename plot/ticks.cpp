#include "plot/ticks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct TCandidate {
    double Step;
    long long First, Last;  // the multiples of Step inside the range
    long long Count() const { return Last - First + 1; }
};

TCandidate CandidateFor(double low, double high, double step) {
    // A sum that lands a rounding below a multiple still counts it: 0.1 * 3 is not 0.3.
    const double slack = step * 1e-9;
    return {step, static_cast<long long>(std::ceil((low - slack) / step)),
            static_cast<long long>(std::floor((high + slack) / step))};
}

// The digits after the point that tell the multiples of the step apart.
int DecimalsFor(double step) {
    int decimals = 0;
    while (decimals < 17 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) >
                                1e-6 * step * std::pow(10.0, decimals))
        ++decimals;
    return decimals;
}

}  // namespace

std::string TickText(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::max(decimals, 0), value);
    std::string result = text;
    // A value that rounds to zero from below prints as "-0": a reader sees a sign that is not there.
    if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos) result.erase(0, 1);
    return result;
}

TTicks RoundTicks(double low, double high, int fewest, int most) {
    TTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high)) return ticks;
    if (high < low) std::swap(low, high);
    const double length = high - low;
    if (!std::isfinite(length)) return ticks;
    if (!(length > std::max(std::fabs(low), std::fabs(high)) * 1e-12)) {
        const double value = (low + high) / 2;
        ticks.Values = {value};
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        ticks.Labels = {text[0] == '-' && value == 0 ? std::string(text + 1) : std::string(text)};
        return ticks;
    }
    // From the step that would give about `most` values upward, until the count falls into the band.
    const int start = static_cast<int>(std::floor(std::log10(length / most))) - 1;
    std::vector<TCandidate> candidates, quarters;
    for (int exponent = start; exponent <= start + 3; ++exponent) {
        for (const double mantissa : {1.0, 2.0, 5.0})
            candidates.push_back(CandidateFor(low, high, mantissa * std::pow(10.0, exponent)));
        quarters.push_back(CandidateFor(low, high, 2.5 * std::pow(10.0, exponent)));
    }
    const auto distance = [fewest, most](const TCandidate& c) {
        return c.Count() < fewest ? fewest - c.Count() : c.Count() > most ? c.Count() - most : 0;
    };
    const TCandidate* best = nullptr;
    const auto choose = [&](const std::vector<TCandidate>& from) {
        for (const TCandidate& c : from)
            if (!best || distance(c) < distance(*best) || (distance(c) == distance(*best) && c.Count() < best->Count()))
                best = &c;
    };
    choose(candidates);
    // Where the jump between two steps skips the band, 2.5 x 10^k lies between them.
    if (distance(*best) > 0) choose(quarters);
    ticks.Step = best->Step;
    const int decimals = DecimalsFor(best->Step);
    for (long long k = best->First; k <= best->Last; ++k) {
        const double value = static_cast<double>(k) * best->Step;
        ticks.Values.push_back(value);
        ticks.Labels.push_back(TickText(value, decimals));
    }
    return ticks;
}

TTicks WithRangeEnds(TTicks ticks, double low, double high, int fewest) {
    if (ticks.Step <= 0 || ticks.Values.empty() || static_cast<int>(ticks.Values.size()) >= fewest) return ticks;
    const int decimals = DecimalsFor(ticks.Step) + 1;
    if (ticks.Values.front() - low >= ticks.Step / 4) {
        ticks.Values.insert(ticks.Values.begin(), low);
        ticks.Labels.insert(ticks.Labels.begin(), TickText(low, decimals));
    }
    if (high - ticks.Values.back() >= ticks.Step / 4) {
        ticks.Values.push_back(high);
        ticks.Labels.push_back(TickText(high, decimals));
    }
    return ticks;
}
