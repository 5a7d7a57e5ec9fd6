// The page's texts of fit, zoom, pan, resize and the field rounding against the desktop's: the
// same functions built on the software extended type (tests/soft/texts_probe.cpp) and on the
// hardware's, at random inputs, text for text.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "soft/texts_probe.hpp"

namespace {

// Makes the random inputs from one generator with a fixed seed, so a failing case comes back in
// the next run. Each draw moves the generator on: a draw added anywhere changes the cases that
// follow it.
class TCases {
public:
    double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
    // Both ends are included, so Whole(0, 1) is a coin toss and Whole(0, 3) == 0 holds in a
    // quarter of the draws.
    int Whole(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // The exponent is drawn evenly, not the number, so 0.001 to 0.01 is as likely as 100 to 1000.
    // An even draw of the number itself would almost never give a small one.
    double Magnitude(double lowPower, double highPower) { return std::pow(10.0, Uniform(lowPower, highPower)); }
    double Signed(double x) { return Whole(0, 1) ? -x : x; }

    // A window at any scale, or one of the round edges that texts typed in give.
    void Window(double (&a)[4]) {
        // A quarter of the centres are zero, and a quarter of the spans are only 1e-12 to 1e-6 of
        // the centre, where the edges share most of their digits. When both happen, the span is 0
        // and the four edges coincide.
        const double centre = Whole(0, 3) == 0 ? 0 : Signed(Magnitude(-6, 6));
        const double span = Whole(0, 3) == 0 ? std::abs(centre) * Magnitude(-12, -6) : Magnitude(-6, 6);
        if (Whole(0, 2) == 0) {
            // With a unit of 1, draws of -37 and 18 give the edges -9.25 and -4.75. The second
            // draw starts at 1, so these windows are never empty.
            const double unit = std::pow(10.0, Whole(-4, 3));
            a[0] = Whole(-100, 0) * unit / 4, a[1] = a[0] + Whole(1, 100) * unit / 4;
            a[2] = Whole(-100, 0) * unit / 8, a[3] = a[2] + Whole(1, 100) * unit / 8;
            return;
        }
        // The upper edge lies at least a hundredth of the span above the centre and the lower one
        // never above it, which keeps them in order when the span is not zero.
        a[0] = centre - span * Uniform(0, 1), a[1] = centre + span * Uniform(0.01, 1);
        a[2] = centre - span * Uniform(0, 1), a[3] = centre + span * Uniform(0.01, 1);
    }

    // A window and a size are drawn for every probe, and the cases then replace or add what the
    // probe needs. Fields that a probe does not set stay 0.
    TTextsCase Next(TTextsProbe probe) {
        TTextsCase c{probe, {}, Whole(40, 3000), Whole(40, 2000), 0, 0, 0, 0};
        Window(c.A);
        switch (probe) {
        case TTextsProbe::ShortCovering: c.P = Whole(0, 1) ? 0.01 : Uniform(0.001, 0.2); break;
        case TTextsProbe::Zoomed:
            // Half the coordinates fall on whole pixels and half between two, from one edge of the
            // picture to the other, both included.
            c.P = Whole(0, c.Width) + Whole(0, 1) * 0.5, c.Q = Whole(0, c.Height) + Whole(0, 1) * 0.5;
            c.N = Whole(-6, 6);
            break;
        case TTextsProbe::Panned: c.P = Whole(-400, 400), c.Q = Whole(-400, 400); break;
        case TTextsProbe::Resized:
        case TTextsProbe::FitWindow: break;
        case TTextsProbe::Rounded:
            // Decimal halves and quarters are the ties that the rounding to nearest meets.
            c.A[0] = Whole(0, 1) ? Signed(Whole(0, 100000) / 8.0 * std::pow(10.0, Whole(-6, 6)))
                                 : Signed(Magnitude(-300, 300));
            // One case in ten takes N from about the whole decimal range of a double; the others
            // stay near the usual sizes.
            c.N = Whole(0, 9) == 0 ? Whole(-340, 310) : Whole(-20, 20);
            c.M = Whole(0, 2);
            break;
        case TTextsProbe::Digits: {
            // Powers of ten and their neighbours are where the digit position turns.
            const double power = std::pow(10.0, Whole(-320, 307));
            // The power with the doubles just above and just below it. Exponents down to -320
            // bring in subnormal numbers as well.
            const double near[] = {power, std::nextafter(power, INFINITY), std::nextafter(power, 0.0)};
            c.A[0] = Whole(0, 1) ? Signed(Magnitude(-320, 307)) : near[Whole(0, 2)];
            // 17 significant digits are enough to tell any two doubles apart, so the range ends
            // there.
            c.N = Whole(1, 17);
            break;
        }
        case TTextsProbe::FitExample:
            c.N = Whole(0, 1000), c.M = Whole(0, 1);
            c.P = Whole(0, 1) ? Whole(-360, 360) : Uniform(-360, 360);
            c.Q = Whole(0, 1) ? Whole(-89, 89) : Uniform(-89, 89);
            c.Width = Whole(100, 1600), c.Height = Whole(100, 1200);
            break;
        }
        return c;
    }

private:
    std::mt19937_64 random_{20260101};
};

// Prints doubles with 17 digits, so the values in a failure message read back as the very same
// inputs.
std::string Described(const TTextsCase& c) {
    char text[400];
    std::snprintf(text, sizeof text, "probe %d A {%.17g, %.17g, %.17g, %.17g} %dx%d P %.17g Q %.17g N %d M %d",
                  static_cast<int>(c.Probe), c.A[0], c.A[1], c.A[2], c.A[3], c.Width, c.Height, c.P, c.Q, c.N, c.M);
    return text;
}

TEST(SoftTexts, ThePagesTextsAreTheDesktops) {
    struct Kind {
        TTextsProbe Probe;
        int Count;
    } const kinds[] = {{TTextsProbe::ShortCovering, 3000}, {TTextsProbe::Zoomed, 3000},
                       {TTextsProbe::Panned, 2000},        {TTextsProbe::Resized, 2000},
                       {TTextsProbe::FitWindow, 3000},     {TTextsProbe::Rounded, 20000},
                       {TTextsProbe::Digits, 20000},       {TTextsProbe::FitExample, 60}};
    // One generator serves all the kinds in turn, so changing a count above also changes the cases
    // of the kinds after it.
    TCases random;
    for (const Kind& kind : kinds) {
        std::vector<TTextsCase> cases;
        for (int k = 0; k < kind.Count; ++k) cases.push_back(random.Next(kind.Probe));
        std::vector<TTextsOutcome> soft(cases.size()), desktop(cases.size());
        // The software type gets the whole batch in one call, while the hardware's runs case by
        // case below. The results are written through a pointer, so soft must already have its
        // full size.
        SoftProbeTexts(cases.data(), static_cast<int>(cases.size()), soft.data());
        int done = 0, differing = 0;
        for (std::size_t k = 0; k < cases.size(); ++k) {
            ProbeTextsCase(cases[k], desktop[k]);
            done += desktop[k].Done;
            bool same = soft[k].Done == desktop[k].Done;
            // Wrapping one side in std::string makes this a comparison of characters.
            for (int t = 0; t < 4; ++t) same = same && std::string(soft[k].Texts[t]) == desktop[k].Texts[t];
            // The count goes up only for a case that differs, and goes on past five, so the output
            // stays short while the total below is complete.
            if (!same && ++differing <= 5)
                ADD_FAILURE() << Described(cases[k]) << "\n desktop " << desktop[k].Texts[0] << " " << desktop[k].Texts[1]
                              << " " << desktop[k].Texts[2] << " " << desktop[k].Texts[3] << "\n page    "
                              << soft[k].Texts[0] << " " << soft[k].Texts[1] << " " << soft[k].Texts[2] << " "
                              << soft[k].Texts[3];
        }
        EXPECT_EQ(differing, 0) << "probe " << static_cast<int>(kind.Probe);
        // Most cases must write texts, so that the comparison is of texts and not of failures.
        EXPECT_GT(done, kind.Count * 3 / 4) << "probe " << static_cast<int>(kind.Probe);
    }
}

}  // namespace
