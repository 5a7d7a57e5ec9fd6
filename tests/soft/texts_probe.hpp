#pragma once
// The texts that fit, zoom, pan, resize and the field rounding write, from plain inputs: the same
// code built on the hardware's extended type and on the software one (tests/soft/texts_probe.cpp),
// so that a test can hold the page's texts to the desktop's.

#include <cstring>
#include <string>

#include "formula/fpenv.hpp"
#include "plot/examples.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "plot/window_texts.hpp"

enum class TTextsProbe : int { ShortCovering, Zoomed, Panned, Resized, FitWindow, Rounded, Digits, FitExample };

// A: a window (x1, x2, y1, y2), the bounds (min x, max x, min y, max y) or A[0] the value to round;
// P, Q: the cursor's pixel, the drag, the slack or the camera's angles; N: the notches, the
// exponent and the rounding, the digits, or the example's index (negative: with axes and box).
struct TTextsCase {
    TTextsProbe Probe;
    double A[4];
    int Width, Height;
    double P, Q;
    int N, M;
};

struct TTextsOutcome {
    char Texts[4][64];
    bool Done;  // fitted, or written without a fault
};

namespace {

inline void ProbeCopy(char (&to)[64], const std::string& text) {
    std::memset(to, 0, sizeof to);
    std::memcpy(to, text.data(), text.size() < sizeof to - 1 ? text.size() : sizeof to - 1);
}

inline void ProbeWindowTexts(const TWindowTexts& texts, TTextsOutcome& out) {
    ProbeCopy(out.Texts[0], texts.X1);
    ProbeCopy(out.Texts[1], texts.X2);
    ProbeCopy(out.Texts[2], texts.Y1);
    ProbeCopy(out.Texts[3], texts.Y2);
}

inline void ProbeTextsCase(const TTextsCase& c, TTextsOutcome& out) {
    out = {};
    const TPlaneWindow window{c.A[0], c.A[1], c.A[2], c.A[3]};
    FpClear();
    try {
        switch (c.Probe) {
        case TTextsProbe::ShortCovering: ProbeWindowTexts(ShortCoveringWindowTexts(window, c.Width, c.Height, c.P), out); break;
        case TTextsProbe::Zoomed: ProbeWindowTexts(ZoomedWindowTexts(window, c.Width, c.Height, c.P, c.Q, c.N), out); break;
        case TTextsProbe::Panned: ProbeWindowTexts(PannedWindowTexts(window, c.Width, c.Height, c.P, c.Q), out); break;
        case TTextsProbe::Resized: ProbeWindowTexts(ResizedWindowTexts(window, c.Width, c.Height), out); break;
        case TTextsProbe::FitWindow: {
            TPlaneBounds bounds;
            bounds.Add({c.A[0], c.A[2]});
            bounds.Add({c.A[1], c.A[3]});
            TFittedWindow fitted;
            if (!FitWindow(bounds, c.Width, c.Height, fitted)) return;
            ProbeWindowTexts({ShortestFieldText(fitted.X1), ShortestFieldText(fitted.X2),
                              ShortestFieldText(fitted.Y1), ShortestFieldText(fitted.Y2)}, out);
            break;
        }
        case TTextsProbe::Rounded:
            ProbeCopy(out.Texts[0], RoundedFieldText(c.A[0], c.N, static_cast<TRounding>(c.M)));
            break;
        case TTextsProbe::Digits:
            ProbeCopy(out.Texts[0], std::to_string(DigitPosition(c.A[0], c.N)));
            break;
        case TTextsProbe::FitExample: {
            const TExample& example = Examples()[static_cast<std::size_t>(c.N) % Examples().size()];
            TPanelTexts texts = example.Texts;
            texts.EditAlfa = ShortestFieldText(c.P);
            texts.EditBeta = ShortestFieldText(c.Q);
            TPictureStyle style = ExampleStyle(example, {});
            style.Axes = style.Box = c.M != 0;
            std::string failure;
            if (!FitTexts(texts, c.Width, c.Height, style, false, &failure)) {
                ProbeCopy(out.Texts[0], failure);
                return;
            }
            ProbeWindowTexts({texts.EditX1, texts.EditX2, texts.EditY1, texts.EditY2}, out);
            break;
        }
        }
        out.Done = true;
    } catch (const FloatingPointError& e) {
        FpClear();
        ProbeCopy(out.Texts[0], MessageText(e.Message()));
    }
}

}  // namespace

// The software type's build of ProbeTextsCase (tests/soft/texts_probe.cpp).
extern "C" void SoftProbeTexts(const TTextsCase* cases, int count, TTextsOutcome* out);
