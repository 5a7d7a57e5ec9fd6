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
// Nullptr for a name that is not in the table; names compare exactly.
const TExample* FindExample(std::string_view name);
