#pragma once
// The example surfaces: one table for the panel's Examples menu and the command line.

#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "plot/parameters.hpp"
#include "plot/scene.hpp"
#include "plot/style.hpp"
#include "plot/texts.hpp"

struct TExample {
    std::string Name;         // one word, lower case: what --example takes
    std::string Title;        // what the menu shows
    std::string Description;  // one line for --list-examples
    TPanelTexts Texts;        // all fourteen fields
    // A scene of several objects brings them, with the parameters they read; an example of the
    // fields alone has none, and leaves the parameters as they are.
    std::vector<TSceneObject> Objects = {};
    bool HasParameters = false;
    TParameters Parameters = {};
    // Switched on for the example: a scene of objects that pass through each other reads only
    // with hidden lines, and with faces.
    bool Hidden = false, Shade = false;
};

std::span<const TExample> Examples();
// The style that showing an example draws in: its objects in place of the style's, its
// parameters where it has any, and its switches on.
TPictureStyle ExampleStyle(const TExample& example, TPictureStyle style);
// The example of that name or menu title, in any case of the ASCII letters; nullptr for none.
const TExample* FindExample(std::string_view name);
