#include "app/turntable_file.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "app/cli_system.hpp"
#include "app/fault_text.hpp"
#include "app/formula_fault.hpp"
#include "app/picture_memory.hpp"
#include "app/progress.hpp"
#include "formula/fpenv.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "view/canvas.hpp"

namespace {

constexpr int MostDrawingThreads = 3;                   // and this thread encodes
constexpr long long PixelsInFlight = 64LL << 20;        // keeps large frames from filling the memory

// Runs its action when it goes out of scope, however the scope ends.
template <class F>
struct TAtExit {
    F Action;
    ~TAtExit() { Action(); }
};

}  // namespace

std::string FramesPrefix(const std::vector<std::string>& angles, std::size_t first, std::size_t last,
                         std::string_view name) {
    if (angles.size() < 2) return {};
    const std::string named = " (" + std::string(name) + " ";
    if (first == last) return "frame " + std::to_string(first) + named + angles[first] + "): ";
    return "frames " + std::to_string(first) + " to " + std::to_string(last) + named + angles[first] + " to " +
           angles[last] + "): ";
}

int PictureCount(const TCommandLine& cl) {
    return cl.Turntable > 0 ? cl.Turntable : cl.Animate.Frames > 0 ? cl.Animate.Frames : 1;
}

double AnimatedValue(const TAnimatedParameter& animate, int k) {
    FpClear();
    const Extended step = (static_cast<Extended>(animate.To) - animate.From) / (animate.Frames - 1);
    const double value = RoundToDouble(animate.From + k * step);
    FpClear();
    return value;
}

TCommandLine FrameCommandLine(const TCommandLine& cl, int k) {
    TCommandLine frame = cl;
    if (const TParameterName* parameter = FindParameter(cl.Animate.Letter); parameter && cl.Animate.Frames > 0)
        (frame.Style.Parameters.*parameter->Member).Value = AnimatedValue(cl.Animate, k);
    return frame;
}

std::vector<std::string> FrameLabels(const TCommandLine& cl, const std::vector<std::string>& angles) {
    if (cl.Animate.Frames == 0) return angles;
    std::vector<std::string> values;
    for (int k = 0; k < cl.Animate.Frames; ++k) values.push_back(ShortestFieldText(AnimatedValue(cl.Animate, k)));
    return values;
}

std::string FrameLabelName(const TCommandLine& cl) {
    return cl.Animate.Frames > 0 ? std::string(1, cl.Animate.Letter) : std::string("alpha");
}

std::string TurntableAngleText(const std::string& alpha, int k, int n) {
    if (k == 0) return alpha;
    double base = 0;
    const TMessage fault = CatchFpFault([&] { base = ReadNumber(alpha); });
    const double angle = base + k * (360.0 / n);
    if (fault != TMessage::None || !std::isfinite(angle)) return alpha;
    if (std::fmod(angle, 360.0) == 0) return "360";
    return ShortestFieldText(angle);
}

std::string TurntableFileName(const std::string& path, int k, int n) {
    std::string number = std::to_string(k);
    const std::size_t digits = std::max<std::size_t>(3, std::to_string(n - 1).size());
    number.insert(0, digits - number.size(), '0');
    const std::size_t suffix = path.size() - SuffixOf(path).size();
    return path.substr(0, suffix) + '-' + number + path.substr(suffix);
}

void DrawPicture(const TCommandLine& cl, TPanelTexts texts, bool vector, TDrawnPicture& picture, TProgress* progress) {
    TPlotState& plot = picture.Plot;
    plot.Style = cl.Style;
    plot.SkipUndefined = cl.SkipUndefined;
    SetImageSize(plot.View.Canvas, cl.Width, cl.Height);
    FillImage(plot.View.Canvas, 255, 255, 255);
    TVectorRecorder recorder(plot.View);
    if (vector) {
        if (cl.Style.Composed())
            plot.Vector = &picture.Drawing;
        else
            plot.View.Sink = &recorder;
        // The recorder meets the raster's roundings and faults itself; a vector format needs no pixels.
        plot.View.Raster = cl.Style.Composed();
    }
    const TMessage fault = CatchFpFault([&] {
        if (cl.Fit)
            FitTexts(texts, cl.Width, cl.Height, cl.Style);
        else if (cl.AutoY2)
            texts.EditY2 = ComputeY2(plot.View.Mapping, texts.EditX1, texts.EditX2, texts.EditY1, cl.Width, cl.Height);
        TPlotHooks hooks;
        hooks.ShowError = [&picture](TMessage message) { picture.Message = message; };
        if (progress) hooks.AfterCurve = [progress](int) { progress->Add(); };
        RunPlot(plot, texts, hooks);
    });
    if (fault != TMessage::None) picture.Message = fault;
    if (picture.Message != TMessage::None)
        picture.Detail = MessageDetail(
            picture.Message, fault == TMessage::None ? LocateFormulaFault(texts, plot.Sweep.Vars, picture.Message) : TFormulaFault{},
            texts);
    if (vector && !cl.Style.Composed()) picture.Drawing = recorder.Picture(cl.Style.Background);
    plot.Vector = nullptr;
    plot.View.Sink = nullptr;
}

