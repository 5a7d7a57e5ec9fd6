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
#include "app/work_thread.hpp"
#include "formula/fpenv.hpp"
#include "output/scene.hpp"
#include "plot/field_text.hpp"
#include "plot/mesh.hpp"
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
    return SteppedValue(animate.From, step, k);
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

// Alpha 30 in 24 frames gives 30, 45, 60 and so on, with frame 0 keeping the text as typed. When
// the start faults or the angle is not finite, the frame repeats the typed text.
std::string TurntableAngleText(const std::string& alpha, int k, int n) {
    if (k == 0) return alpha;
    double base = 0;
    const TMessage fault = CatchFpFault([&] { base = ReadNumber(alpha); });
    const double angle = base + k * (360.0 / n);
    if (fault != TMessage::None || !std::isfinite(angle)) return alpha;
    // Whole turns, 0 included, are written as 360: alpha -90 in 4 frames comes to 0 at k = 1.
    if (std::fmod(angle, 360.0) == 0) return "360";
    return ShortestFieldText(angle);
}

// Puts the frame number before the suffix, padded so that names sort in frame order: frame 7 of 24
// gets -007, frame 7 of 2000 gets -0007. k must lie below n, or the count of zeros would wrap
// around.
std::string TurntableFileName(const std::string& path, int k, int n) {
    std::string number = std::to_string(k);
    const std::size_t digits = std::max<std::size_t>(3, std::to_string(n - 1).size());
    number.insert(0, digits - number.size(), '0');
    const std::size_t suffix = path.size() - SuffixOf(path).size();
    return path.substr(0, suffix) + '-' + number + path.substr(suffix);
}

namespace {

// The plot of the state as it is set up, its message or fault kept with where it arose in the
// texts: `plotted` are the texts the plot reads, `texts` those the user gave.
void RunOffScreen(const TCommandLine& cl, TDrawnPicture& picture, const TPanelTexts& plotted, const TPanelTexts& texts,
                  TProgress* progress) {
    TPlotState& plot = picture.Plot;
    TPlotHooks hooks;
    hooks.ShowError = [&picture](TMessage message) { picture.Message = message; };
    if (progress) hooks.AfterCurve = [progress](int) { progress->Add(); };
    const TMessage fault = CatchFpFault([&] { picture.End = RunPlot(plot, plotted, hooks); });
    if (fault != TMessage::None) picture.Message = fault;
    const TObjectFault& objectFault = plot.Record.ObjectFault;
    if (picture.Message != TMessage::None && objectFault.Object >= 0 &&
        objectFault.Object < static_cast<int>(cl.Style.Objects.size())) {
        // A further object's message, or a fault in one: the record says which object and formula.
        const TSceneObject& object = cl.Style.Objects[static_cast<std::size_t>(objectFault.Object)];
        picture.Detail = ObjectMessageDetail(picture.Message, object, objectFault);
        if (fault == TMessage::None && objectFault.Formula >= 0 && objectFault.Formula < 3) {
            picture.PlaceFormula = object.*ObjectTexts[static_cast<std::size_t>(objectFault.Formula)].Text;
            picture.Place.Formula = objectFault.Formula;
            picture.Place.Part = ProblemPart(picture.PlaceFormula);
        }
    } else if (picture.Message != TMessage::None) {
        if (fault == TMessage::None) picture.Place = LocateFormulaFault(texts, plot.Sweep.Vars, picture.Message);
        if (picture.Place.Formula >= 0) picture.PlaceFormula = texts.*FormulaFields[picture.Place.Formula];
        picture.Detail = MessageDetail(picture.Message, picture.Place, texts);
    }
}

}  // namespace

void PlotOffScreen(const TCommandLine& cl, const TPanelTexts& texts, bool vector, TDrawnPicture& picture,
                   TProgress* progress) {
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
    RunOffScreen(cl, picture, texts, texts, progress);
    if (vector && !cl.Style.Composed()) picture.Drawing = recorder.Picture(cl.Style.Background);
    plot.Vector = nullptr;
    plot.View.Sink = nullptr;
}

void PlotMeshOffScreen(const TCommandLine& cl, const TPanelTexts& texts, TDrawnPicture& picture, TProgress* progress) {
    TPanelTexts plotted = texts;
    PrepareMeshPlot(picture.Plot, cl.Style, cl.SkipUndefined, plotted);
    RunOffScreen(cl, picture, plotted, texts, progress);
}

