#pragma once
// The scene of a link: the URL's fragment in the command line's option names, read and written.
//   example=klein&hidden&shade&steps=80&alpha=40
//   example=tori&curve=helix&z=r/3&set=k%3D1.5&y2=auto
// Each item is an option without its dashes, a switch alone or NAME=VALUE with the value
// percent-encoded; the items apply in order, as the command line's options do, and those after
// surface=, curve= or graph=NAME that belong to an object are that object's. `picture` asks for
// the picture alone, `size=WxH` its size.

#include <string>
#include <string_view>

#include "plot/style.hpp"
#include "plot/texts.hpp"

struct TLinkScene {
    TPanelTexts Texts;
    TPictureStyle Style;
    int Width = 0, Height = 0;  // the picture's size in logical pixels; 0: the page's room
    bool AutoY2 = false;        // y2=auto: y2 in the picture's proportions, as --y2 auto
    bool PictureOnly = false;
};

// Applies the fragment's items (without the leading '#') to `scene`; false with the command line's
// message for the first item it refuses ("unknown option '--foo'"), the scene then as before it.
bool ReadFragment(std::string_view fragment, TLinkScene& scene, std::string& error);

// The fragment that ReadFragment reads back to the same texts and style: the example whose
// fields and objects these are, where one is, and every field and remembered option that differs
// from it (or from the defaults).
std::string FragmentText(const TLinkScene& scene);

// %XX for every byte but letters, digits and - . _ ~ * ( ) , / : + ^ ; DecodePercent undoes it and
// is false for a '%' without two hexadecimal digits.
std::string EncodePercent(std::string_view text);
bool DecodePercent(std::string_view text, std::string& out);