int RenderAnimation(const TCommandLine& cl, const TOutputFormat& format, const std::string& program, std::ostream& err) {
    const std::string& path = cl.RenderPath;
    const int frames = PictureCount(cl);
    std::vector<TPanelTexts> texts(static_cast<std::size_t>(frames), cl.Texts);
    if (cl.Turntable > 0)
        for (int k = 0; k < frames; ++k) texts[k].EditAlfa = TurntableAngleText(cl.Texts.EditAlfa, k, frames);
    TCommandLine each = cl;
    if (cl.Fit) {
        // One window for all frames, so that the scale holds while the surface turns.
        CatchFpFault([&] { FitTextsTogether(texts, cl.Width, cl.Height, cl.Style, cl.SkipUndefined); });
        each.Fit = false;
        each.AutoY2 = false;
    }
    // A turntable's frames differ in their texts, an animation's in the parameter's value.
    const auto drawFrame = [&](int k, TDrawnPicture& picture) {
        if (cl.Animate.Frames > 0)
            DrawPicture(FrameCommandLine(each, k), texts[k], false, picture);
        else
            DrawPicture(each, texts[k], false, picture);
    };
    TAnimationOptions options;
    options.Width = cl.Width;
    options.Height = cl.Height;
    options.Fps = cl.Fps;
    options.Pinned = {cl.Style.Background, cl.Style.WireColour()};
    std::string reason;
    // Declared before the encoder, which writes into it until it is gone.
    TFileWrite file;
    if (!OpenPictureFile(path, file, reason)) {
        PrintLine(err, program + ": cannot write '" + path + "': " + reason);
        return 2;
    }
    const std::unique_ptr<TAnimationEncoder> encoder = format.Animate(options, file, reason);
    if (!encoder) {
        PrintLine(err, program + ": cannot write '" + path + "': " + reason);
        return 2;
    }

    // Frames in memory at once: each helper's, those ready in the ring, and the one encoded.
    const long long pixels = static_cast<long long>(cl.Width) * cl.Height;
    const int fitting = PicturesThatFit(PictureMemory(cl, format), AnimationMemory(cl, format), AvailableMemory(),
                                        MostDrawingThreads + 2);
    const int helpers = std::min(static_cast<int>(std::clamp<long long>(PixelsInFlight / pixels, 1, MostDrawingThreads)),
                                 fitting - 2);
    const int slots = std::max(helpers, 0) + 1;
    std::vector<std::unique_ptr<TDrawnPicture>> ready(static_cast<std::size_t>(slots));
    std::vector<std::pair<TMessage, std::string>> messages(static_cast<std::size_t>(frames));
    std::mutex lock;
    std::condition_variable changed;
    int next = 0, taken = 0;
    bool stop = false, encoded = true, outOfMemory = false;
    // Frame k is drawn only once frame k - slots has been taken, so its slot is free.
    const auto draw = [&] {
        for (;;) {
            int k = 0;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stop || next >= frames || next < taken + slots; });
                if (stop || next >= frames) return;
                k = next++;
            }
            std::unique_ptr<TDrawnPicture> picture;
            try {
                picture = std::make_unique<TDrawnPicture>();
                drawFrame(k, *picture);
            } catch (const std::bad_alloc&) {
                picture.reset();
                const std::lock_guard<std::mutex> guard(lock);
                outOfMemory = stop = true;
            }
            {
                const std::lock_guard<std::mutex> guard(lock);
                if (picture) ready[k % slots] = std::move(picture);
            }
            changed.notify_all();
        }
    };
    TProgress progress(!cl.Quiet, program, "frame", frames);
    int done = 0;
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < helpers; ++i)
            if (std::jthread thread = TryStartThread(draw); thread.joinable()) threads.push_back(std::move(thread));
        // However this block ends, the helpers stop waiting before they are joined.
        const TAtExit stopHelpers{[&] {
            {
                const std::lock_guard<std::mutex> guard(lock);
                stop = true;
            }
            changed.notify_all();
        }};
        for (; done < frames && encoded; ++done) {
            std::unique_ptr<TDrawnPicture> picture;
            if (threads.empty()) {
                // No helper: this thread draws each frame itself.
                picture = std::make_unique<TDrawnPicture>();
                drawFrame(done, *picture);
            } else {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return ready[done % slots] != nullptr || outOfMemory; });
                if (outOfMemory) break;
                picture = std::move(ready[done % slots]);
                ++taken;
            }
            changed.notify_all();
            messages[done] = {picture->Message, picture->Detail};
            encoded = encoder->Add(picture->Plot.View.Canvas.Bitmap, reason);
            progress.Add();
        }
    }
    progress.Finish();
    if (outOfMemory) throw std::bad_alloc();
    int status = 0;
    std::vector<std::string> angles;
    for (const TPanelTexts& frame : texts) angles.push_back(frame.EditAlfa);
    angles = FrameLabels(cl, angles);
    for (int k = 0; k < done; ++k) {
        const auto& [message, detail] = messages[k];
        if (message == TMessage::None) continue;
        // A run of frames that end alike says it once, naming the frames.
        if (k == 0 || message != messages[k - 1].first) {
            int last = k;
            while (last + 1 < done && messages[last + 1].first == message) ++last;
            PrintLine(err, FramesPrefix(angles, static_cast<std::size_t>(k), static_cast<std::size_t>(last), FrameLabelName(cl)) +
                               MessageText(message));
            if (!detail.empty()) PrintLines(err, detail);
        }
        status = 1;
    }
    if (!encoded || !encoder->Finish(reason) || !file.Commit(reason)) {
        PrintLine(err, program + ": cannot write '" + path + "': " + (file.Failed() ? file.Reason() : reason));
        return 2;
    }
    return status;
}