TMesh MeshOfPlot(const TCommandLine& cl, const TPlotState& plot) {
    return MeshFromGrids(MeshGridsOf(plot.Record), {cl.Thickness, cl.MeshSize});
}

std::string MeshOptionsError(const TCommandLine& cl, std::string_view pictureOption) {
    const TOutputFormat* format = cl.RenderPath.empty() ? nullptr : OutputFormatOf(cl.RenderPath);
    const bool mesh = format && format->Mesh;
    if (!mesh && (cl.Thickness > 0 || cl.MeshSize > 0))
        return std::string("option '--") + (cl.Thickness > 0 ? "thickness" : "scale") +
               "' belongs to a mesh: --render FILE with FILE ending in " + MeshSuffixes();
    if (mesh && !pictureOption.empty())
        return "option '--" + std::string(pictureOption) + "' belongs to a picture, and '" + cl.RenderPath +
               "' is a mesh";
    return {};
}

namespace {

// The frames' texts: the command line's, each with its horizontal angle on a turntable.
std::vector<TPanelTexts> FrameTexts(const TCommandLine& cl) {
    const int frames = PictureCount(cl);
    std::vector<TPanelTexts> texts(static_cast<std::size_t>(frames), cl.Texts);
    if (cl.Turntable > 0)
        for (int k = 0; k < frames; ++k) texts[k].EditAlfa = TurntableAngleText(cl.Texts.EditAlfa, k, frames);
    return texts;
}

// Frame k: a turntable's frames differ in their texts, an animation's in the parameter's value.
void DrawFrame(const TCommandLine& cl, const std::vector<TPanelTexts>& texts, int k, TDrawnPicture& picture) {
    if (cl.Animate.Frames > 0)
        PlotOffScreen(FrameCommandLine(cl, k), texts[k], false, picture);
    else
        PlotOffScreen(cl, texts[k], false, picture);
}

// The file and the encoder that writes into it: the file is declared first, so that the encoder
// is gone before it.
struct TAnimationFile {
    TFileWrite File;
    std::unique_ptr<TAnimationEncoder> Encoder;
};

bool OpenAnimation(const TCommandLine& cl, const TOutputFormat& format, TAnimationFile& out, std::string& reason) {
    TAnimationOptions options;
    options.Width = cl.Width;
    options.Height = cl.Height;
    options.Fps = cl.Fps;
    options.Pinned = {cl.Style.Background, cl.Style.WireColour()};
    if (!OpenPictureFile(cl.RenderPath, out.File, reason)) return false;
    out.Encoder = format.Animate(options, out.File, reason);
    return out.Encoder != nullptr;
}

// The threads that draw frames beside this one, which encodes: as many as the frames in memory
// at once allow (each helper's, those ready in the ring, and the one encoded); none, or fewer
// than asked, where the memory holds no more.
int DrawingHelpers(const TCommandLine& cl, const TOutputFormat& format) {
    const long long pixels = static_cast<long long>(cl.Width) * cl.Height;
    const int fitting = PicturesThatFit(PictureMemory(cl, format), AnimationMemory(cl, format), AvailableMemory(),
                                        MostDrawingThreads + 2);
    return std::min(static_cast<int>(std::clamp<long long>(PixelsInFlight / pixels, 1, MostDrawingThreads)),
                    fitting - 2);
}

// The frames drawn ahead by the helpers, in a ring of `slots`: frame k is drawn only once frame
// k - slots has been taken, so its slot is free.
struct TFrameRing {
    TFrameRing(int frames, int slots) : Frames(frames), Slots(slots), Ready(static_cast<std::size_t>(slots)) {}

    // A helper's work: the next frame not yet drawn, until all are or the ring stops.
    void Draw(const TCommandLine& cl, const std::vector<TPanelTexts>& texts) {
        for (;;) {
            int k = 0;
            {
                std::unique_lock<std::mutex> guard(Lock);
                Changed.wait(guard, [&] { return Stop || Next >= Frames || Next < Taken + Slots; });
                if (Stop || Next >= Frames) return;
                k = Next++;
            }
            std::unique_ptr<TDrawnPicture> picture;
            try {
                picture = std::make_unique<TDrawnPicture>();
                DrawFrame(cl, texts, k, *picture);
            } catch (const std::bad_alloc&) {
                picture.reset();
                const std::lock_guard<std::mutex> guard(Lock);
                OutOfMemory = Stop = true;
            }
            {
                const std::lock_guard<std::mutex> guard(Lock);
                if (picture) Ready[k % Slots] = std::move(picture);
            }
            Changed.notify_all();
        }
    }

