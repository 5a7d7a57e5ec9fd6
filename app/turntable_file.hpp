#pragma once
// Pictures drawn for the command line, and turntables written as one animated file.

#include <ostream>
#include <string>

#include "app/cli.hpp"
#include "app/progress.hpp"
#include "output/picture_file.hpp"
#include "plot/driver.hpp"

struct TDrawnPicture {
    TPlotState Plot;         // its bitmap holds the picture
    TVectorPicture Drawing;  // the same picture as a drawing, when asked for
    TMessage Message = TMessage::None;  // None when the plot ran to its end
    std::string Detail;      // the English line under the message
};

// One press of Start for the texts at the command line's size and style: with its window fitted
// (--fit) or its upper edge computed (--y2 auto) as the command line asks. Each curve drawn
// counts one in `progress`. Throws std::bad_alloc when the memory runs out.
void DrawPicture(const TCommandLine& commandLine, TPanelTexts texts, bool vector, TDrawnPicture& picture,
                 TProgress* progress = nullptr);

// The turntable of --turntable N as the frames of one animated file: frame k is the picture that
// --render draws with the horizontal angle of picture k, drawn on up to four threads (as many as
// the memory holds and the system starts; none: this thread draws) and encoded in order, into
// the file as they come where the format allows. With --fit, one window holds the surface in
// every frame. The exit status as RenderToFile's; std::bad_alloc when the memory runs out, with
// the temporary file removed.
int RenderAnimation(const TCommandLine& commandLine, const TOutputFormat& format, const std::string& program,
                    std::ostream& err);
