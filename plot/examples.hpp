#pragma once
// The example surfaces: one table for the panel's Examples menu and the command line.

#include <span>
#include <string>
#include <string_view>

#include "plot/texts.hpp"

struct TExample {
    std::string Name;         // one word, lower case: what --example takes
    std::string Title;        // what the menu shows
    std::string Description;  // one line for --list-examples
    TPanelTexts Texts;        // all fourteen fields
};

std::span<const TExample> Examples();
// The example of that name or menu title, in any case of the ASCII letters; nullptr for none.
const TExample* FindExample(std::string_view name);
