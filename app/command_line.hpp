#pragma once
// What the command line asks for, as the options read: shared by the command line's pictures,
// turntables, scenes and memory estimate, and by the windows that open with it.

#include <array>
#include <string>
#include <vector>

#include "plot/style.hpp"
#include "plot/texts.hpp"

// --animate NAME=FROM:TO:FRAMES: the parameter NAME stepped from FROM to TO over FRAMES pictures.
struct TAnimatedParameter {
    char Letter = 0;  // k, t or n; 0: no animation
    double From = 0, To = 0;
    int Frames = 0;
};

struct TCommandLine {
    TPanelTexts Texts;
    std::array<bool, PanelFields.size()> Given{};  // by the index of PanelFields: set on the command line
    TPictureStyle Style;
    std::vector<std::string> StyleGiven;  // the names of the style options set on the command line
    bool ObjectsGiven = false;            // the further objects are the command line's (an object or an example)
    bool SkipUndefined = false;  // samples where a formula fails are left out instead of ending the plot
    bool AutoY2 = false;      // y2 as leaving EditX1 computes it, for the picture's size
    std::string RenderPath;   // bytes as given; empty: open the windows
    int Width = 600, Height = 400;
    bool SizeGiven = false;   // without --render: the view's picture size
    bool Fit = false;         // the drawing window fitted to the surface
    int Turntable = 0;        // number of pictures with the horizontal angle stepped; 0: one picture
    TAnimatedParameter Animate;  // pictures with a parameter stepped instead of the angle
    double Fps = 24;          // frames a second of an animated turntable
    double Dpi = 72;          // a vector page's resolution: a pixel is 72 / Dpi points
    double Thickness = 0;     // a mesh's open surfaces made solids this thick; 0: as they are
    double MeshSize = 0;      // a mesh's largest side in millimetres; 0: the formulas' units
    std::string SaveScenePath;  // --save-scene: the fields and style written as a scene
    bool PrintCommand = false;
    bool Quiet = false;       // no progress line
    bool Help = false;
    bool Version = false;
    bool ListExamples = false;
};