    // Frame k once a helper has drawn it; nullptr when the memory ran out.
    std::unique_ptr<TDrawnPicture> Take(int k) {
        std::unique_ptr<TDrawnPicture> picture;
        {
            std::unique_lock<std::mutex> guard(Lock);
            Changed.wait(guard, [&] { return Ready[k % Slots] != nullptr || OutOfMemory; });
            if (OutOfMemory) return nullptr;
            picture = std::move(Ready[k % Slots]);
            ++Taken;
        }
        Changed.notify_all();
        return picture;
    }

    // The helpers stop waiting, to be joined.
    void End() {
        {
            const std::lock_guard<std::mutex> guard(Lock);
            Stop = true;
        }
        Changed.notify_all();
    }

    const int Frames, Slots;
    std::vector<std::unique_ptr<TDrawnPicture>> Ready;
    std::mutex Lock;
    std::condition_variable Changed;
    int Next = 0, Taken = 0;
    bool Stop = false, OutOfMemory = false;
};

// Each frame drawn (by the helpers, or by this thread where none started) and encoded in order,
// until all are or the encoder fails. Answers how many were encoded, each one's message in
// `messages`; throws std::bad_alloc when the memory runs out.
int DrawAndEncode(const TCommandLine& cl, const std::vector<TPanelTexts>& texts, int helpers,
                  TAnimationEncoder& encoder, std::vector<std::pair<TMessage, std::string>>& messages, bool& encoded,
                  std::string& reason, TProgress& progress) {
    const int frames = static_cast<int>(texts.size());
    TFrameRing ring(frames, std::max(helpers, 0) + 1);
    int done = 0;
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < helpers; ++i)
            if (std::jthread thread = TryStartThread([&] { ring.Draw(cl, texts); }); thread.joinable())
                threads.push_back(std::move(thread));
        // However this block ends, the helpers stop waiting before they are joined.
        const TAtExit stopHelpers{[&] { ring.End(); }};
        for (; done < frames && encoded; ++done) {
            std::unique_ptr<TDrawnPicture> picture;
            if (threads.empty()) {
                // No helper: this thread draws each frame itself.
                picture = std::make_unique<TDrawnPicture>();
                DrawFrame(cl, texts, done, *picture);
            } else {
                picture = ring.Take(done);
                if (!picture) break;
            }
            messages[done] = {picture->Message, picture->Detail};
            encoded = encoder.Add(picture->Plot.View.Canvas.Bitmap, reason);
            progress.Add();
        }
    }
    progress.Finish();
    if (ring.OutOfMemory) throw std::bad_alloc();
    return done;
}

// The messages of the first `done` frames; the exit status they give.
int ReportFrameMessages(const TCommandLine& cl, const std::vector<std::pair<TMessage, std::string>>& messages, int done,
                        const std::vector<TPanelTexts>& texts, std::ostream& err) {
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
    return status;
}

}  // namespace

int RenderAnimation(const TCommandLine& cl, const TOutputFormat& format, const std::string& program, std::ostream& err) {
    const std::string& path = cl.RenderPath;
    const std::vector<TPanelTexts> texts = FrameTexts(cl);
    std::string reason;
    TAnimationFile file;
    if (!OpenAnimation(cl, format, file, reason)) {
        PrintLine(err, program + ": cannot write '" + path + "': " + reason);
        return 2;
    }
    std::vector<std::pair<TMessage, std::string>> messages(texts.size());
    bool encoded = true;
    TProgress progress(!cl.Quiet, program, "frame", PictureCount(cl));
    const int done = DrawAndEncode(cl, texts, DrawingHelpers(cl, format), *file.Encoder, messages, encoded, reason,
                                   progress);
    const int status = ReportFrameMessages(cl, messages, done, texts, err);
    if (!encoded || !file.Encoder->Finish(reason) || !file.File.Commit(reason)) {
        PrintLine(err, program + ": cannot write '" + path + "': " + (file.File.Failed() ? file.File.Reason() : reason));
        return 2;
    }
    return status;
}
